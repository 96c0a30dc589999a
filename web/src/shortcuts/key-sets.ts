// The keys no command can take: fixed editing keys, the system's and (in web mode) the browser's,
// and the editor's built-in editing keys, which a command may take with a warning.
import { chordToString, type Chord, type ShortcutPlatform } from "./chord.ts";
import { builtInChordTexts, historyChordTexts } from "./editor-keys.ts";
import { registryChord } from "./registry.ts";

export interface FixedShortcut {
  label: string;
  /** The chords the entry holds; an entry without chords is shown but never conflicts. */
  chords: readonly Chord[];
  /** The keys shown for an entry without chords. */
  keys?: readonly string[];
}

const strings = (list: readonly string[]): Chord[] => list.map((s) => registryChord(s)!);

export function fixedShortcuts(platform: ShortcutPlatform, web: boolean): readonly FixedShortcut[] {
  const mac = platform === "mac";
  const entries: FixedShortcut[] = [
    { label: "Undo", chords: strings(historyChordTexts[platform].undo) },
    { label: "Redo", chords: strings(historyChordTexts[platform].redo) },
    { label: "Cut", chords: strings(["Mod-X"]) },
    { label: "Copy", chords: strings(["Mod-C"]) },
    { label: "Paste", chords: strings(["Mod-V"]) },
    { label: "Select all", chords: strings(["Mod-A"]) },
    { label: "New line (continues a list)", chords: [], keys: ["↩"] },
    { label: "Indent, or next table cell", chords: [], keys: ["Tab"] },
    { label: "Outdent, or previous table cell", chords: [], keys: [mac ? "⇧" : "Shift", "Tab"] },
    { label: "Close a dialog, menu or the find bar", chords: [], keys: ["Esc"] },
  ];
  if (mac && !web) {
    const app: [string, string][] = [
      ["Hide Orvu", "Mod-H"],
      ["Hide others", "Mod-Alt-H"],
      ["Close window", "Mod-W"],
      ["Minimize", "Mod-M"],
      ["Full screen", "Mod-Ctrl-F"],
      ["Quit Orvu", "Mod-Q"],
    ];
    for (const [label, key] of app) entries.push({ label, chords: strings([key]) });
  }
  return entries;
}

const functionKeyChords = Array.from({ length: 12 }, (_, i) => `Alt-F${i + 1}`);

const systemKeys: Record<ShortcutPlatform, Set<string>> = {
  mac: new Set([
    "Mod-Q", "Mod-H", "Mod-Alt-H", "Mod-M", "Mod-W", "Mod-`", "Mod-Ctrl-F", "Mod-Ctrl-Q",
    "Mod-Shift-3", "Mod-Shift-4", "Mod-Shift-5",
    "Ctrl-ArrowLeft", "Ctrl-ArrowRight", "Ctrl-ArrowUp", "Ctrl-ArrowDown",
  ]),
  other: new Set([...functionKeyChords, "Mod-Alt-T", "Mod-Alt-L"]),
};

const browserKeys: Record<ShortcutPlatform, Set<string>> = {
  mac: new Set(["Mod-N", "Mod-Shift-N", "Mod-T", "Mod-Shift-T", "Mod-W", "Mod-Shift-W", "Mod-Q"]),
  other: new Set(["Mod-N", "Mod-Shift-N", "Mod-T", "Mod-Shift-T", "Mod-W", "Mod-Shift-W", "Mod-Shift-Q"]),
};

/** A key the operating system keeps for itself. */
export function isSystemShortcut(c: Chord, platform: ShortcutPlatform): boolean {
  return systemKeys[platform].has(chordToString(c));
}

/** A key a browser keeps for itself (new window, new tab, close, quit). */
export function isBrowserShortcut(c: Chord, platform: ShortcutPlatform): boolean {
  return browserKeys[platform].has(chordToString(c));
}

const builtInKeys: Record<ShortcutPlatform, Set<string>> = {
  mac: new Set(builtInChordTexts.mac),
  other: new Set(builtInChordTexts.other),
};

/** A key of the editor's standard keymap (cursor motion, selection, deletion, …). */
export function isBuiltInEditingKey(c: Chord, platform: ShortcutPlatform): boolean {
  return builtInKeys[platform].has(chordToString(c));
}
