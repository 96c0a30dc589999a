// The editor's own keys as chords: undo and redo of CodeMirror's history keymap, and every key of
// its standard keymap (with the shifted form of a selecting motion). Written out so a window's
// shortcut store starts without the editor's scripts; a test holds them to CodeMirror's keymaps.
import type { ShortcutPlatform } from "./chord.ts";

export const historyChordTexts: Record<ShortcutPlatform, { undo: readonly string[]; redo: readonly string[] }> = {
  mac: { undo: ["Mod-Z"], redo: ["Mod-Shift-Z"] },
  other: { undo: ["Mod-Z"], redo: ["Mod-Y", "Mod-Shift-Z"] },
};

export const builtInChordTexts: Record<ShortcutPlatform, readonly string[]> = {
  mac: [
    "Ctrl-ArrowLeft", "Ctrl-Shift-ArrowLeft", "Ctrl-ArrowRight", "Ctrl-Shift-ArrowRight", "Alt-ArrowUp",
    "Alt-Shift-ArrowUp", "Alt-ArrowDown", "Alt-Shift-ArrowDown", "Mod-Alt-ArrowUp", "Mod-Alt-ArrowDown",
    "Mod-Enter", "Ctrl-L", "Mod-I", "Mod-[", "Mod-]", "Mod-Alt-\\", "Mod-Shift-K", "Mod-Shift-\\", "Mod-/",
    "Ctrl-A", "Alt-Shift-M", "ArrowLeft", "Shift-ArrowLeft", "Alt-ArrowLeft", "Alt-Shift-ArrowLeft",
    "Mod-ArrowLeft", "Mod-Shift-ArrowLeft", "ArrowRight", "Shift-ArrowRight", "Alt-ArrowRight",
    "Alt-Shift-ArrowRight", "Mod-ArrowRight", "Mod-Shift-ArrowRight", "ArrowUp", "Shift-ArrowUp",
    "Mod-ArrowUp", "Mod-Shift-ArrowUp", "Ctrl-ArrowUp", "Ctrl-Shift-ArrowUp", "ArrowDown", "Shift-ArrowDown",
    "Mod-ArrowDown", "Mod-Shift-ArrowDown", "Ctrl-ArrowDown", "Ctrl-Shift-ArrowDown", "Enter", "Shift-Enter",
    "Mod-A", "Ctrl-B", "Ctrl-Shift-B", "Ctrl-F", "Ctrl-Shift-F", "Ctrl-P", "Ctrl-Shift-P", "Ctrl-N",
    "Ctrl-Shift-N", "Ctrl-Shift-A", "Ctrl-E", "Ctrl-Shift-E", "Ctrl-D", "Ctrl-H", "Ctrl-K", "Ctrl-Alt-H",
    "Ctrl-O", "Ctrl-T", "Ctrl-V",
  ],
  other: [
    "Alt-ArrowLeft", "Alt-Shift-ArrowLeft", "Alt-ArrowRight", "Alt-Shift-ArrowRight", "Alt-ArrowUp",
    "Alt-Shift-ArrowUp", "Alt-ArrowDown", "Alt-Shift-ArrowDown", "Mod-Alt-ArrowUp", "Mod-Alt-ArrowDown",
    "Mod-Enter", "Alt-L", "Mod-I", "Mod-[", "Mod-]", "Mod-Alt-\\", "Mod-Shift-K", "Mod-Shift-\\", "Mod-/",
    "Alt-A", "Mod-M", "ArrowLeft", "Shift-ArrowLeft", "Mod-ArrowLeft", "Mod-Shift-ArrowLeft", "ArrowRight",
    "Shift-ArrowRight", "Mod-ArrowRight", "Mod-Shift-ArrowRight", "ArrowUp", "Shift-ArrowUp", "ArrowDown",
    "Shift-ArrowDown", "Enter", "Shift-Enter", "Mod-A",
  ],
};
