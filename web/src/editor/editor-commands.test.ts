import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { editorCommands, editorKeymap, historyKeyEntries } from "./editor-commands";
import { editorPreferences, editorPreferencesField, editorPreferencesUpdate } from "./editor-preferences";

describe("editor command table and keymap", () => {
  it("lists the commands in order with their default keys", () => {
    expect(editorCommands.map((c) => c.id)).toEqual([
      "bold", "italic", "underline", "strikethrough", "highlight", "inlineCode", "math", "link", "wikiLink",
      "heading1", "heading2", "heading3", "heading4", "heading5", "heading6", "paragraph", "bulletList",
      "orderedList", "task", "toggleTask", "quote", "codeBlock", "moveLineUp", "moveLineDown",
      "fold", "unfold", "foldAll", "unfoldAll",
    ]);
    const keys = Object.fromEntries(editorCommands.map((c) => [c.id, c.mac ? `${c.key} / ${c.mac}` : c.key]));
    expect(keys).toMatchObject({
      bold: "Mod-b", heading6: "Mod-Alt-6", paragraph: "Mod-Alt-0", bulletList: "Mod-Shift-8", quote: "Mod-'",
      fold: "Ctrl-Shift-[ / Cmd-Alt-[", unfoldAll: "Ctrl-Alt-]",
    });
  });

  it("applies overrides: a key replaces the default everywhere, null removes the binding", () => {
    const bindings = editorKeymap({ bold: "Mod-Shift-b", fold: "Alt-f", italic: null });
    const byRun = (id: string) => bindings.filter((b) => b.run === editorCommands.find((c) => c.id === id)!.run);
    expect(byRun("bold").map((b) => b.key)).toEqual(["Mod-Shift-b"]);
    expect(byRun("fold").map((b) => [b.key, b.mac])).toEqual([["Alt-f", undefined]]);
    expect(byRun("italic")).toEqual([]);
    expect(bindings).toHaveLength(editorCommands.length - 1);
  });

  it("keeps the undo and redo entries of the history keymap", () => {
    expect(historyKeyEntries.map((b) => [b.key, b.mac, b.linux])).toEqual([
      ["Mod-z", undefined, undefined],
      ["Mod-y", "Mod-Shift-z", undefined],
      [undefined, undefined, "Ctrl-Shift-z"],
    ]);
  });
});

describe("editor preferences", () => {
  const defaults = { hideMarkdown: true, typewriter: false, renderMath: true, renderDiagrams: true };

  it("starts from the defaults overlaid by the initial values", () => {
    const read = (state: EditorState) => state.field(editorPreferencesField);
    expect(read(EditorState.create({ extensions: editorPreferences() }))).toEqual(defaults);
    expect(read(EditorState.create({ extensions: editorPreferences({ typewriter: true, renderMath: false }) }))).toEqual({
      ...defaults, typewriter: true, renderMath: false,
    });
    expect(EditorState.create({}).field(editorPreferencesField, false)).toBeUndefined();
  });

  it("merges each update into the current record and keeps it otherwise", () => {
    let state = EditorState.create({ doc: "a", extensions: editorPreferences({ typewriter: true }) });
    state = state.update({ effects: editorPreferencesUpdate.of({ hideMarkdown: false }) }).state;
    state = state.update({ effects: [editorPreferencesUpdate.of({ renderDiagrams: false }), editorPreferencesUpdate.of({ typewriter: false })] }).state;
    const value = state.field(editorPreferencesField);
    expect(value).toEqual({ hideMarkdown: false, typewriter: false, renderMath: true, renderDiagrams: false });
    expect(state.update({ changes: { from: 1, insert: "b" } }).state.field(editorPreferencesField)).toBe(value);
    // Other states keep their own record.
    expect(EditorState.create({ extensions: editorPreferences() }).field(editorPreferencesField)).toEqual(defaults);
  });
});
