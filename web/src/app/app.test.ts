import { describe, expect, it, vi } from "vitest";
import { MemoryStorage, localNote } from "../store/test-fixtures.ts";
import { NoteStore } from "../store/note-store.ts";
import { MemoryNoteRepository } from "../store/repository.ts";
import { initialUiState, uiReducer, UiStore, type UiState } from "../session/ui-store.ts";
import type { SessionServices } from "../session/services.ts";
import { nextHistoryOp, readNavState, type NavEntry } from "./history.ts";
import { createAndSelectNote, noteActions, revealNote, noteTemplate, settingsSectionKey, showSettings, type SettingsOpener } from "./note-commands.ts";
import { addressWithoutNote, noteIdOfAddress } from "./page-address.ts";
import { runWindowCommand } from "./window-commands.ts";
import { clampSplit, splitterKey } from "./app-shell.tsx";

const state = (fields: Partial<UiState> = {}): UiState => ({ ...initialUiState, ...fields });

describe("UI reducer", () => {
  it.each([
    ["select of the selected key with open only moves the pane", state({ selectedKey: "a" }), { type: "select", key: "a", open: true }, { selectedKey: "a", pane: "editor" }],
    ["select of another key keeps the history panel open, pointing nowhere", state({ selectedKey: "a", panel: { kind: "history", versionId: "v" } }), { type: "select", key: "b" }, { selectedKey: "b", panel: { kind: "history", versionId: null }, pane: "list" }],
    ["select of another key resets the comments panel", state({ panel: { kind: "comments", threadId: "t", draft: {} } }), { type: "select", key: "b", open: true }, { panel: { kind: "comments", threadId: null, draft: null }, pane: "editor" }],
    ["select of null with open stays on its pane", state({ selectedKey: "a" }), { type: "select", key: null, open: true }, { selectedKey: null, pane: "list" }],
    ["a tag library opens its ancestors once and closes find", state({ expandedTags: ["work"], find: "x", pane: "editor" }), { type: "library", library: { kind: "tag", tag: "work/clients/acme" } }, { expandedTags: ["work", "work/clients"], find: null, pane: "list" }],
    ["clearSearch resets the filters and find", state({ search: { ...initialUiState.search, query: "q", shared: true }, find: "" }), { type: "clearSearch" }, { search: initialUiState.search, find: null }],
    ["focusEditor counts and shows the editor", state(), { type: "focusEditor" }, { editorFocus: 1, pane: "editor" }],
    ["command counts every request", state({ command: { name: "share", n: 4 } }), { type: "command", name: "share" }, { command: { name: "share", n: 5 }, pane: "editor" }],
    ["toggleTag opens a closed tag", state(), { type: "toggleTag", tag: "a" }, { expandedTags: ["a"] }],
    ["toggleTag closes an open tag", state({ expandedTags: ["a", "b"] }), { type: "toggleTag", tag: "a" }, { expandedTags: ["b"] }],
  ] as const)("%s", (_name, before, action, after) => {
    expect(uiReducer(before, action as never)).toMatchObject(after);
  });

  it.each([
    ["the same pane", state({ pane: "list" }), { type: "pane", pane: "list" }],
    ["toggleTag to the state it has", state({ expandedTags: ["a"] }), { type: "toggleTag", tag: "a", expanded: true }],
    ["select of the selected key without open", state({ selectedKey: "a" }), { type: "select", key: "a" }],
  ] as const)("%s changes nothing and publishes nothing", (_name, before, action) => {
    expect(uiReducer(before, action as never)).toBe(before);
    const store = new UiStore(before);
    const heard = vi.fn();
    store.subscribe(heard);
    store.dispatch(action as never);
    expect(heard).not.toHaveBeenCalled();
  });

  it("gives every notice a new id, also an equal one", () => {
    const a = uiReducer(state(), { type: "notice", notice: { kind: "info", text: "x" } });
    const b = uiReducer(a, { type: "notice", notice: { kind: "info", text: "x" } });
    expect(b.notice!.id).toBe(a.notice!.id + 1);
    expect(uiReducer(b, { type: "notice", notice: null }).notice).toBeNull();
  });

  it("adds the ancestors of a tag only once when dispatched twice", () => {
    const once = uiReducer(state(), { type: "library", library: { kind: "tag", tag: "work/clients/acme" } });
    expect(uiReducer(once, { type: "library", library: { kind: "tag", tag: "work/clients/acme" } }).expandedTags).toEqual(["work", "work/clients"]);
  });
});

describe("nextHistoryOp", () => {
  const e = (pane: NavEntry["pane"], panel = false, overlay = false): NavEntry => ({ pane, panel, overlay });
  it.each([
    ["an empty stack replaces", [], e("list"), "replace", [e("list")]],
    ["list → editor pushes", [e("list")], e("editor"), "push", [e("list"), e("editor")]],
    ["opening the comments panel pushes", [e("list"), e("editor")], e("editor", true), "push", [e("list"), e("editor"), e("editor", true)]],
    ["closing it goes back", [e("list"), e("editor"), e("editor", true)], e("editor"), "back", [e("list"), e("editor")]],
    ["editor → list over the list goes back", [e("list"), e("editor")], e("list"), "back", [e("list")]],
    ["sidebar → list pushes (deeper)", [e("sidebar")], e("list"), "push", [e("sidebar"), e("list")]],
    ["list → sidebar over no sidebar replaces", [e("list")], e("sidebar"), "replace", [e("sidebar")]],
    ["the same entry does nothing", [e("list")], e("list"), "none", [e("list")]],
  ] as const)("%s", (_name, stack, entry, op, next) => {
    expect(nextHistoryOp(stack, entry)).toEqual({ op, stack: next });
  });

  it.each([
    [{ orvuNav: { pane: "editor", panel: true, overlay: false, index: 2 } }, true],
    [{ orvuNav: { pane: "board", panel: true, overlay: false, index: 2 } }, false],
    [{ orvuNav: { pane: "list", panel: "yes", overlay: false, index: 0 } }, false],
    [{ orvuNav: { pane: "list", panel: false, overlay: false, index: -1 } }, false],
    [{ orvuNav: { pane: "list", panel: false, overlay: false, index: 1.5 } }, false],
    [null, false],
  ])("readNavState(%j) accepts: %s", (value, ok) => {
    expect(readNavState(value) !== null).toBe(ok);
  });
});

describe("note templates", () => {
  it.each([
    [{ kind: "notes" }, ""],
    [{ kind: "trash" }, ""],
    [{ kind: "tag", tag: "work/garden" }, "# \n\n#work/garden"],
    [{ kind: "tag", tag: "a b" }, "# \n\n#a b#"],
    [{ kind: "tag", tag: " #x# " }, "# \n\n#x"],
  ] as const)("%j → %j", (library, body) => {
    expect(noteTemplate(library)).toBe(body);
  });
});

function services(_notes: unknown[] = []) {
  const repo = new NoteStore(new MemoryNoteRepository());
  const ui = new UiStore();
  const copied: string[] = [];
  const prefs = { values: { hideMarkdown: true, sidebarVisible: true, listVisible: true } as Record<string, boolean>, get() { return this.values; }, set(p: Record<string, boolean>) { Object.assign(this.values, p); } };
  return { repo, ui, copied, prefs, copyText: async (t: string) => void copied.push(t) } as unknown as SessionServices & { copied: string[] };
}

describe("creating a note", () => {
  it("a note made in the trash switches to notes; one in a tag library carries the tag", () => {
    const s = services([]);
    s.ui.dispatch({ type: "library", library: { kind: "trash" } });
    s.ui.dispatch({ type: "search", patch: { query: "x" } });
    const note = createAndSelectNote(s);
    expect(s.ui.getState()).toMatchObject({ library: { kind: "notes" }, selectedKey: note.key, search: { query: "" }, editorFocus: 1, pane: "editor" });
    s.ui.dispatch({ type: "library", library: { kind: "tag", tag: "a b" } });
    const tagged = createAndSelectNote(s);
    expect(tagged.body).toBe("# \n\n#a b#");
    expect(s.ui.getState().library).toEqual({ kind: "tag", tag: "a b" });
  });
});

describe("noteActions", () => {
  const ids = (list: ReturnType<typeof noteActions>) => list.map((a) => (a === "separator" ? "|" : a.id));
  it.each([
    ["the owner's trashed note", localNote({ trashed: true, role: "owner" }), ["restore", "|", "delete"]],
    ["an editor's trashed note: no restore, no delete", localNote({ trashed: true, role: "editor", ownerIsYou: false }), ["copy-markdown"]],
    ["a viewer's trashed note", localNote({ trashed: true, serverId: "s1", role: "viewer", ownerIsYou: false }), ["copy-markdown"]],
    ["an owned note with a server id", localNote({ serverId: "s1", role: "owner" }), ["pin", "copy-link", "copy-markdown", "archive", "|", "trash"]],
    ["an owned note not yet on the server", localNote({ serverId: null, role: "owner" }), ["pin", "copy-markdown", "archive", "|", "trash"]],
    ["a note shared with the user", localNote({ serverId: "s1", role: "editor" }), ["copy-link", "copy-markdown"]],
  ])("%s", (_name, note, expected) => {
    expect(ids(noteActions(note, services()))).toEqual(expected);
  });

  it("labels follow the note's state; copy link gives the orvu link; archive notices", () => {
    const s = services();
    const note = s.repo.create("hello");
    s.repo.update(note.key, { serverId: "abc", pinned: true, archived: true });
    const actions = noteActions(s.repo.get(note.key)!, s).filter((a) => a !== "separator");
    expect(actions.map((a) => a.label)).toEqual(["Unpin", "Copy link", "Copy as Markdown", "Unarchive", "Move to Trash"]);
    actions.find((a) => a.id === "copy-link")!.run();
    expect(s.copied).toEqual(["orvu://note/abc"]);
    actions.find((a) => a.id === "archive")!.run();
    expect(s.ui.getState().notice).toMatchObject({ kind: "archived", key: note.key, archived: false });
  });
});

describe("showSettings", () => {
  const info = (settings: "window" | "inApp") => ({ windowChrome: { settings } }) as SessionServices["info"];
  const opener = (answer: () => Promise<unknown>, shell = true) => {
    const storage = new MemoryStorage();
    const events: string[] = [];
    const wrapped = { setItem: (k: string, v: string) => (events.push(`set:${v}`), storage.setItem(k, v)), removeItem: (k: string) => (events.push("remove"), storage.removeItem(k)) };
    const o: SettingsOpener = { inShell: () => shell, openSettings: answer as never, storage: () => wrapped };
    return { o, storage, events };
  };
  it.each([
    ["a window", async () => ({ status: "ok", data: "window" }), null],
    ["inApp", async () => ({ status: "ok", data: "inApp" }), "about"],
    ["a command error", async () => ({ status: "error", error: { message: "no" } }), "about"],
    ["a thrown error", async () => Promise.reject(new Error("gone")), "about"],
  ])("the shell answering %s", async (_name, answer, sheet) => {
    const ui = new UiStore();
    const { o, storage, events } = opener(answer);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await showSettings({ info: info("window"), ui }, "about", o);
    expect(storage.getItem(settingsSectionKey)).toBe("about");
    // The key is removed first, so the same section asked twice still fires a storage event.
    expect(events).toEqual(["remove", "set:about"]);
    expect(ui.getState().overlay).toEqual(sheet ? { kind: "settings", section: sheet } : null);
  });

  it("opens the sheet without the shell when the chrome says inApp", async () => {
    const ui = new UiStore();
    const openSettings = vi.fn();
    await showSettings({ info: info("inApp"), ui }, undefined, { inShell: () => true, openSettings, storage: () => null });
    expect(openSettings).not.toHaveBeenCalled();
    expect(ui.getState().overlay).toEqual({ kind: "settings", section: "general" });
  });
});

describe("window commands", () => {
  it.each([
    ["archive with no note selected", "archive", null, false],
    ["archive on a trashed note", "archive", { trashed: true, role: "owner" }, false],
    ["archive on an owned note", "archive", { role: "owner" }, true],
    ["pin on a note the user does not own (consumed, nothing done)", "pin", { role: "editor" }, true],
    ["share with no note selected", "share", null, false],
    ["share with a note", "share", { role: "viewer" }, true],
    ["an unknown command", "nothing", { role: "owner" }, false],
    ["the palette", "palette", null, true],
  ] as const)("%s: handled %s", (_name, command, fields, handled) => {
    const s = services([]);
    if (fields) {
      const note = s.repo.create("x");
      s.repo.update(note.key, fields);
      s.ui.dispatch({ type: "select", key: note.key });
    }
    const before = s.repo.getSnapshot().notes.map((n) => n.pinned);
    expect(runWindowCommand(s, command)).toBe(handled);
    if (command === "pin") expect(s.repo.getSnapshot().notes.map((n) => n.pinned)).toEqual(before);
  });

  it("flips the view preferences", () => {
    const s = services([]);
    runWindowCommand(s, "sidebar");
    runWindowCommand(s, "hideMarkdown");
    expect(s.prefs.get()).toMatchObject({ sidebarVisible: false, hideMarkdown: false, listVisible: true });
  });
});

describe("the page address", () => {
  it.each([
    ["/n/abc", "abc"],
    ["/n/abc/", "abc"],
    ["/n/a%2Db", "a-b"],
    ["/?note=xyz", "xyz"],
    ["/n/%E0%A4%A", null],
    [`/n/${"a".repeat(65)}`, null],
    ["/n/a.b", null],
    ["/", null],
  ])("%s names %s", (path, id) => {
    expect(noteIdOfAddress(new URL(path, "http://h"))).toBe(id);
  });

  it.each([
    ["/n/abc?comment=1&thread=2&x=3#f", "/?x=3#f"],
    ["/notes?note=abc&x=1", "/notes?x=1"],
  ])("%s loses the id: %s", (path, next) => {
    expect(addressWithoutNote(new URL(path, "http://h"))).toBe(next);
  });
});

describe("Splitter keys", () => {
  it.each([
    ["ArrowRight", true, 355, 360],
    ["ArrowLeft", false, 200, 184],
    ["ArrowLeft", true, 200, 180],
    ["Home", false, 300, 180],
    ["End", false, 300, 360],
    ["a", false, 300, null],
  ] as const)("%s (shift %s) at %d reports %s", (key, shift, value, next) => {
    expect(splitterKey(key, shift, value, 180, 360)).toBe(next);
  });
  it("clamps drags to whole numbers in range", () => {
    expect([clampSplit(100, 180, 360), clampSplit(200.6, 180, 360), clampSplit(999, 180, 360)]).toEqual([180, 201, 360]);
  });
});

describe("revealNote", () => {
  it.each([
    { name: "an archived note shows under Archive", fields: { archived: true }, kind: "archive" },
    { name: "a trashed note under Trash", fields: { trashed: true, archived: true }, kind: "trash" },
    { name: "any other under Notes", fields: {}, kind: "notes" },
  ])("$name, with the search cleared", ({ fields, kind }) => {
    const ui = new UiStore();
    ui.dispatch({ type: "search", patch: { query: "elsewhere", hasTodos: true } });
    revealNote(ui, localNote({ key: "r", ...fields }));
    const state = ui.getState();
    expect([state.library.kind, state.search.query, state.search.hasTodos, state.selectedKey]).toEqual([kind, "", false, "r"]);
  });

  it.each([
    { name: "a library and search that list the note stay", shown: true, expected: ["tag", "elsewhere"] },
    { name: "one that does not list it gives way to the note's own library", shown: false, expected: ["archive", ""] },
  ])("$name", ({ shown, expected }) => {
    const ui = new UiStore();
    ui.dispatch({ type: "library", library: { kind: "tag", tag: "work" } });
    ui.dispatch({ type: "search", patch: { query: "elsewhere" } });
    const asked: string[] = [];
    revealNote(ui, localNote({ key: "r", archived: true }), (note, seen) => (asked.push(`${note.key}:${seen.library.kind}`), shown));
    const state = ui.getState();
    expect([state.library.kind, state.search.query]).toEqual(expected);
    expect([state.selectedKey, state.pane, asked]).toEqual(["r", "editor", ["r:tag"]]);
  });
});
