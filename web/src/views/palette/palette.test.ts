import { describe, expect, it, vi } from "vitest";
import { fuzzyMatch, highlightSegments, scorePaletteMatch } from "./palette-match";
import { buildPaletteResults, type PaletteItem, type PaletteNote } from "./palette-results";

const appearanceKeywords = ["appearance", "themes", "dark mode", "light mode", "typeface", "fonts", "colors", "colours"];

describe("palette matching", () => {
  it.each([
    ["Use dark appearance", undefined, "dark", { score: 1477, ranges: [[4, 8]], strong: true }],
    ["Appearance…", appearanceKeywords, "dark", { score: 1339, ranges: [], strong: true }],
    ["Appearance…", appearanceKeywords, "themes", { score: 1439, ranges: [], strong: true }],
    ["New note", undefined, "nw", { score: 2, ranges: [[0, 1], [2, 3]], strong: false }],
    // Two characters reach labels only: no keyword, no strong match.
    ["Appearance…", appearanceKeywords, "da", null],
    ["Sync now", undefined, "sy", { score: 1000 + 500 - 8, ranges: [[0, 2]], strong: false }],
    // A substring inside a word is not strong; a keyword that also matches makes it so.
    ["Typewriter mode", undefined, "writer", { score: 1000 - 4 - 15, ranges: [[4, 10]], strong: false }],
    ["Sharing…", ["share", "invite"], "  SHAR ", { score: 1000 + 500 - 8, ranges: [[0, 4]], strong: true }],
    ["Go to Trash", undefined, "xyz", null],
  ] as const)("%s with %j for %j", (label, keywords, query, expected) => {
    expect(scorePaletteMatch(label, keywords, query)).toEqual(expected);
  });

  it("matches subsequences in order, skipping spaces in the query, and gives an empty query 0", () => {
    expect(fuzzyMatch("Go to Archive", "g arc")).toEqual({ score: 30 + 30 + 10 + 10 - 30 - 13, ranges: [[0, 1], [6, 9]] });
    expect(fuzzyMatch("Go to Archive", "cra")).toBeNull();
    expect(fuzzyMatch("anything", "  ")).toEqual({ score: 0, ranges: [] });
  });

  it.each([
    ["Use dark", [[4, 8]], [{ text: "Use ", hit: false }, { text: "dark", hit: true }]],
    ["New note", [[0, 1], [2, 3]], [{ text: "N", hit: true }, { text: "e", hit: false }, { text: "w", hit: true }, { text: " note", hit: false }]],
    ["abc", [], [{ text: "abc", hit: false }]],
  ] as const)("highlightSegments(%j, %j)", (text, ranges, pieces) => {
    expect(highlightSegments(text, ranges)).toEqual(pieces);
  });
});

describe("palette results", () => {
  const item = (id: string, group: PaletteItem["group"], label: string, keywords?: string[]): PaletteItem => ({ id, group, label, icon: "note", keywords, run: () => {} });
  const actions = [
    item("new", "Actions", "New note"),
    item("search", "Actions", "Search notes"),
    item("find", "Actions", "Find in note"),
    item("sidebar", "Actions", "Hide sidebar"),
    item("list", "Actions", "Hide note list"),
    item("sync", "Actions", "Sync now"),
    item("go-todo", "Actions", "Go to Todo"),
    item("go-archive", "Actions", "Go to Archive"),
    item("go-trash", "Actions", "Go to Trash"),
  ];
  const settings = [
    item("appearance-light", "Settings", "Use light appearance"),
    item("appearance-dark", "Settings", "Use dark appearance"),
    item("appearance-auto", "Settings", "Match system appearance"),
    item("settings-appearance", "Settings", "Appearance…", appearanceKeywords),
    item("sign-out", "Settings", "Sign out"),
  ];
  const commands = [...actions, ...settings];
  const note = (key: string, title: string, body: string, firstTag: string | null = null): PaletteNote => ({ key, title, firstTag, folded: () => body.toLowerCase() });
  const ids = (query: string, extra: Partial<Parameters<typeof buildPaletteResults>[0]> = {}) =>
    buildPaletteResults({ commands, notes: [], query, compact: false, openNote: () => {}, ...extra }).map((r) => r.item.id);

  it("lists the first 8 actions and 3 settings for an empty field, no notes", () => {
    expect(ids("", { notes: [note("1", "Plan", "plan")] })).toEqual([...actions.slice(0, 8), ...settings.slice(0, 3)].map((i) => i.id));
  });

  it("drops the sidebar and list commands in the compact layout", () => {
    expect(ids("", { compact: true })).toEqual([...actions.filter((a) => a.id !== "sidebar" && a.id !== "list"), ...settings.slice(0, 3)].map((i) => i.id));
    expect(ids("hide", { compact: true })).toEqual([]);
  });

  it("ranks by score and orders groups by their best item", () => {
    expect(ids("dark")).toEqual(["appearance-dark", "settings-appearance"]);
    const notes = [note("1", "Dark roast notes", "beans"), note("2", "Shopping", "buy dark chocolate")];
    // "Dark roast notes" scores 1000 + 500 - 16, above the best setting's 1477.
    expect(ids("dark", { notes })).toEqual(["open-1", "open-2", "appearance-dark", "settings-appearance"]);
    expect(ids("dark", { notes: [note("2", "Shopping", "buy dark chocolate")] })).toEqual(["appearance-dark", "settings-appearance", "open-2"]);
    expect(ids("go", { notes: [note("3", "Go", "")] })[0]).toBe("open-3");
  });

  it("keeps strong matches beyond a group's limit, cuts weak ones", () => {
    const many = Array.from({ length: 8 }, (_, i) => item(`note-${i}`, "Actions", `Note action ${i}`));
    expect(ids("note", { commands: many })).toHaveLength(8);
    expect(ids("nte", { commands: many })).toHaveLength(6);
    const notes = Array.from({ length: 9 }, (_, i) => note(String(i), `Plan ${i}`, ""));
    expect(ids("plan", { notes })).toHaveLength(6);
  });

  it("a text-only hit says where and opens with find set to the query as typed", () => {
    const openNote = vi.fn();
    const results = buildPaletteResults({ commands: [], notes: [note("1", "Groceries", "eggs and Oat Milk", "home"), note("2", "Oat milk ratio", "", "home")], query: " Oat Milk", compact: false, openNote });
    expect(results.map((r) => [r.item.label, r.item.hint])).toEqual([
      ["Oat milk ratio", "#home"],
      ["Groceries", "mentions “oat milk”"],
    ]);
    results[1]!.item.run();
    results[0]!.item.run();
    expect(openNote.mock.calls).toEqual([["1", " Oat Milk"], ["2", null]]);
  });
});
