// What the shortcuts list searches and the notes under each row, as pure functions of the snapshot.
import { chordsEqual, type Chord, type ShortcutPlatform } from "../shortcuts/chord.ts";
import { chordSpokenName, chordSymbols, joinShortcutKeys } from "../shortcuts/display.ts";
import { isBrowserShortcut, type FixedShortcut } from "../shortcuts/key-sets.ts";
import { defaultChord, getShortcutCommand, shortcutRegistry, type ShortcutCommand } from "../shortcuts/registry.ts";
import type { ShortcutSnapshot } from "../shortcuts/snapshot.ts";

/** Words a person may type for a modifier, added after its spoken name. */
const synonyms: Record<ShortcutPlatform, Readonly<Record<string, string>>> = {
  mac: { Command: "cmd ⌘ meta", Option: "opt alt ⌥", Control: "ctrl ⌃", Shift: "⇧" },
  other: { Control: "ctrl", Alt: "option", Shift: "" },
};

export const builtInGroup = "Built in";

function chordWords(c: Chord, platform: ShortcutPlatform): string[] {
  const words: string[] = [];
  for (const word of chordSpokenName(c, platform).split(" ")) {
    words.push(word);
    const extra = synonyms[platform][word];
    if (extra) words.push(extra);
  }
  return [...words, ...chordSymbols(c, platform)];
}

/** The text a row is searched by: label, group, and each chord spoken, with synonyms, and shown. */
export function shortcutSearchText(label: string, group: string, chords: readonly Chord[], platform: ShortcutPlatform, keys: readonly string[] = []): string {
  return [label, group, ...chords.flatMap((c) => chordWords(c, platform)), ...keys].join(" ").toLowerCase();
}

const splitWords = (text: string) => text.split(/[\s+]+/u).filter((w) => w !== "");

/** Every word of the query begins some word of the text; an empty query matches all. */
export function matchesShortcutQuery(text: string, query: string): boolean {
  const words = splitWords(text.toLowerCase());
  return splitWords(query.toLowerCase()).every((q) => words.some((w) => w.startsWith(q)));
}

export function commandSearchText(snapshot: ShortcutSnapshot, command: ShortcutCommand): string {
  const c = snapshot.bindings[command.id];
  return shortcutSearchText(command.label, command.group, c ? [c] : [], snapshot.platform);
}

export function fixedSearchText(platform: ShortcutPlatform, entry: FixedShortcut): string {
  return shortcutSearchText(entry.label, builtInGroup, entry.chords, platform, entry.keys ?? []);
}

export interface RowNote {
  readonly text: string;
  readonly warn: boolean;
}

/** The notes a command's row shows, computed from the snapshot, then the last change's warning. */
export function shortcutRowNotes(snapshot: ShortcutSnapshot, id: string, lastWarning: string | null = null): RowNote[] {
  const command = getShortcutCommand(id);
  const notes: RowNote[] = [];
  const taker = snapshot.displaced[id];
  if (taker !== undefined) notes.push({ text: `No shortcut: “${getShortcutCommand(taker).label}” has its key.`, warn: false });
  const own = snapshot.bindings[id] ?? null;
  if (own) {
    for (const other of shortcutRegistry) {
      if (other.id === id || !chordsEqual(snapshot.bindings[other.id], own)) continue;
      if (command.scope === "editor" && other.scope !== "editor") notes.push({ text: `Outside the editor, this key runs “${other.label}”.`, warn: false });
      else if (command.scope !== "editor" && other.scope === "editor") notes.push({ text: `In the editor, this key runs “${other.label}” instead.`, warn: false });
    }
  }
  if (snapshot.web) {
    const desktop = defaultChord(command, snapshot.platform, false);
    if (desktop && isBrowserShortcut(desktop, snapshot.platform)) {
      notes.push({ text: `${joinShortcutKeys(snapshot, chordSymbols(desktop, snapshot.platform))} is taken by your browser`, warn: true });
    }
  }
  if (lastWarning) notes.push({ text: lastWarning, warn: true });
  return notes;
}
