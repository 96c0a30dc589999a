import { describe, expect, it } from "vitest";
import { fixedShortcuts } from "../shortcuts/key-sets.ts";
import { shortcutRegistry } from "../shortcuts/registry.ts";
import { buildShortcutSnapshot, parseShortcutOverrides } from "../shortcuts/snapshot.ts";
import type { ShortcutPlatform } from "../shortcuts/chord.ts";
import { commandSearchText, fixedSearchText, matchesShortcutQuery, shortcutRowNotes } from "./shortcut-rows.ts";

function snapshotOf(platform: ShortcutPlatform, bindings: Record<string, string | null> = {}, web = false) {
  const text = JSON.stringify({ version: 1, platform, bindings });
  return buildShortcutSnapshot(platform, web, parseShortcutOverrides(text, { platform, web })).snapshot;
}

/** The labels a query lists, command rows first, then the built-in keys. */
function search(platform: ShortcutPlatform, query: string, web = false): { commands: string[]; fixed: string[] } {
  const snapshot = snapshotOf(platform, {}, web);
  return {
    commands: shortcutRegistry.filter((c) => matchesShortcutQuery(commandSearchText(snapshot, c), query)).map((c) => c.label),
    fixed: fixedShortcuts(platform, web)
      .filter((f) => matchesShortcutQuery(fixedSearchText(platform, f), query))
      .map((f) => f.label),
  };
}

describe("shortcut search", () => {
  it.each([
    { name: "cmd k on macOS: Command with K", platform: "mac", query: "cmd k", commands: ["Command palette", "Link", "Note link"], fixed: [] },
    { name: "the ⌘ symbol and meta are Command too", platform: "mac", query: "meta+shift k", commands: ["Note link"], fixed: [] },
    { name: "opt is Option on macOS", platform: "mac", query: "opt cmd y", commands: ["Version history"], fixed: [] },
    { name: "cmd means nothing elsewhere", platform: "other", query: "cmd k", commands: [], fixed: [] },
    { name: "ctrl k elsewhere", platform: "other", query: "ctrl k", commands: ["Command palette", "Link", "Note link"], fixed: [] },
    { name: "option is Alt elsewhere", platform: "other", query: "option ctrl y", commands: ["Version history"], fixed: [] },
    { name: "built lists only the fixed keys", platform: "other", query: "built", commands: [], fixed: fixedShortcuts("other", false).map((f) => f.label) },
    { name: "a group name", platform: "other", query: "lines and fold", commands: ["Move line up", "Move line down", "Fold section", "Unfold section", "Fold all sections", "Unfold all sections"], fixed: [] },
    { name: "words are prefixes, in any case", platform: "other", query: "HIST", commands: ["Version history"], fixed: [] },
    { name: "a fixed key by its chord, beside a label that begins with the letter", platform: "mac", query: "cmd q", commands: ["Quote"], fixed: ["Quit Orvu"] },
    { name: "nothing", platform: "other", query: "zebra", commands: [], fixed: [] },
  ] as const)("$name", ({ platform, query, commands, fixed }) => {
    expect(search(platform, query)).toEqual({ commands, fixed });
  });

  it("an empty query matches every row", () => {
    const all = search("other", "  ");
    expect(all.commands).toHaveLength(shortcutRegistry.length);
    expect(all.fixed).toHaveLength(fixedShortcuts("other", false).length);
  });
});

describe("row notes", () => {
  it.each([
    { name: "no notes on the defaults", platform: "other", bindings: {}, id: "pin", web: false, notes: [] },
    { name: "an app command on an editor key", platform: "other", bindings: { pin: "Mod-B" }, id: "pin", web: false, notes: [{ text: "In the editor, this key runs “Bold” instead.", warn: false }] },
    { name: "the editor command it shadows", platform: "other", bindings: { pin: "Mod-B" }, id: "editor.bold", web: false, notes: [{ text: "Outside the editor, this key runs “Pin or unpin”.", warn: false }] },
    { name: "a default taken by another command", platform: "other", bindings: { pin: "Mod-Alt-F" }, id: "findInNote", web: false, notes: [{ text: "No shortcut: “Pin or unpin” has its key.", warn: false }] },
    { name: "a browser key in web mode", platform: "other", bindings: {}, id: "newNote", web: true, notes: [{ text: "Ctrl+N is taken by your browser", warn: true }] },
    { name: "a browser key in web mode on macOS", platform: "mac", bindings: {}, id: "newNote", web: true, notes: [{ text: "⌘N is taken by your browser", warn: true }] },
    { name: "the desktop app has no browser", platform: "other", bindings: {}, id: "newNote", web: false, notes: [] },
  ] as const)("$name", ({ platform, bindings, id, web, notes }) => {
    expect(shortcutRowNotes(snapshotOf(platform, bindings as Record<string, string>, web), id)).toEqual(notes);
  });

  it("the last change's warning comes last", () => {
    const snapshot = snapshotOf("other", { pin: "Mod-B" });
    expect(shortcutRowNotes(snapshot, "pin", "On many keyboards Ctrl+Alt types characters (AltGr).").map((n) => n.warn)).toEqual([false, true]);
  });
});
