// @vitest-environment jsdom
// The editor surface over a real note store, on fake timers: when typing reaches the store,
// what a note remembers between mounts, remote texts, find and the toolbar.
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { undo } from "@codemirror/commands";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { createRef } from "react";
import { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { presenceUser, type LiveBinding } from "../../collab/index.ts";
import { editorPreferencesField, type FormatState } from "../../editor/index.ts";
import { runPageExit, onPageExit } from "../../shell/page-exit.ts";
import { NoteStore } from "../../store/note-store.ts";
import { localNote, MemoryStorage, RecordingRepository } from "../../store/test-fixtures.ts";
import { EditorSurface, type EditorSurfaceHandle, type EditorSurfaceProps } from "./editor-surface.tsx";
import { FormatToolbar } from "./format-toolbar.tsx";
import { clearSurfaceMemory, finishPendingTeardowns } from "./surface-memory.ts";
import { headingCycle } from "./toolbar-items.ts";

Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  clearSurfaceMemory();
});
afterEach(() => {
  cleanup();
  finishPendingTeardowns();
  vi.useRealTimers();
});

async function storeWith(...bodies: string[]) {
  const repo = new RecordingRepository();
  for (const [i, body] of bodies.entries()) await repo.put(localNote({ key: `n${i + 1}`, serverId: null, body, baseBody: body }));
  const store = new NoteStore(repo, () => new Date(), { storage: new MemoryStorage() });
  await store.load();
  return store;
}

interface Harness {
  store: NoteStore;
  handle: React.RefObject<EditorSurfaceHandle | null>;
  props: EditorSurfaceProps;
  calls: { changes: [string, string][]; typing: boolean[]; finds: { current: number; total: number }[]; copies: [string, string][]; handoffs: [string, string, string][] };
  view: () => EditorView;
  update: (next: Partial<EditorSurfaceProps>) => void;
}

async function mount(bodies: string[], extra: Partial<EditorSurfaceProps> = {}): Promise<Harness> {
  const store = await storeWith(...bodies);
  const handle = createRef<EditorSurfaceHandle>();
  const calls: Harness["calls"] = { changes: [], typing: [], finds: [], copies: [], handoffs: [] };
  let props: EditorSurfaceProps = {
    handle,
    noteKey: "n1",
    body: store.get("n1")!.body,
    onChange: (key, text) => {
      calls.changes.push([key, text]);
      store.editBody(key, text);
    },
    onTyping: (flag) => calls.typing.push(flag),
    onFind: (position) => calls.finds.push(position),
    onConflictCopy: (key, text) => calls.copies.push([key, text]),
    onLiveHandoff: (key, base, local) => calls.handoffs.push([key, base, local]),
    subscribeRemote: (listener) => store.onRemoteBody(listener),
    ...extra,
  };
  const result = render(<EditorSurface {...props} />);
  const harness: Harness = {
    store,
    handle,
    calls,
    get props() {
      return props;
    },
    view: () => EditorView.findFromDOM(result.container.querySelector(".cm-editor") as HTMLElement)!,
    update(next) {
      props = { ...props, ...next };
      if (next.noteKey && next.body === undefined) props.body = store.get(next.noteKey)!.body;
      result.rerender(<EditorSurface {...props} />);
    },
  };
  return harness;
}

function type(view: EditorView, text: string) {
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: EditorSelection.cursor(at + text.length), userEvent: "input.type" });
}

describe("EditorSurface timing", () => {
  it("hands typing to the store 250 ms after the last edit, typing off 1200 ms after it", async () => {
    const h = await mount(["Hello"]);
    for (const ch of "abc") {
      type(h.view(), ch);
      vi.advanceTimersByTime(100);
    }
    expect(h.calls.changes).toEqual([]);
    vi.advanceTimersByTime(149);
    expect(h.calls.changes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.calls.changes).toEqual([["n1", "Helloabc"]]);
    expect(h.store.get("n1")!.body).toBe("Helloabc");
    expect(h.calls.typing).toEqual([true, true, true]);
    vi.advanceTimersByTime(1200 - 251);
    expect(h.calls.typing).toEqual([true, true, true]);
    vi.advanceTimersByTime(1);
    expect(h.calls.typing).toEqual([true, true, true, false]);
  });

  it("a change that is not typing commits at once; text equal to the last commit hands nothing over", async () => {
    const h = await mount(["Hello"]);
    h.view().dispatch({ changes: { from: 0, insert: "X" } });
    vi.advanceTimersByTime(0);
    expect(h.calls.changes).toEqual([["n1", "XHello"]]);
    type(h.view(), "y");
    h.view().dispatch({ changes: { from: h.view().state.doc.length - 1, to: h.view().state.doc.length }, userEvent: "delete" });
    vi.advanceTimersByTime(300);
    expect(h.calls.changes).toHaveLength(1);
  });

  it("hands the store exactly the editor's text through seeded edits anywhere, undo, remote texts and CRLF line breaks", async () => {
    const seed = Number(process.env.SEED ?? 31);
    let state = seed;
    const random = (n: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % n);
    for (const body of ["One line\nTwo 😀 lines\n\nThree", "Windows\r\nline breaks\r\n"]) {
      clearSurfaceMemory();
      const h = await mount([body, "Other"]);
      for (let step = 0; step < 60; step++) {
        const view = h.view();
        const length = view.state.doc.length;
        const at = random(length + 1);
        const kind = random(10);
        if (kind < 5) view.dispatch({ changes: { from: at, to: Math.min(length, at + random(4)), insert: ["x", "😀", "\n", ""][random(4)] }, userEvent: "input.type" });
        else if (kind < 7) undo(view);
        else if (kind < 8) h.store.replaceBody("n1", `${view.state.doc.toString().slice(0, at)}remote${view.state.doc.toString().slice(at)}`, { revision: step, baseBody: null, pending: false });
        else if (kind < 9) h.update({ noteKey: step % 2 ? "n2" : "n1" });
        vi.advanceTimersByTime(random(2) ? 300 : 50);
        vi.advanceTimersByTime(300);
        const shown = h.view().state.doc.toString();
        expect({ seed, step, stored: h.store.get(h.props.noteKey)!.body.replace(/\r\n?/g, "\n") }).toEqual({ seed, step, stored: shown });
      }
      cleanup();
    }
  });

  it("a page exit commits at once, before the store's exit step", async () => {
    const h = await mount(["Hello"]);
    const order: string[] = [];
    const stop = onPageExit(() => order.push(`flush ${h.store.get("n1")!.body}`), { phase: "flush" });
    type(h.view(), "!");
    await runPageExit();
    stop();
    expect(order).toEqual(["flush Hello!"]);
  });
});

describe("EditorSurface memory", () => {
  it("a first opening puts the cursor at the end; leaving commits at once; returning restores selection and focus", async () => {
    const h = await mount(["First note", "Second"]);
    expect(h.view().state.selection.main.head).toBe("First note".length);
    type(h.view(), "Z");
    h.view().dispatch({ selection: EditorSelection.range(2, 5) });
    h.view().focus();
    vi.advanceTimersByTime(100);
    act(() => h.update({ noteKey: "n2" }));
    expect(h.store.get("n1")!.body).toBe("First noteZ");
    expect(h.view().state.doc.toString()).toBe("Second");
    expect(h.view().state.selection.main.head).toBe(6);
    act(() => h.update({ noteKey: "n1" }));
    expect(h.view().state.doc.toString()).toBe("First noteZ");
    expect(h.view().state.selection.main).toMatchObject({ anchor: 2, head: 5 });
    expect(h.view().hasFocus).toBe(true);
  });

  // A return to the note just left takes up the editor state it left (its text split and parsed);
  // what it does must be what a fresh editor would do, and its undo stays with its note.
  it("a return to the note just left types, commits and undoes within that note only", async () => {
    const h = await mount(["First note", "Second"]);
    type(h.view(), "Z");
    act(() => h.update({ noteKey: "n2" }));
    type(h.view(), "W");
    act(() => h.update({ noteKey: "n1", hideMarkdown: false }));
    expect(h.view().state.doc.toString()).toBe("First noteZ");
    expect(h.view().state.field(editorPreferencesField).hideMarkdown).toBe(false);
    type(h.view(), "Y");
    vi.advanceTimersByTime(250);
    expect(h.store.get("n1")!.body).toBe("First noteZY");
    expect(h.calls.typing.at(-1)).toBe(true);
    while (undo(h.view()));
    expect(h.view().state.doc.toString()).toBe("First note");
    vi.advanceTimersByTime(250);
    expect(h.store.get("n1")!.body).toBe("First note");
    expect(h.store.get("n2")!.body).toBe("SecondW");
    // Changed while away: built afresh from the store's text, with no undo of the old one.
    act(() => h.update({ noteKey: "n2" }));
    h.store.editBody("n1", "Other text");
    act(() => h.update({ noteKey: "n1" }));
    expect(h.view().state.doc.toString()).toBe("Other text");
    expect(undo(h.view())).toBe(false);
  });

  // The selection goes into the new editor with it, clamped to the text as the editor holds it.
  it.each([
    { name: "a first opening of a text with Windows line breaks", body: "one\r\ntwo\r\n", away: null, expected: { anchor: 8, head: 8 } },
    { name: "a return to a note shortened meanwhile", body: "First note", away: "Fir", expected: { anchor: 2, head: 3 } },
  ])("selection on mounting: $name", async ({ body, away, expected }) => {
    const h = await mount([body, "Second"]);
    if (away !== null) {
      h.view().dispatch({ selection: EditorSelection.range(2, 9) });
      act(() => h.update({ noteKey: "n2" }));
      h.store.editBody("n1", away);
      act(() => h.update({ noteKey: "n1" }));
    }
    expect(h.view().state.selection.main).toMatchObject(expected);
  });

  it.each([
    { name: "a bare heading mark gets the caret after it", body: "# ", expected: 2 },
    { name: "other text keeps its caret", body: "# Title", expected: 0 },
  ])("a focus request: $name", async ({ body, expected }) => {
    const h = await mount([body]);
    h.view().dispatch({ selection: EditorSelection.cursor(0) });
    act(() => h.update({ focusRequest: 1 }));
    expect(h.view().hasFocus).toBe(true);
    expect(h.view().state.selection.main.head).toBe(expected);
  });

  // Once the focus was asked for, another note shown takes it on from the editor, but not from
  // where the user put it: the list being arrowed through, or the palette that sync swapped the
  // open note under.
  it.each([
    { name: "from the editor", holder: "editor", request: 1, focused: "editor" },
    { name: "from the list", holder: "list", request: 1, focused: "list" },
    { name: "from an open palette", holder: "palette", request: 1, focused: "palette" },
    { name: "a new request, from an open palette", holder: "palette", request: 2, focused: "editor" },
  ])("the focus on a note change: $name", async ({ holder, request, focused }) => {
    const h = await mount(["First", "Second"]);
    act(() => h.update({ focusRequest: 1 }));
    const list = document.body.appendChild(document.createElement("div"));
    list.tabIndex = 0;
    const palette = document.body.appendChild(document.createElement("section"));
    palette.setAttribute("role", "dialog");
    palette.setAttribute("aria-modal", "true");
    const input = palette.appendChild(document.createElement("input"));
    if (holder === "list") list.focus();
    if (holder === "palette") input.focus();
    else palette.remove();
    act(() => h.update({ noteKey: "n2", focusRequest: request }));
    const where = document.activeElement === input ? "palette" : document.activeElement === list ? "list" : h.view().hasFocus ? "editor" : "elsewhere";
    expect(where).toBe(focused);
    palette.remove();
    list.remove();
  });

  it("going live hands over text typed since the last commit, and only then", async () => {
    const h = await mount(["Shared"]);
    const binding = (session: number, text: string): LiveBinding => {
      const doc = new Y.Doc();
      const ytext = doc.getText("markdown");
      ytext.insert(0, text);
      return { ytext, awareness: new Awareness(doc), user: presenceUser("Ada", 1), session };
    };
    type(h.view(), "+");
    act(() => h.update({ live: binding(1, "Shared") }));
    expect(h.calls.handoffs).toEqual([["n1", "Shared", "Shared+"]]);
    // A live note's text travels through the shared text, not the surface.
    const changes = h.calls.changes.length;
    type(h.view(), "x");
    vi.advanceTimersByTime(500);
    expect(h.calls.changes).toHaveLength(changes);
    act(() => h.update({ live: null }));
    act(() => h.update({ live: binding(2, "Shared") }));
    expect(h.calls.handoffs).toHaveLength(1);
  });

  it("a live note's comment target round-trips through its anchor", async () => {
    const doc = new Y.Doc();
    const ytext = doc.getText("markdown");
    ytext.insert(0, "one two three");
    const h = await mount(["one two three"], { live: { ytext, awareness: new Awareness(doc), user: presenceUser("Ada", 1), session: 1 } });
    h.view().dispatch({ selection: EditorSelection.range(4, 7) });
    const target = h.handle.current!.commentTarget()!;
    expect(target.quote).toBe("two");
    ytext.insert(0, ">> ");
    expect(h.handle.current!.resolveAnchor(target.anchor)).toEqual({ from: 7, to: 10 });
  });
});

describe("EditorSurface remote texts", () => {
  it("a remote text that differs in one word changes only that word", async () => {
    const h = await mount(["alpha beta gamma"]);
    h.view().dispatch({ selection: EditorSelection.cursor(2) });
    const dispatch = vi.spyOn(h.view(), "dispatch");
    h.store.replaceBody("n1", "alpha BETA gamma", { revision: 2, baseBody: "alpha BETA gamma", pending: false });
    const spec = dispatch.mock.calls[0][0] as { changes: { from: number; to: number; insert: string } };
    expect(spec.changes).toEqual({ from: 6, to: 10, insert: "BETA" });
    expect(h.view().state.selection.main.head).toBe(2);
    vi.advanceTimersByTime(300);
    expect(h.calls.changes).toEqual([]);
  });

  it("a remote text never splits a character outside the first plane", async () => {
    const h = await mount(["a\u{1F600}b"]);
    const dispatch = vi.spyOn(h.view(), "dispatch");
    h.store.replaceBody("n1", "a\u{1F603}b", { revision: 2, baseBody: "a\u{1F603}b", pending: false });
    const spec = dispatch.mock.calls[0][0] as { changes: { from: number; to: number; insert: string } };
    expect(spec.changes).toEqual({ from: 1, to: 3, insert: "\u{1F603}" });
    expect(h.view().state.doc.toString()).toBe("a\u{1F603}b");
  });

  it("uncommitted typing on another line is merged with the remote text and committed", async () => {
    const h = await mount(["one\ntwo\nthree"]);
    h.view().dispatch({ selection: EditorSelection.cursor(3) });
    type(h.view(), "!");
    h.store.replaceBody("n1", "one\ntwo\nTHREE", { revision: 2, baseBody: "one\ntwo\nTHREE", pending: false });
    expect(h.view().state.doc.toString()).toBe("one!\ntwo\nTHREE");
    expect(h.store.get("n1")!.body).toBe("one!\ntwo\nTHREE");
    expect(h.calls.copies).toEqual([]);
  });

  it("uncommitted typing on the same line goes to a conflicted copy", async () => {
    const h = await mount(["one\ntwo"]);
    h.view().dispatch({ selection: EditorSelection.cursor(3) });
    type(h.view(), "!");
    h.store.replaceBody("n1", "ONE\ntwo", { revision: 2, baseBody: "ONE\ntwo", pending: false });
    expect(h.view().state.doc.toString()).toBe("ONE\ntwo");
    expect(h.calls.copies).toEqual([["n1", "one!\ntwo"]]);
    vi.advanceTimersByTime(300);
    expect(h.store.get("n1")!.body).toBe("ONE\ntwo");
    expect(h.calls.changes).toEqual([]);
  });
});

describe("EditorSurface find", () => {
  it("selects the first occurrence before the cursor, follows typing, and reports 0 of 0 when empty", async () => {
    const h = await mount(["cat dog cat end"]);
    h.view().focus();
    act(() => h.update({ find: "CAT" }));
    expect(h.view().hasFocus).toBe(true);
    expect(h.view().state.selection.main).toMatchObject({ from: 0, to: 3 });
    expect(h.calls.finds.at(-1)).toEqual({ current: 1, total: 2 });
    h.view().dispatch({ changes: { from: 15, insert: " cat" }, userEvent: "input.type" });
    expect(h.calls.finds.at(-1)).toEqual({ current: 1, total: 3 });
    act(() => h.handle.current!.findNext());
    expect(h.calls.finds.at(-1)).toEqual({ current: 2, total: 3 });
    act(() => h.update({ find: "" }));
    expect(h.calls.finds.at(-1)).toEqual({ current: 0, total: 0 });
    // While find is open its search panel is too, without the focus.
    expect(h.view().dom.querySelector(".cm-panels")).not.toBeNull();
    act(() => h.update({ find: null }));
    expect(h.view().dom.querySelector(".cm-panels")).toBeNull();
  });

  it("counts at most 10,000 matches", async () => {
    const h = await mount(["a\n".repeat(10_001)]);
    act(() => h.update({ find: "a" }));
    expect(h.calls.finds.at(-1)).toEqual({ current: 1, total: 10_000 });
  });
});

describe("FormatToolbar", () => {
  it.each([
    { name: "inside an H3 makes a paragraph", body: "### Three", expected: "Three" },
    { name: "inside a paragraph makes an H1", body: "Plain", expected: "# Plain" },
  ])("the heading cycle $name", async ({ body, expected }) => {
    let state: FormatState | undefined;
    const h = await mount([body], { onFormatState: (s) => (state = s) });
    h.view().dispatch({ selection: EditorSelection.cursor(body.length - 1) });
    act(() => void h.handle.current!.run(headingCycle(state)));
    expect(h.view().state.doc.toString()).toBe(expected);
  });

  it("without mentions has 13 buttons; arrows, Home and End move one tab stop; Escape leaves", () => {
    const run = vi.fn();
    const exit = vi.fn();
    const picker = vi.fn();
    const image = vi.fn();
    const { container } = render(<FormatToolbar canMention={false} onRun={run} onExit={exit} onPicker={picker} onInsertImage={image} />);
    const buttons = [...container.querySelectorAll<HTMLButtonElement>("button")];
    expect(buttons).toHaveLength(13);
    const tabStops = () => buttons.filter((b) => b.tabIndex === 0).map((b) => b.getAttribute("aria-label"));
    expect(tabStops()).toEqual(["Heading"]);
    const bar = container.querySelector("[role=toolbar]")!;
    buttons[0].focus();
    fireEvent.keyDown(bar, { key: "End" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Table");
    expect(tabStops()).toEqual(["Table"]);
    fireEvent.keyDown(bar, { key: "ArrowRight" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Heading");
    fireEvent.keyDown(bar, { key: "ArrowLeft" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Table");
    fireEvent.keyDown(bar, { key: "Home" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Heading");
    fireEvent.keyDown(bar, { key: "Escape" });
    expect(exit).toHaveBeenCalledTimes(1);
    fireEvent.click(container.querySelector("[aria-label=Image]")!);
    fireEvent.click(container.querySelector('[aria-label="Note link"]')!);
    fireEvent.click(container.querySelector("[aria-label=Bold]")!);
    expect([image.mock.calls.length, picker.mock.calls[0], run.mock.calls.length]).toEqual([1, ["noteLink"], 1]);
    expect(container.querySelector("[aria-label=Image]")!.getAttribute("aria-haspopup")).toBe("dialog");
    expect(container.querySelectorAll(".fmtbar-sep")).toHaveLength(2);
  });

  it("shows pressed states and shortcut tooltips", () => {
    const state = { inline: ["strong"], heading: 2, list: "bullet", quote: false } as unknown as FormatState;
    const { container } = render(<FormatToolbar state={state} canMention onRun={() => {}} onExit={() => {}} onPicker={() => {}} onInsertImage={() => {}} />);
    const pressed = (label: string) => container.querySelector(`[aria-label="${label}"]`)!.getAttribute("aria-pressed");
    expect([pressed("Bold"), pressed("Italic"), pressed("Heading"), pressed("Bulleted list"), pressed("Quote"), pressed("Link")]).toEqual([
      "true",
      "false",
      "true",
      "true",
      "false",
      null,
    ]);
    expect(container.querySelectorAll("button")).toHaveLength(14);
    expect(container.querySelector("[aria-label=Bold]")!.getAttribute("title")).toMatch(/^Bold \((Ctrl\+B|⌘B)\)$/);
    expect(container.querySelector("[aria-label=Heading]")!.getAttribute("title")).toMatch(/^Heading \(.*1–3\)$/);
    expect(container.querySelector("[aria-label=Table]")!.getAttribute("title")).toBe("Table");
  });
});
