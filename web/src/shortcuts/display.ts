// How a chord is shown, spoken and announced to assistive technology.
import type { Chord, ChordModifiers, ShortcutPlatform } from "./chord.ts";
import type { ShortcutSnapshot } from "./snapshot.ts";

const keySymbols: Readonly<Record<string, string>> = { Enter: "↩", ArrowUp: "↑", ArrowDown: "↓", ArrowLeft: "←", ArrowRight: "→" };

const spokenKeys: Readonly<Record<string, string>> = {
  ",": "Comma",
  ".": "Period",
  "/": "Slash",
  ";": "Semicolon",
  "'": "Quote",
  "[": "Left Bracket",
  "]": "Right Bracket",
  "\\": "Backslash",
  "-": "Minus",
  "=": "Equals",
  "`": "Backtick",
  Enter: "Return",
  ArrowUp: "Up Arrow",
  ArrowDown: "Down Arrow",
  ArrowLeft: "Left Arrow",
  ArrowRight: "Right Arrow",
};

function modifierWords(mods: ChordModifiers, words: [string, string, string, string]): string[] {
  const [control, alt, shift, primary] = words;
  return [mods.ctrl ? control : null, mods.alt ? alt : null, mods.shift ? shift : null, mods.mod ? primary : null].filter((w): w is string => w !== null);
}

/** The held modifiers' display keys: Control, Alt, Shift, then the primary modifier. */
export function modifierSymbols(mods: ChordModifiers, platform: ShortcutPlatform): string[] {
  return modifierWords(mods, platform === "mac" ? ["⌃", "⌥", "⇧", "⌘"] : ["Ctrl", "Alt", "Shift", "Ctrl"]);
}

export function chordSymbols(c: Chord, platform: ShortcutPlatform): string[] {
  return [...modifierSymbols(c, platform), keySymbols[c.key] ?? c.key];
}

export function chordSpokenName(c: Chord, platform: ShortcutPlatform): string {
  const words = modifierWords(c, platform === "mac" ? ["Control", "Option", "Shift", "Command"] : ["Control", "Alt", "Shift", "Control"]);
  return [...words, spokenKeys[c.key] ?? c.key].join(" ");
}

export function ariaKeyShortcut(c: Chord, platform: ShortcutPlatform): string {
  return [...modifierWords(c, ["Control", "Alt", "Shift", platform === "mac" ? "Meta" : "Control"]), c.key].join("+");
}

/** Display keys joined as the platform writes them: "⌥⌘1" on macOS, "Alt+Ctrl+1" elsewhere. */
export function joinShortcutKeys(snapshot: Pick<ShortcutSnapshot, "platform">, keys: readonly string[]): string {
  return keys.join(snapshot.platform === "mac" ? "" : "+");
}

/** The display keys of a command's effective chord, or null when it has none. */
export function shortcutKeys(snapshot: ShortcutSnapshot, id: string): string[] | null {
  const c = snapshot.bindings[id];
  return c ? chordSymbols(c, snapshot.platform) : null;
}

export interface ShortcutTooltip {
  title: string;
  "aria-keyshortcuts"?: string;
}

const digitKey = /^[0-9]$/;

/** A button's title with its keys ("Heading (⌥⌘1–3)"), and the keys for assistive technology. */
export function shortcutTooltip(snapshot: ShortcutSnapshot, label: string, ids: readonly string[]): ShortcutTooltip {
  const chords = ids.map((id) => snapshot.bindings[id] ?? null);
  const bound = chords.filter((c): c is Chord => c !== null);
  if (bound.length === 0) return { title: label };
  const platform = snapshot.platform;
  const aria = bound.map((c) => ariaKeyShortcut(c, platform)).join(" ");
  const first = bound[0];
  const isRange =
    bound.length === chords.length &&
    bound.length >= 2 &&
    bound.every(
      (c, i) =>
        c.mod === first.mod && c.ctrl === first.ctrl && c.alt === first.alt && c.shift === first.shift && digitKey.test(c.key) && Number(c.key) === Number(first.key) + i,
    );
  const keys = isRange
    ? joinShortcutKeys(snapshot, [...modifierSymbols(first, platform), `${first.key}–${bound[bound.length - 1].key}`])
    : bound.map((c) => joinShortcutKeys(snapshot, chordSymbols(c, platform))).join(", ");
  return { title: `${label} (${keys})`, "aria-keyshortcuts": aria };
}
