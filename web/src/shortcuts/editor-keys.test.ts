import { defaultKeymap, redo, undo } from "@codemirror/commands";
import type { KeyBinding } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { historyKeyEntries } from "../editor/editor-commands.ts";
import { chordToString, parseKeyName, type ShortcutPlatform } from "./chord.ts";
import { builtInChordTexts, historyChordTexts } from "./editor-keys.ts";

// The chords CodeMirror gives a binding on a platform, as it picks the binding's key.
function chordsOf(bindings: readonly KeyBinding[], platform: ShortcutPlatform, withShift: boolean): string[] {
  const out: string[] = [];
  for (const binding of bindings) {
    const name = platform === "mac" ? (binding.mac ?? binding.key) : (binding.linux ?? binding.win ?? binding.key);
    const parsed = name ? parseKeyName(name, platform) : null;
    if (!parsed) continue;
    out.push(chordToString(parsed));
    if (withShift && binding.shift) out.push(chordToString({ ...parsed, shift: true }));
  }
  return [...new Set(out)];
}

describe("the editor's keys written out for the shortcut store", () => {
  it.each(["mac", "other"] as const)("are CodeMirror's on %s", (platform) => {
    expect(builtInChordTexts[platform]).toEqual(chordsOf(defaultKeymap, platform, true));
    const history = (run: typeof undo) => chordsOf(historyKeyEntries.filter((b) => b.run === run), platform, false);
    expect(historyChordTexts[platform]).toEqual({ undo: history(undo), redo: history(redo) });
  });
});
