// The stored overrides and the effective bindings built from them, as pure functions.
import { z } from "../api/zod.ts";
import { chordsEqual, chordToCodeMirrorKey, chordToString, parseChord, type Chord, type ShortcutPlatform } from "./chord.ts";
import { analyzeShortcutConflicts, scopesClash } from "./conflicts.ts";
import { defaultChord, isShortcutCommand, shortcutRegistry, getShortcutCommand } from "./registry.ts";

export const shortcutStorageKey = "orvu.shortcuts";
export const shortcutRecordVersion = 1;

export interface ShortcutSnapshot {
  readonly platform: ShortcutPlatform;
  readonly web: boolean;
  /** Every registry command → its effective chord or null. */
  readonly bindings: Readonly<Record<string, Chord | null>>;
  /** The ids the user has overridden. */
  readonly custom: ReadonlySet<string>;
  /** Id → the command that took this command's default chord. */
  readonly displaced: Readonly<Record<string, string>>;
  /** Editor command id → CodeMirror key or null: the override record of the editor keymap. */
  readonly editor: Readonly<Record<string, string | null>>;
  /** The stored record came from a newer build; the next save replaces it. */
  readonly readOnly: boolean;
}

export interface ShortcutOverrides {
  /** Registry id → chord, or null for "no shortcut", in stored order. */
  overrides: Map<string, Chord | null>;
  /** Entries for ids this build does not know, written back unchanged. */
  unknown: Map<string, string | null>;
  readOnly: boolean;
}

const recordSchema = z.object({
  version: z.int().min(1),
  platform: z.enum(["mac", "other"]),
  bindings: z.record(z.string().max(64), z.unknown()),
});

const empty = (readOnly = false): ShortcutOverrides => ({ overrides: new Map(), unknown: new Map(), readOnly });

/** Reads the stored record; anything invalid counts as no overrides, entry by entry. */
export function parseShortcutOverrides(text: string | null, options: { platform: ShortcutPlatform; web: boolean }): ShortcutOverrides {
  if (text === null) return empty();
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    return empty();
  }
  const record = recordSchema.safeParse(json);
  if (!record.success) return empty();
  if (record.data.version > shortcutRecordVersion) return empty(true);
  if (record.data.platform !== options.platform) return empty();
  const result = empty();
  for (const [id, value] of Object.entries(record.data.bindings)) {
    if (!isShortcutCommand(id)) {
      if (value === null || (typeof value === "string" && value.length <= 64)) result.unknown.set(id, value);
      continue;
    }
    if (value === null) {
      result.overrides.set(id, null);
      continue;
    }
    const parsed = typeof value === "string" ? parseChord(value) : null;
    if (!parsed) continue;
    const conflicts = analyzeShortcutConflicts(id, parsed, { platform: options.platform, web: options.web, windows: false, bindings: result.overrides });
    if (conflicts.some((c) => c.severity === "block")) continue;
    result.overrides.set(id, parsed);
  }
  return result;
}

/** The record to store, or null when there is nothing to keep. */
export function serializeShortcutOverrides(platform: ShortcutPlatform, overrides: ShortcutOverrides): string | null {
  const bindings: Record<string, string | null> = {};
  for (const [id, value] of overrides.unknown) bindings[id] = value;
  for (const [id, value] of overrides.overrides) bindings[id] = value ? chordToString(value) : null;
  if (Object.keys(bindings).length === 0) return null;
  return JSON.stringify({ version: shortcutRecordVersion, platform, bindings });
}

export interface BuiltSnapshot {
  snapshot: ShortcutSnapshot;
  /** Chord text → the app or menu command it runs (a later registry entry wins a tie). */
  commandByChord: ReadonlyMap<string, string>;
}

export function buildShortcutSnapshot(platform: ShortcutPlatform, web: boolean, overrides: ShortcutOverrides): BuiltSnapshot {
  const bindings: Record<string, Chord | null> = {};
  const displaced: Record<string, string> = {};
  const editor: Record<string, string | null> = {};
  const commandByChord = new Map<string, string>();
  for (const command of shortcutRegistry) {
    let effective: Chord | null;
    if (overrides.overrides.has(command.id)) {
      effective = overrides.overrides.get(command.id) ?? null;
    } else {
      effective = defaultChord(command, platform, web);
      for (const [otherId, chord] of overrides.overrides) {
        if (otherId === command.id || !chordsEqual(chord, effective)) continue;
        if (!scopesClash(command.scope, getShortcutCommand(otherId).scope)) continue;
        displaced[command.id] = otherId;
        effective = null;
        break;
      }
    }
    bindings[command.id] = effective;
    if (command.scope === "editor") editor[command.editorCommand!] = effective ? chordToCodeMirrorKey(effective, platform) : null;
    else if (effective) commandByChord.set(chordToString(effective), command.id);
  }
  const snapshot: ShortcutSnapshot = Object.freeze({
    platform,
    web,
    bindings: Object.freeze(bindings),
    custom: new Set(overrides.overrides.keys()),
    displaced: Object.freeze(displaced),
    editor: Object.freeze(editor),
    readOnly: overrides.readOnly,
  });
  return { snapshot, commandByChord };
}
