import { describe, expect, it, vi } from "vitest";
import { fuzzyMatch, highlightSegments, scoreFoldedTitle, scorePaletteMatch } from "./palette-match";
import { buildPaletteResults, searchableNotes, type PaletteItem, type PaletteNote } from "./palette-results";
import { localNote } from "../../store/test-fixtures";
import { PaletteNoteSearch, scanNotes } from "./palette-notes";
import { groupSizes, headerCut } from "./palette-cut";
import { foldCase } from "../library/text-match";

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

  it("starts a word after white space as \\s has it, and after / # - (", () => {
    const breaks: number[] = [];
    for (let code = 0; code <= 0xffff; code++) {
      if ((fuzzyMatch(`a${String.fromCharCode(code)}b`, "b")?.score ?? 0) > 1000) breaks.push(code);
    }
    const expected = [...Array(0x10000).keys()].filter((code) => /[\s/#\-(]/.test(String.fromCharCode(code)) && String.fromCharCode(code).toLowerCase() !== "b");
    expect(breaks).toEqual(expected);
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
  const note = (key: string, title: string, body: string, firstTag: string | null = null): PaletteNote => ({ key, title, foldedTitle: title.toLowerCase(), firstTag, folded: () => body.toLowerCase() });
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
  it.each([
    { name: "a note in the Trash", fields: { trashed: true }, found: false },
    { name: "a note waiting to be deleted", fields: { pending: { delete: true } }, found: false },
    { name: "a note with an unsent edit", fields: { pending: { body: true } }, found: true },
    { name: "an archived note", fields: { archived: true }, found: true },
  ] as const)("$name is found: $found, by title or by text", ({ fields, found }) => {
    const store = [localNote({ key: "kept", body: "# Plan one\nthe trip" }), localNote({ key: "other", body: "# Plan two\nthe trip", ...fields })];
    const notes = searchableNotes(store).map((n) => note(n.key, n.body.split("\n")[0]!.slice(2), n.body));
    for (const query of ["plan", "trip"]) expect(ids(query, { commands: [], notes }), query).toEqual(found ? ["open-kept", "open-other"] : ["open-kept"]);
  });
});

describe("the palette's search between keystrokes", () => {
  function seeded(seed: number): () => number {
    let state = seed >>> 0 || 1;
    return () => {
      state ^= state << 13;
      state ^= state >>> 17;
      state ^= state << 5;
      return (state >>> 0) / 4294967296;
    };
  }
  // Few letters, so queries keep matching titles, texts, both and neither; "Σ" lower-cases by
  // context ("ς" at a word's end), so a longer query is not always the shorter one extended.
  const letters = ["a", "b", "c", "A", " ", " ", "Σ", "σ", "ab", "ca", "/", "#"];
  const paletteNote = (key: string, title: string, body: string): PaletteNote => ({ key, title, foldedTitle: foldCase(title), firstTag: null, folded: () => foldCase(body) });
  const textOf = (random: () => number, length: number) => Array.from({ length }, () => letters[Math.floor(random() * letters.length)]!).join("");
  const view = (results: ReturnType<typeof buildPaletteResults>) => results.map(({ item, match }) => [item.id, item.label, item.hint, match]);
  // The notes part as the plain definition gives it: every note scored, a stable sort, the first 6.
  const reference = (notes: readonly PaletteNote[], query: string) => {
    const q = foldCase(query.trim());
    if (q === "") return [];
    return notes
      .map((note) => ({ note, match: scorePaletteMatch(note.title, undefined, q), inText: note.folded().includes(q) }))
      .filter((hit) => hit.match || hit.inText)
      .map(({ note, match }) => ({ note, match: match ?? { score: -1000, ranges: [], strong: false } }))
      .sort((a, b) => b.match.score - a.match.score)
      .slice(0, 6)
      .map(({ note, match }) => [`open-${note.key}`, note.title, match.score === -1000 && match.ranges.length === 0 && !match.strong ? `mentions “${q}”` : undefined, match]);
  };

  // A clock that moves on at every look, so a search answers after a few texts.
  const steppingClock = () => {
    let now = 0;
    return () => (now += 5);
  };
  const notesPart = (shown: ReturnType<typeof view>) => shown.filter(([id]) => String(id).startsWith("open-"));

  it("answers what a scan of every note answers, whatever is typed, deleted or replaced, and before it settles only the first of that (seeded)", () => {
    let unsettled = 0;
    for (let seed = 1; seed <= 30; seed++) {
      const random = seeded(seed);
      // Now and then a title long enough to score about as low as a text-only hit, or lower.
      const title = () => (random() < 0.1 ? textOf(random, 3) + " ".repeat(900 + Math.floor(random() * 200)) : "") + textOf(random, 1 + Math.floor(random() * 6));
      const makeNotes = () => Array.from({ length: 40 + Math.floor(random() * 40) }, (_, i) => paletteNote(String(i), title(), textOf(random, Math.floor(random() * 30))));
      let notes = makeNotes();
      const earlier: PaletteNote[][] = [];
      const clock = steppingClock();
      const search = new PaletteNoteSearch({ clock, sliceMs: 8 });
      let query = "";
      const typed: string[] = [];
      for (let step = 0; step < 40; step++) {
        const roll = random();
        if (roll < 0.6) query += letters[Math.floor(random() * letters.length)]!;
        else if (roll < 0.8) query = query.slice(0, -1);
        else if (roll < 0.9) query = textOf(random, Math.floor(random() * 4));
        else {
          // The store changed while typing: all new, one fewer, some changed and one added, or
          // back as it was earlier (a note out of the trash is the note it was).
          const change = random();
          const fresh = () => paletteNote(String(200 + step), title(), textOf(random, 20));
          earlier.push(notes);
          notes =
            change < 0.25 ? makeNotes()
            : change < 0.5 ? notes.slice(1)
            : change < 0.75 ? [...notes.map((n, i) => (i % 5 === step % 5 ? fresh() : n)), fresh()]
            : earlier[Math.floor(random() * earlier.length)]!;
        }
        // Now and then an idle moment before the key prepares some of the notes.
        if (random() < 0.3) search.prepare(notes, clock() + 20);
        typed.push(query);
        const input = { commands: [], notes, query, compact: false, openNote: () => {} };
        const why = `seed ${seed}, queries ${JSON.stringify(typed)}`;
        const partial: ReturnType<typeof view>[] = [];
        let kept = view(buildPaletteResults({ ...input, findNotes: search.find }));
        // Sometimes the next key comes before the search settles.
        while (!search.settled && random() < 0.9) {
          partial.push(kept);
          kept = view(buildPaletteResults({ ...input, findNotes: search.find }));
        }
        if (!search.settled) continue;
        unsettled += partial.length;
        expect(kept, why).toEqual(view(buildPaletteResults({ ...input, findNotes: scanNotes })));
        expect(kept, why).toEqual(reference(notes, query));
        for (const shown of partial) expect(notesPart(kept).slice(0, notesPart(shown).length), why).toEqual(notesPart(shown));
      }
    }
    // The slices were exercised, not only whole searches.
    expect(unsettled).toBeGreaterThan(100);
  });

  it("prepares every note's folded text in idle moments, each carrying on where the last stopped", () => {
    const folds = new Map<string, number>();
    const notes = Array.from({ length: 100 }, (_, i) => ({ ...paletteNote(String(i), "x", ""), folded: () => (folds.set(String(i), (folds.get(String(i)) ?? 0) + 1), "") }));
    const clock = steppingClock();
    const search = new PaletteNoteSearch({ clock, sliceMs: 8 });
    let moments = 1;
    while (!search.prepare(notes, clock() + 20)) moments++;
    expect(moments).toBeGreaterThan(2);
    expect(folds.size === 100 && [...folds.values()].every((n) => n === 1)).toBe(true);
    // Other notes (the store changed) are prepared from their start.
    expect(search.prepare(notes.slice(50), Number.POSITIVE_INFINITY)).toBe(true);
    expect(folds.get("50")).toBe(2);
  });

  it("ranks a title scoring exactly as a text-only hit among those by place, and one scoring less after them all", () => {
    // "bc" as a subsequence: b at a word start 30, c 10, two ranges −30, minus the length.
    const scoring = (score: number, key: string) => paletteNote(key, `b${"a".repeat(10 - score - 2)}c`, "");
    const inText = (key: string) => paletteNote(key, "x", "abc");
    const notes = [scoring(-1001, "below"), inText("t1"), scoring(-1000, "tie"), inText("t2"), inText("t3"), paletteNote("none", "x", "b c"), inText("t4"), inText("t5"), inText("t6")];
    const expected = ["t1", "tie", "t2", "t3", "t4", "t5"];
    const search = new PaletteNoteSearch({ clock: steppingClock(), sliceMs: 8 });
    for (const [finder, name] of [
      [scanNotes, "scan"],
      [search.find, "search"],
    ] as const) {
      expect(finder(notes, "bc", 6).map((hit) => hit.note.key), name).toEqual(expected);
      expect(finder(notes, "bc", 9).map((hit) => hit.note.key), name).toEqual([...expected, "t6", "below"]);
    }
    expect(scoreFoldedTitle(notes[2]!.title, notes[2]!.foldedTitle, "bc")).toBe(-1000);
  });
});

describe("the list's cut", () => {
  // Headers 30 px, rows 40 px, 6 px of padding above the first header.
  const shape = { paddingTop: 6, scrollTop: 0, headerHeight: 30, rowHeight: 40 };
  it.each([
    // 8 actions end at 6 + 30 + 320 = 356; the Settings header's first row ends at 426.
    { name: "a header whose first row the edge cuts ends the list", height: 396, groups: [8, 3], expected: 356 },
    { name: "the first row fully shown: no cut", height: 426, groups: [8, 3], expected: null },
    { name: "the header itself below the edge: no cut", height: 356, groups: [8, 3], expected: null },
    { name: "the header cut through ends the list at its top", height: 370, groups: [8, 3], expected: 356 },
    { name: "a later header is found past whole groups", height: 400, groups: [2, 6, 4], expected: 386 },
    { name: "a list that does not overflow", height: 800, groups: [6, 2, 4], expected: null },
    { name: "the first header and its row do not fit: no empty list", height: 50, groups: [1, 2], expected: null },
    { name: "scrolled: the header's place on screen counts", height: 350, groups: [8, 3], scrollTop: 20, expected: 336 },
  ])("$name", ({ height, groups, scrollTop, expected }) => {
    expect(headerCut({ ...shape, scrollTop: scrollTop ?? 0, height, groups })).toBe(expected);
  });

  it("counts the rows of each group as the list shows them", () => {
    expect(groupSizes([])).toEqual([]);
    expect(groupSizes(["Actions", "Actions", "Notes", "Settings", "Settings"])).toEqual([2, 1, 2]);
  });
});
