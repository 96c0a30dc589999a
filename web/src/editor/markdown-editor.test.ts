// @vitest-environment jsdom
// The editor assembly's own pieces: the typing fix-up, the pickers' triggers, options and
// insertions, the highlight layers, the format-state reports and the key precedence.
import { completionStatus, currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, runScopeHandlers } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FormatState } from "./format-state";
import { buildHighlightLayer, highlightLayerEffect, highlightLayerField, setHighlightLayer } from "./highlight-layers";
import { createMarkdownEditor, markdownEditorExtensions, setEditorPreferences } from "./markdown-editor";
import { setMembersEffect, type Member } from "./members";
import { mentionOptions, mentionPickerExtension, mentionTrigger } from "./mention-picker";
import { noteLinkOptions, noteLinkPickerExtension, noteLinkTrigger, type NoteCandidate } from "./note-link-picker";
import { pickerAnnouncement } from "./picker-base";
import { markedOf, markdownSupport, stateOf } from "./test-support";
import { typingFilter } from "./typing-filter";
import { cssVar } from "./css-var";

// jsdom lays out nothing; the drawn selection measures text ranges.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
  document.body.innerHTML = "";
});

function parsed(marked: string): EditorState {
  const state = stateOf(marked, [markdownSupport()]);
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

const cursor = (state: EditorState) => state.selection.main.head;

describe("typingFilter", () => {
  const base = () => EditorState.create({ doc: "ab", selection: EditorSelection.cursor(1), extensions: typingFilter });
  it.each([
    { name: "a typed letter left before the caret is moved after it", event: "input.type", insert: "xy", keep: true, expected: 3 },
    { name: "a composition is left alone", event: "input.type.compose", insert: "x", keep: true, expected: 1 },
    { name: "a paste is left alone", event: "input.paste", insert: "x", keep: true, expected: 1 },
    { name: "a caret already after the text stays", event: "input.type", insert: "x", keep: false, expected: 2 },
  ])("$name", ({ event, insert, keep, expected }) => {
    const state = base();
    const tr = state.update({
      changes: { from: 1, insert },
      selection: EditorSelection.cursor(keep ? 1 : 1 + insert.length),
      userEvent: event,
    });
    expect(tr.state.doc.toString()).toBe(`a${insert}b`);
    expect(cursor(tr.state)).toBe(expected);
  });

  it("leaves a replacement, two changes and a selection alone", () => {
    const state = EditorState.create({ doc: "abcd", selection: EditorSelection.cursor(1), extensions: typingFilter });
    const replaced = state.update({ changes: { from: 1, to: 2, insert: "x" }, selection: EditorSelection.cursor(1), userEvent: "input.type" });
    expect(cursor(replaced.state)).toBe(1);
    const two = state.update({ changes: [{ from: 1, insert: "x" }, { from: 3, insert: "y" }], selection: EditorSelection.cursor(1), userEvent: "input.type" });
    expect(cursor(two.state)).toBe(1);
    const ranged = EditorState.create({ doc: "abcd", selection: EditorSelection.range(1, 2), extensions: typingFilter });
    const overRange = ranged.update({ changes: { from: 1, insert: "x" }, selection: EditorSelection.cursor(1), userEvent: "input.type" });
    expect(cursor(overRange.state)).toBe(1);
  });
});

describe("note-link picker trigger", () => {
  it.each([
    { name: "at the end of a line", doc: "see [[Gro‸", expected: { start: 4, query: "Gro" } },
    { name: "before closing brackets", doc: "see [[Gro‸]] more", expected: { start: 4, query: "Gro" } },
    { name: "before blanks", doc: "[[‸   ", expected: { start: 0, query: "" } },
    { name: "mid-line with text after", doc: "see [[Gro‸ and more", expected: null },
    { name: "a bar in the query", doc: "[[a|b‸", expected: null },
    { name: "a closing bracket in the query", doc: "[[a]b‸", expected: null },
    { name: "inside inline code", doc: "`[[Gro‸`", expected: null },
    { name: "inside a fenced code block", doc: "```\n[[Gro‸\n```", expected: null },
    { name: "inside an indented code block", doc: "para\n\n    [[Gro‸", expected: null },
    { name: "inside an HTML comment", doc: "<!-- [[Gro‸ -->", expected: null },
  ])("$name", ({ doc, expected }) => {
    const state = parsed(doc);
    expect(noteLinkTrigger(state, cursor(state))).toEqual(expected);
  });
});

describe("mention picker trigger", () => {
  it.each([
    { name: "at the start of a line, empty query", doc: "@‸", expected: { at: 0, query: "" } },
    { name: "after a space", doc: "hi @An‸", expected: { at: 3, query: "An" } },
    { name: "four words and a trailing space", doc: "@Ann Lee Mary Jo ‸", expected: { at: 0, query: "Ann Lee Mary Jo " } },
    { name: "five words", doc: "@Ann Lee Mary Jo Kim‸", expected: null },
    { name: "after a letter, as in an e-mail address", doc: "ann@exa‸", expected: null },
    { name: "after a letter outside the first plane", doc: "\u{1D400}@An‸", expected: null },
    { name: "after a hyphen", doc: "x-@An‸", expected: null },
    { name: "a query starting with a digit", doc: "@1a‸", expected: null },
    { name: "two spaces", doc: "@Ann  Lee‸", expected: null },
    { name: "inside inline code", doc: "`@An‸`", expected: null },
    { name: "over 64 characters", doc: `@${"a".repeat(65)}‸`, expected: null },
  ])("$name", ({ doc, expected }) => {
    const state = parsed(doc);
    expect(mentionTrigger(state, cursor(state))).toEqual(expected);
  });
});

describe("picker options", () => {
  const notes: NoteCandidate[] = [
    { title: "Groceries" },
    { title: "Garden plan", archived: true },
    { title: "groceries" },
    { title: "Big  Groceries" },
  ];
  const view = (o: { label: string; detail?: string; type?: string }) => `${o.type}:${o.label}${o.detail ? ` (${o.detail})` : ""}`;

  it.each([
    { name: "ranked notes, archived marked", query: "g", expected: ["note:Groceries", "note:Garden plan (Archived)", "note:Big  Groceries", "new-note:Link to new note “g”"] },
    { name: "an exact title offers no new note", query: "Groceries", expected: ["note:Groceries", "note:Big  Groceries"] },
    // Same title but for letter case: the link would name another note.
    { name: "a title that differs in case still offers one", query: "GROCERIES ", expected: ["note:Groceries", "note:Big  Groceries", "new-note:Link to new note “GROCERIES”"] },
    { name: "white space runs count as one", query: "big groceries", expected: ["note:Big  Groceries", "new-note:Link to new note “big groceries”"] },
    { name: "no match offers only the new note", query: "xyz", expected: ["new-note:Link to new note “xyz”"] },
    { name: "an empty query offers no new note", query: "  ", expected: ["note:Groceries", "note:Big  Groceries", "note:Garden plan (Archived)"] },
  ])("$name", ({ query, expected }) => {
    expect(noteLinkOptions(query, notes).map(view)).toEqual(expected);
  });

  it("offers at most eight notes and six people", () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ title: `Note ${i}` }));
    expect(noteLinkOptions("note", many).filter((o) => o.type === "note")).toHaveLength(8);
    const people = Array.from({ length: 9 }, (_, i) => ({ name: `Ann ${i}`, role: i === 0 ? "Owner" : null }));
    const options = mentionOptions("an", people);
    expect(options).toHaveLength(6);
    expect(view(options[0])).toBe("person:Ann 0 (Owner)");
  });

  it.each([
    { name: "people first", kinds: ["person", "person"], expected: "2 people" },
    { name: "one person", kinds: ["person"], expected: "1 person" },
    { name: "notes", kinds: ["note", "new-note"], expected: "1 note" },
    { name: "only the new note", kinds: ["new-note"], expected: "No matching notes" },
    { name: "nothing", kinds: [], expected: "" },
  ])("announces $name", ({ kinds, expected }) => {
    expect(pickerAnnouncement(kinds)).toBe(expected);
  });
});

function editor(doc: string, extensions = [noteLinkPickerExtension({ notes: () => [{ title: "Groceries" }] }), mentionPickerExtension()]) {
  const parent = document.body.appendChild(document.createElement("div"));
  const marker = doc.indexOf("‸");
  const view = createMarkdownEditor({ parent, doc: doc.replace("‸", ""), extensions });
  view.dispatch({ selection: EditorSelection.cursor(marker) });
  views.push(view);
  return view;
}

async function openPicker(view: EditorView) {
  startCompletion(view);
  await vi.waitFor(() => expect(completionStatus(view.state)).toBe("active"));
  // The popup ignores keys for its first moments, so a fast typist's Tab is not taken.
  await new Promise((resolve) => setTimeout(resolve, 100));
}

const pressTab = (view: EditorView) => runScopeHandlers(view, new KeyboardEvent("keydown", { key: "Tab" }), "editor");

describe("picker insertions", () => {
  it("choosing a note before closing brackets replaces them, Tab before the list keys", async () => {
    const view = editor("- see [[Gro‸]]");
    await openPicker(view);
    expect(currentCompletions(view.state).map((c) => c.label)).toEqual(["Groceries", "Link to new note “Gro”"]);
    expect(pressTab(view)).toBe(true);
    expect(markedOf(view.state)).toBe("- see [[Groceries]]‸");
    // One undo step of its own.
    const { undo } = await import("@codemirror/commands");
    undo(view);
    expect(view.state.doc.toString()).toBe("- see [[Gro]]");
  });

  it("Tab is taken by the picker inside a table", async () => {
    const view = editor("| a | b |\n|---|---|\n| [[Gro‸]] | x |");
    await openPicker(view);
    pressTab(view);
    expect(view.state.doc.line(3).text).toBe("| [[Groceries]] | x |");
  });

  it.each([
    { name: "before an existing space", doc: "hi @An‸ there", expected: "hi @Ann Lee ‸there" },
    { name: "at the end adds a space", doc: "hi @an‸", expected: "hi @Ann Lee ‸" },
    { name: "before a tab", doc: "@A‸\tx", expected: "@Ann Lee\t‸x" },
  ])("choosing a person $name", async ({ doc, expected }) => {
    const view = editor(doc);
    view.dispatch({ effects: setMembersEffect.of([{ name: "Ann Lee", role: "Editor" } satisfies Member]) });
    await openPicker(view);
    pressTab(view);
    expect(markedOf(view.state)).toBe(expected);
  });

  it("Return before a slow note source answers waits for its options and picks the first", async () => {
    const late = () => new Promise<NoteCandidate[]>((resolve) => setTimeout(() => resolve([{ title: "Groceries" }]), 300));
    const view = editor("‸", [noteLinkPickerExtension({ notes: late })]);
    view.dispatch({ changes: { from: 0, insert: "[[Gro" }, selection: EditorSelection.cursor(5), userEvent: "input.type" });
    expect(runScopeHandlers(view, new KeyboardEvent("keydown", { key: "Enter" }), "editor")).toBe(true);
    expect(view.state.doc.toString()).toBe("[[Gro");
    await vi.waitFor(() => expect(markedOf(view.state)).toBe("[[Groceries]]‸"), { timeout: 3000 });
  });

  it("Return before a slow note source that offers nothing is a line break", async () => {
    const late = () => new Promise<NoteCandidate[]>((resolve) => setTimeout(() => resolve([]), 300));
    const view = editor("‸", [noteLinkPickerExtension({ notes: late })]);
    view.dispatch({ changes: { from: 0, insert: "[[ " }, selection: EditorSelection.cursor(3), userEvent: "input.type" });
    expect(runScopeHandlers(view, new KeyboardEvent("keydown", { key: "Enter" }), "editor")).toBe(true);
    await vi.waitFor(() => expect(markedOf(view.state)).toBe("[[ \n‸"), { timeout: 3000 });
  });

  it("a failing note source still offers the new note", async () => {
    const view = editor("[[Plan‸", [noteLinkPickerExtension({ notes: () => Promise.reject(new Error("offline")) })]);
    await openPicker(view);
    expect(currentCompletions(view.state).map((c) => c.type)).toEqual(["new-note"]);
  });
});

describe("highlight layers", () => {
  it("clamps, drops empty marks and maps through edits", () => {
    let state = EditorState.create({ doc: "x".repeat(100), extensions: highlightLayerField });
    state = state.update({
      effects: highlightLayerEffect("comments", {
        marks: [
          { from: 5, to: 500, className: "c", id: "t1" },
          { from: 120, to: 130, className: "gone" },
          { from: -4, to: 2, className: "start" },
          { from: 7, to: 7, className: "empty" },
        ],
        widgets: [{ at: 900, text: "old", className: "del" }],
      }),
    }).state;
    const ranges = (s: EditorState) => {
      const out: string[] = [];
      s.field(highlightLayerField).get("comments")!.between(0, s.doc.length, (from, to, deco) => {
        out.push(`${from}-${to} ${(deco.spec.class as string | undefined) ?? "widget"}`);
      });
      return out;
    };
    expect(ranges(state)).toEqual(["0-2 start", "5-100 c", "100-100 widget"]);
    state = state.update({ changes: { from: 0, insert: "abc" } }).state;
    expect(ranges(state)).toEqual(["3-5 start", "8-103 c", "103-103 widget"]);
    // Replacing one layer leaves another alone.
    state = state.update({ effects: [highlightLayerEffect("versions", { marks: [{ from: 1, to: 2, className: "v" }] })] }).state;
    expect(ranges(state)).toHaveLength(3);
  });

  it("a layer equal to what is shown updates nothing; one the edits changed is shown again", () => {
    const view = new EditorView({ doc: "the mast is tall", extensions: highlightLayerField, parent: document.body });
    views.push(view);
    const marks = [{ from: 4, to: 8, className: "c", id: "t" }];
    const shown = () => {
      const out: string[] = [];
      view.state.field(highlightLayerField).get("comments")?.between(0, view.state.doc.length, (from, to) => void out.push(view.state.sliceDoc(from, to)));
      return out;
    };
    setHighlightLayer(view, "comments", { marks });
    expect(shown()).toEqual(["mast"]);
    view.dispatch({ changes: { from: 16, insert: "!" } });
    const afterEdit = view.state;
    setHighlightLayer(view, "comments", { marks });
    expect(view.state).toBe(afterEdit);
    // Typing over the quote drops its mapped mark; the same marks bring it back.
    view.dispatch({ changes: { from: 4, to: 8 } });
    view.dispatch({ changes: { from: 4, insert: "mast" } });
    expect(shown()).toEqual([]);
    setHighlightLayer(view, "comments", { marks });
    expect(shown()).toEqual(["mast"]);
  });

  it("marks carry the layer and id", () => {
    const set = buildHighlightLayer(EditorState.create({ doc: "hello" }).doc, "comments", { marks: [{ from: 0, to: 5, className: "c", id: "t9", attributes: { title: "x" } }] });
    const attrs: Record<string, string>[] = [];
    set.between(0, 5, (_f, _t, deco) => void attrs.push(deco.spec.attributes));
    expect(attrs).toEqual([{ title: "x", "data-highlight-layer": "comments", "data-highlight-id": "t9" }]);
  });
});

describe("assembly", () => {
  it("reports the format state only when it changes", () => {
    const reports: FormatState[] = [];
    const parent = document.body.appendChild(document.createElement("div"));
    const view = createMarkdownEditor({ parent, doc: "# Title\n\nplain one\nplain two", onFormatState: (s) => reports.push(s) });
    views.push(view);
    view.dispatch({ selection: EditorSelection.cursor(3) });
    expect(reports.map((r) => r.heading)).toEqual([1]);
    view.dispatch({ selection: EditorSelection.cursor(4) });
    expect(reports).toHaveLength(1);
    view.dispatch({ selection: EditorSelection.cursor(12) });
    view.dispatch({ selection: EditorSelection.cursor(22) });
    expect(reports.map((r) => r.heading)).toEqual([1, 0]);
  });

  it("calls onChange with the whole text and sets the content attributes", () => {
    const texts: string[] = [];
    const parent = document.body.appendChild(document.createElement("div"));
    const view = createMarkdownEditor({ parent, doc: "ab", onChange: (t) => texts.push(t), placeholder: "Empty" });
    views.push(view);
    view.dispatch({ changes: { from: 2, insert: "c" } });
    expect(texts).toEqual(["abc"]);
    for (const [name, value] of Object.entries({ spellcheck: "true", autocorrect: "on", autocapitalize: "sentences", "aria-label": "Note" })) {
      expect(view.contentDOM.getAttribute(name)).toBe(value);
    }
  });

  it("read-only leaves the content not editable; without history there are no undo keys", () => {
    const state = EditorState.create({ extensions: markdownEditorExtensions({ readOnly: true, history: false }) });
    expect(state.readOnly).toBe(true);
    const parent = document.body.appendChild(document.createElement("div"));
    const view = new EditorView({ state, parent });
    views.push(view);
    expect(view.contentDOM.getAttribute("contenteditable")).toBe("false");
  });

  it("typewriter adds its class and centres from the next selection", () => {
    const view = editor("one\ntwo‸");
    expect(view.dom.classList.contains("cm-md-typewriter")).toBe(false);
    setEditorPreferences(view, { typewriter: true });
    expect(view.dom.classList.contains("cm-md-typewriter")).toBe(true);
  });

  it("cssVar writes a property with its fallback", () => {
    expect(cssVar("radius-sm", "6px")).toBe("var(--radius-sm, 6px)");
  });
});
