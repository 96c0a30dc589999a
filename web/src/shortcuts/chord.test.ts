import { describe, expect, it } from "vitest";
import { chord, chordFromEvent, chordKeys, chordToCodeMirrorKey, chordToString, chordValidity, parseChord, parseKeyName, type KeyEventLike } from "./chord.ts";
import { ariaKeyShortcut, chordSpokenName, chordSymbols, shortcutKeys, shortcutTooltip } from "./display.ts";
import { buildShortcutSnapshot, parseShortcutOverrides } from "./snapshot.ts";

describe("chord strings", () => {
  it("has the 64 keys", () => expect(chordKeys).toHaveLength(64));

  it.each(["Mod-Alt-Shift-M", "Mod-,", "Ctrl-ArrowLeft", "Mod-Ctrl-Alt-Shift-F12", "Alt-Enter", "Mod-\\", "Mod--", "Mod-`", "F5"])("round-trips %s", (text) => {
    expect(chordToString(parseChord(text)!)).toBe(text);
  });

  it.each([
    ["Alt-Mod-K", "modifiers out of order"],
    ["mod-K", "lower-case modifier"],
    ["Mod-k", "lower-case letter"],
    ["Mod-Escape", "a key outside the set"],
    ["Mod-", "no key"],
    ["Mod-Mod-K", "a modifier twice"],
    ["", "empty"],
    [42, "not a string"],
    [null, "null"],
  ] as [unknown, string][])("refuses %s (%s)", (text) => {
    expect(parseChord(text)).toBeNull();
  });
});

describe("CodeMirror key names", () => {
  it.each([
    { name: "Mod-b", mac: "Mod-B", other: "Mod-B" },
    { name: "Shift-Mod-k", mac: "Mod-Shift-K", other: "Mod-Shift-K" },
    { name: "Cmd-Alt-[", mac: "Mod-Alt-[", other: null },
    { name: "Meta-x", mac: "Mod-X", other: null },
    { name: "Ctrl-Shift-[", mac: "Ctrl-Shift-[", other: "Mod-Shift-[" },
    { name: "c-a-]", mac: "Ctrl-Alt-]", other: "Mod-Alt-]" },
    { name: "Mod--", mac: "Mod--", other: "Mod--" },
    { name: "s-Alt-ArrowUp", mac: "Alt-Shift-ArrowUp", other: "Alt-Shift-ArrowUp" },
    { name: "Mod-Home", mac: null, other: null },
    { name: "Hyper-k", mac: null, other: null },
  ])("$name", ({ name, mac, other }) => {
    expect([parseKeyName(name, "mac"), parseKeyName(name, "other")].map((c) => (c ? chordToString(c) : null))).toEqual([mac, other]);
  });

  it("writes a chord back as a key name per platform", () => {
    expect(chordToCodeMirrorKey(parseChord("Mod-Ctrl-Alt-Shift-S")!, "mac")).toBe("Ctrl-Meta-Alt-Shift-s");
    expect(chordToCodeMirrorKey(parseChord("Mod-Ctrl-Shift-S")!, "other")).toBe("Ctrl-Shift-s");
    expect(chordToCodeMirrorKey(parseChord("Alt-ArrowUp")!, "other")).toBe("Alt-ArrowUp");
  });
});

describe("chordFromEvent", () => {
  const key = (over: Partial<KeyEventLike>): KeyEventLike => ({ key: "", code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...over });
  it.each([
    { name: "Ctrl+B", platform: "other", event: key({ key: "b", code: "KeyB", ctrlKey: true }), expected: "Mod-B" },
    { name: "Cmd+B on macOS", platform: "mac", event: key({ key: "b", code: "KeyB", metaKey: true }), expected: "Mod-B" },
    { name: "Control+Cmd+S on macOS", platform: "mac", event: key({ key: "s", code: "KeyS", metaKey: true, ctrlKey: true }), expected: "Mod-Ctrl-S" },
    { name: "composition", platform: "other", event: key({ key: "a", code: "KeyA", ctrlKey: true, isComposing: true }), expected: null },
    { name: "key code 229", platform: "other", event: key({ key: "Process", code: "KeyA", ctrlKey: true, keyCode: 229 }), expected: null },
    { name: "a lone Shift", platform: "other", event: key({ key: "Shift", code: "ShiftLeft", shiftKey: true }), expected: null },
    { name: "a lone AltGraph", platform: "other", event: key({ key: "AltGraph", code: "AltRight" }), expected: null },
    { name: "Meta held on other", platform: "other", event: key({ key: "k", code: "KeyK", metaKey: true, ctrlKey: true }), expected: null },
    { name: "AZERTY a on KeyQ", platform: "other", event: key({ key: "a", code: "KeyQ", ctrlKey: true }), expected: "Mod-A" },
    { name: "a Cyrillic letter goes by position", platform: "other", event: key({ key: "ф", code: "KeyA", ctrlKey: true }), expected: "Mod-A" },
    { name: "Shift+1 is the digit", platform: "other", event: key({ key: "!", code: "Digit1", ctrlKey: true, shiftKey: true }), expected: "Mod-Shift-1" },
    { name: "a punctuation code", platform: "other", event: key({ key: "ö", code: "BracketLeft", ctrlKey: true, altKey: true }), expected: "Mod-Alt-[" },
    { name: "an empty code uses a valid key", platform: "other", event: key({ key: ",", ctrlKey: true }), expected: "Mod-," },
    { name: "an empty code with an invalid key", platform: "other", event: key({ key: "é", ctrlKey: true }), expected: null },
    { name: "F5", platform: "other", event: key({ key: "F5", code: "F5" }), expected: "F5" },
    { name: "Alt+Enter", platform: "mac", event: key({ key: "Enter", code: "Enter", altKey: true }), expected: "Alt-Enter" },
    { name: "a key outside the set", platform: "other", event: key({ key: "Escape", code: "Escape", ctrlKey: true }), expected: null },
  ] as const)("$name", ({ platform, event, expected }) => {
    const c = chordFromEvent(event, platform);
    expect(c ? chordToString(c) : null).toBe(expected);
  });
});

describe("display", () => {
  const c = (text: string) => parseChord(text)!;
  it.each([
    { chord: "Mod-Shift-S", mac: ["⇧", "⌘", "S"], other: ["Shift", "Ctrl", "S"], macSpoken: "Shift Command S", otherSpoken: "Shift Control S", macAria: "Shift+Meta+S", otherAria: "Shift+Control+S" },
    { chord: "Mod-Ctrl-Alt-Enter", mac: ["⌃", "⌥", "⌘", "↩"], other: ["Ctrl", "Alt", "Ctrl", "↩"], macSpoken: "Control Option Command Return", otherSpoken: "Control Alt Control Return", macAria: "Control+Alt+Meta+Enter", otherAria: "Control+Alt+Control+Enter" },
    { chord: "Alt-ArrowUp", mac: ["⌥", "↑"], other: ["Alt", "↑"], macSpoken: "Option Up Arrow", otherSpoken: "Alt Up Arrow", macAria: "Alt+ArrowUp", otherAria: "Alt+ArrowUp" },
    { chord: "Mod-[", mac: ["⌘", "["], other: ["Ctrl", "["], macSpoken: "Command Left Bracket", otherSpoken: "Control Left Bracket", macAria: "Meta+[", otherAria: "Control+[" },
    { chord: "Mod-`", mac: ["⌘", "`"], other: ["Ctrl", "`"], macSpoken: "Command Backtick", otherSpoken: "Control Backtick", macAria: "Meta+`", otherAria: "Control+`" },
  ])("$chord", ({ chord: text, mac, other, macSpoken, otherSpoken, macAria, otherAria }) => {
    expect([chordSymbols(c(text), "mac"), chordSymbols(c(text), "other")]).toEqual([mac, other]);
    expect([chordSpokenName(c(text), "mac"), chordSpokenName(c(text), "other")]).toEqual([macSpoken, otherSpoken]);
    expect([ariaKeyShortcut(c(text), "mac"), ariaKeyShortcut(c(text), "other")]).toEqual([macAria, otherAria]);
  });

  it("validity", () => {
    expect(chordValidity(c("Ctrl-K"), "other")).toBe("Control is a separate modifier on macOS only.");
    expect(chordValidity(c("Ctrl-K"), "mac")).toBeNull();
    expect(chordValidity(c("Shift-A"), "other")).toBe("Add Ctrl to the shortcut.");
    expect(chordValidity(c("Shift-A"), "mac")).toBe("Add ⌘ or ⌃ to the shortcut.");
    expect(chordValidity(c("F5"), "other")).toBeNull();
    expect(chordValidity(c("Alt-ArrowLeft"), "other")).toBeNull();
    expect(chordValidity(c("Alt-K"), "other")).toBe("Add Ctrl to the shortcut.");
  });

  it("tooltips join ranges of digits and list other chords", () => {
    const snapshot = (platform: "mac" | "other", stored: string | null = null) => buildShortcutSnapshot(platform, false, parseShortcutOverrides(stored, { platform, web: false })).snapshot;
    const headings = ["editor.heading1", "editor.heading2", "editor.heading3"];
    expect(shortcutTooltip(snapshot("mac"), "Heading", headings)).toEqual({ title: "Heading (⌥⌘1–3)", "aria-keyshortcuts": "Alt+Meta+1 Alt+Meta+2 Alt+Meta+3" });
    expect(shortcutTooltip(snapshot("other"), "Heading", headings).title).toBe("Heading (Alt+Ctrl+1–3)");
    const moved = JSON.stringify({ version: 1, platform: "other", bindings: { "editor.heading2": "Mod-Alt-9" } });
    expect(shortcutTooltip(snapshot("other", moved), "Heading", headings).title).toBe("Heading (Alt+Ctrl+1, Alt+Ctrl+9, Alt+Ctrl+3)");
    const unbound = JSON.stringify({ version: 1, platform: "other", bindings: { "editor.heading2": null } });
    expect(shortcutTooltip(snapshot("other", unbound), "Heading", headings).title).toBe("Heading (Alt+Ctrl+1, Alt+Ctrl+3)");
    expect(shortcutTooltip(snapshot("other"), "Insert image", ["insertImage"])).toEqual({ title: "Insert image" });
    expect(shortcutKeys(snapshot("mac"), "editor.bold")).toEqual(["⌘", "B"]);
    expect(shortcutKeys(snapshot("mac"), "exportNotes")).toBeNull();
  });

  it("chord() fills the modifiers", () => expect(chord("K", { mod: true })).toEqual(parseChord("Mod-K")));
});
