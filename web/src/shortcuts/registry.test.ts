import { describe, expect, it } from "vitest";
import { chordToString, parseChord, type ShortcutPlatform } from "./chord.ts";
import { analyzeShortcutConflicts } from "./conflicts.ts";
import { fixedShortcuts } from "./key-sets.ts";
import { buildShortcutRegistry, defaultChord, getShortcutCommand, isShortcutCommand, shortcutRegistry } from "./registry.ts";
import { buildShortcutSnapshot, parseShortcutOverrides } from "./snapshot.ts";

const text = (c: ReturnType<typeof defaultChord>) => (c ? chordToString(c) : null);
const defaults = (platform: ShortcutPlatform, web: boolean) =>
  Object.fromEntries(shortcutRegistry.map((c) => [c.id, text(defaultChord(c, platform, web))]));

describe("the registry", () => {
  it("lists the app and menu commands, then the editor's", () => {
    expect(shortcutRegistry).toHaveLength(45);
    expect(shortcutRegistry.filter((c) => c.scope !== "editor")).toHaveLength(17);
    expect(shortcutRegistry.findIndex((c) => c.scope === "editor")).toBe(17);
    expect(shortcutRegistry.filter((c) => c.menu).map((c) => [c.id, c.menu])).toEqual([
      ["newNote", "newNote"],
      ["search", "find"],
      ["settings", "settings"],
      ["exportNotes", "exportNotes"],
      ["sidebar", "toggleSidebar"],
    ]);
    expect(getShortcutCommand("editor.bold")).toMatchObject({ label: "Bold", group: "Formatting", editorCommand: "bold" });
    expect(() => getShortcutCommand("nope")).toThrow("unknown shortcut command nope");
    expect([isShortcutCommand("pin"), isShortcutCommand("editor.pin")]).toEqual([true, false]);
  });

  it.each([
    { platform: "other", web: false, expected: { sidebar: "Mod-Shift-1", list: "Mod-Shift-2", newNote: "Mod-N", "editor.foldAll": "Mod-Alt-[", "editor.fold": "Mod-Shift-[", "editor.task": "Mod-Shift-T", "editor.bold": "Mod-B", "editor.quote": "Mod-'", exportNotes: null } },
    { platform: "mac", web: false, expected: { sidebar: "Mod-Ctrl-S", list: "Mod-Ctrl-L", newNote: "Mod-N", "editor.foldAll": "Ctrl-Alt-[", "editor.fold": "Mod-Alt-[", "editor.task": "Mod-Shift-T", "editor.bold": "Mod-B", "editor.quote": "Mod-'", exportNotes: null } },
    { platform: "other", web: true, expected: { sidebar: "Mod-Shift-1", newNote: "Mod-Alt-N", "editor.task": null, "editor.bold": "Mod-B" } },
    { platform: "mac", web: true, expected: { newNote: "Mod-Alt-N", "editor.task": null, "editor.unfoldAll": "Ctrl-Alt-]" } },
  ] as const)("defaults on $platform, web $web", ({ platform, web, expected }) => {
    expect(defaults(platform, web)).toMatchObject(expected);
  });

  it("aborts on a bad registry string", () => {
    const entry = { id: "x", label: "X", group: "Notes", scope: "app", key: "Mod-Q-" } as const;
    expect(() => buildShortcutRegistry([entry])).toThrow("bad shortcut in the registry: Mod-Q-");
  });

  it("takes Undo and Redo from the editor's history keymap", () => {
    const chords = (platform: ShortcutPlatform, label: string) => fixedShortcuts(platform, false).find((f) => f.label === label)!.chords.map(chordToString);
    expect([chords("mac", "Undo"), chords("mac", "Redo")]).toEqual([["Mod-Z"], ["Mod-Shift-Z"]]);
    expect([chords("other", "Undo"), chords("other", "Redo")]).toEqual([["Mod-Z"], ["Mod-Y", "Mod-Shift-Z"]]);
    expect(fixedShortcuts("mac", false).map((f) => f.label)).toContain("Quit Orvu");
    expect(fixedShortcuts("mac", true).map((f) => f.label)).not.toContain("Quit Orvu");
  });
});

describe("analyzeShortcutConflicts", () => {
  const snapshotBindings = (platform: ShortcutPlatform, web: boolean) => buildShortcutSnapshot(platform, web, parseShortcutOverrides(null, { platform, web })).snapshot.bindings;
  it.each([
    { name: "Mod-Z is Undo's", id: "pin", chord: "Mod-Z", platform: "other", expected: [["block", "fixed", "Reserved for Undo.", undefined]] },
    { name: "Mod-Q on macOS is Quit's only", id: "pin", chord: "Mod-Q", platform: "mac", expected: [["block", "fixed", "Reserved for Quit Orvu.", undefined]] },
    { name: "Mod-Q on macOS in a browser", id: "pin", chord: "Mod-Q", platform: "mac", web: true, expected: [["block", "reserved", "Your system uses this shortcut.", undefined], ["block", "browser", "Your browser keeps this shortcut for itself.", undefined]] },
    { name: "a menu command with an arrow", id: "search", chord: "Alt-ArrowUp", platform: "other", expected: [["block", "menuKey", "Menu shortcuts can’t use Return or the arrow keys.", undefined], ["block", "duplicate", "Already used by “Move line up”.", "editor.moveLineUp"], ["warn", "builtIn", "In the editor, a built-in editing key uses it.", undefined]] },
    { name: "an app command with an arrow", id: "palette", chord: "Alt-ArrowUp", platform: "other", expected: [["warn", "shadowed", "In the editor, this key runs “Move line up” instead.", "editor.moveLineUp"], ["warn", "builtIn", "In the editor, a built-in editing key uses it.", undefined]] },
    { name: "an app command on an editor key", id: "pin", chord: "Mod-B", platform: "other", expected: [["warn", "shadowed", "In the editor, this key runs “Bold” instead.", "editor.bold"]] },
    { name: "an editor command on an app key", id: "editor.bold", chord: "Mod-Shift-P", platform: "other", expected: [["warn", "shadowed", "“Pin or unpin” uses it outside the editor.", "pin"]] },
    { name: "two app commands", id: "pin", chord: "Mod-K", platform: "other", expected: [["block", "duplicate", "Already used by “Command palette”.", "palette"], ["warn", "shadowed", "In the editor, this key runs “Link” instead.", "editor.link"]] },
    { name: "a menu and an editor command", id: "search", chord: "Mod-B", platform: "other", expected: [["block", "duplicate", "Already used by “Bold”.", "editor.bold"]] },
    { name: "two editor commands", id: "editor.bold", chord: "Mod-I", platform: "other", expected: [["block", "duplicate", "Already used by “Italic”.", "editor.italic"], ["warn", "builtIn", "Replaces one of the editor’s built-in editing keys.", undefined]] },
    { name: "an editor command on a built-in key", id: "editor.bold", chord: "Mod-/", platform: "other", expected: [["warn", "builtIn", "Replaces one of the editor’s built-in editing keys.", undefined]] },
    { name: "no Control off macOS, and no bare keys", id: "pin", chord: "Ctrl-Shift-A", platform: "other", expected: [["block", "invalid", "Control is a separate modifier on macOS only.", undefined]] },
    { name: "Shift-A", id: "pin", chord: "Shift-A", platform: "other", expected: [["block", "invalid", "Add Ctrl to the shortcut.", undefined]] },
    { name: "F5 alone", id: "pin", chord: "F5", platform: "other", expected: [] },
    { name: "a system key", id: "pin", chord: "Alt-F4", platform: "other", expected: [["block", "reserved", "Your system uses this shortcut.", undefined]] },
    { name: "a browser key", id: "pin", chord: "Mod-T", platform: "other", web: true, expected: [["block", "browser", "Your browser keeps this shortcut for itself.", undefined]] },
    { name: "AltGr on Windows", id: "pin", chord: "Mod-Alt-E", platform: "other", windows: true, expected: [["warn", "altGr", "On many keyboards Ctrl+Alt types characters (AltGr).", undefined]] },
    { name: "no AltGr warning for an arrow", id: "pin", chord: "Mod-Alt-F5", platform: "other", windows: true, expected: [] },
  ] as const)("$name", ({ id, chord, platform, expected, ...rest }) => {
    const web = ("web" in rest && rest.web) || false;
    const windows = ("windows" in rest && rest.windows) || false;
    const found = analyzeShortcutConflicts(id, parseChord(chord)!, { platform, web, windows, bindings: snapshotBindings(platform, web) });
    expect(found.map((c) => [c.severity, c.kind, c.message, c.other])).toEqual(expected);
  });
});
