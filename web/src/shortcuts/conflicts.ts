// What stands against giving a command a chord: blocking conflicts refuse it, warnings inform.
import { chordsEqual, chordValidity, isArrowKey, type Chord, type ShortcutPlatform } from "./chord.ts";
import { fixedShortcuts, isBrowserShortcut, isBuiltInEditingKey, isSystemShortcut } from "./key-sets.ts";
import { getShortcutCommand, type ShortcutScope } from "./registry.ts";

export type ConflictKind = "invalid" | "menuKey" | "fixed" | "reserved" | "browser" | "duplicate" | "shadowed" | "builtIn" | "altGr";

export interface ShortcutConflict {
  severity: "block" | "warn";
  kind: ConflictKind;
  message: string;
  /** The command the chord collides with, where there is one. */
  other?: string;
}

export interface ConflictContext {
  platform: ShortcutPlatform;
  web: boolean;
  /** The page runs on Windows (Ctrl+Alt is AltGr on many of its keyboards). */
  windows: boolean;
  /** Command id → chord, the bindings to compare against. */
  bindings: Readonly<Record<string, Chord | null>> | ReadonlyMap<string, Chord | null>;
}

/** Two scopes whose commands would fight over one key: the menu with anything, or the same scope. */
export function scopesClash(a: ShortcutScope, b: ShortcutScope): boolean {
  return a === "menu" || b === "menu" || a === b;
}

function entries(bindings: ConflictContext["bindings"]): [string, Chord | null][] {
  return bindings instanceof Map ? [...bindings] : Object.entries(bindings);
}

export function analyzeShortcutConflicts(id: string, k: Chord, context: ConflictContext): ShortcutConflict[] {
  const command = getShortcutCommand(id);
  const { platform, web } = context;
  const found: ShortcutConflict[] = [];
  const block = (kind: ConflictKind, message: string, other?: string) => found.push(other ? { severity: "block", kind, message, other } : { severity: "block", kind, message });
  const warn = (kind: ConflictKind, message: string, other?: string) => found.push(other ? { severity: "warn", kind, message, other } : { severity: "warn", kind, message });

  const invalid = chordValidity(k, platform);
  if (invalid) block("invalid", invalid);
  if (command.scope === "menu" && (k.key === "Enter" || isArrowKey(k.key))) block("menuKey", "Menu shortcuts can’t use Return or the arrow keys.");
  let fixed = false;
  for (const entry of fixedShortcuts(platform, web)) {
    if (entry.chords.some((c) => chordsEqual(c, k))) {
      fixed = true;
      block("fixed", `Reserved for ${entry.label}.`);
    }
  }
  if (!fixed && isSystemShortcut(k, platform)) block("reserved", "Your system uses this shortcut.");
  if (web && isBrowserShortcut(k, platform)) block("browser", "Your browser keeps this shortcut for itself.");
  for (const [otherId, chord] of entries(context.bindings)) {
    if (otherId === id || !chordsEqual(chord, k)) continue;
    const other = getShortcutCommand(otherId);
    if (scopesClash(command.scope, other.scope)) {
      block("duplicate", `Already used by “${other.label}”.`, otherId);
    } else if (command.scope === "editor") {
      warn("shadowed", `“${other.label}” uses it outside the editor.`, otherId);
    } else {
      warn("shadowed", `In the editor, this key runs “${other.label}” instead.`, otherId);
    }
  }
  if (isBuiltInEditingKey(k, platform)) {
    warn("builtIn", command.scope === "editor" ? "Replaces one of the editor’s built-in editing keys." : "In the editor, a built-in editing key uses it.");
  }
  if (context.windows && platform === "other" && k.mod && k.alt && k.key.length === 1) {
    warn("altGr", "On many keyboards Ctrl+Alt types characters (AltGr).");
  }
  return [...found.filter((c) => c.severity === "block"), ...found.filter((c) => c.severity === "warn")];
}
