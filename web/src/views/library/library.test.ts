// The list's pure functions on one fixture of notes, in a pinned time zone and locale.
process.env.TZ = "Europe/Berlin";

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { localNote } from "../../store/test-fixtures.ts";
import type { LocalNote } from "../../store";
import {
  NoteSummaries,
  buildTagTree,
  excerptAround,
  filterNotes,
  highlightMatches,
  isUnread,
  libraryCounts,
  libraryFilter,
  libraryLabel,
  middleEllipsis,
  rowText,
  relativeDate,
  sameLibrary,
  syncAgeText,
  defaultSearch,
  type Library,
  type SearchState,
} from "./index.ts";

const now = Date.parse("2026-03-20T12:00:00.000Z");
const daysAgo = (n: number, extraMs = 0) => new Date(now - n * 86_400_000 - extraMs).toISOString();

const note = (key: string, body: string, fields: Partial<LocalNote> = {}) =>
  localNote({ key, body, baseBody: body, updatedAt: daysAgo(1), createdAt: daysAgo(40), ...fields });

const fixture: LocalNote[] = [
  note("plain", "# Plain\nnothing here", { updatedAt: daysAgo(2) }),
  note("deleting", "# Deleting\nword", { pending: { delete: true } }),
  note("trashed", "# Trashed\nword", { trashed: true, pinned: true }),
  note("archived", "# Archived\n#A/b word", { archived: true }),
  note("inbox", "# Shared archived\n- [ ] open", {
    archived: true,
    sharedWithMe: true,
    ownerIsYou: false,
    role: "editor",
    openedAt: null,
  }),
  note("todos", "# Todos\n- [ ] one\n- [x] two\nword word word", { pinned: true, updatedAt: daysAgo(7) }),
  note("done", "# Done\n- [x] all done\n#a/B", { updatedAt: daysAgo(31) }),
  note("tagged", "# Tagged\n#A/b #A/b", { updatedAt: daysAgo(31, 1) }),
];

const summaries = new NoteSummaries();
const summaryOf = (n: LocalNote) => summaries.summary(n);
const keys = (library: Library, search: Partial<SearchState> = {}, sort = "modified") =>
  filterNotes(fixture, library, { ...defaultSearch, ...search }, sort, now, new Map(), summaries).map((item) => item.note.key);

describe("libraries and counts", () => {
  it.each([
    { library: { kind: "notes" } as Library, expected: ["todos", "plain", "done", "tagged"] },
    { library: { kind: "todo" } as Library, expected: ["todos"] },
    { library: { kind: "inbox" } as Library, expected: ["inbox"] },
    { library: { kind: "archive" } as Library, expected: ["archived", "inbox"] },
    { library: { kind: "trash" } as Library, expected: ["trashed"] },
    { library: { kind: "tag", tag: "a" } as Library, expected: ["done", "tagged"] },
    { library: { kind: "tag", tag: "A/B" } as Library, expected: ["done", "tagged"] },
  ])("$library.kind $library.tag", ({ library, expected }) => {
    expect(keys(library)).toEqual(expected);
    for (const n of fixture) expect(libraryFilter(n, summaryOf(n), library)).toBe(expected.includes(n.key));
  });

  it("counts skip deletions, put trashed and archived notes in their own library, and count unread shares", () => {
    expect(libraryCounts(fixture, summaryOf)).toEqual({ notes: 4, todo: 1, inboxUnread: 1, archive: 2, trash: 1 });
  });

  it.each([
    { name: "include archived in Notes", library: { kind: "notes" } as Library, expected: ["todos", "archived", "inbox", "plain", "done", "tagged"] },
    { name: "include archived in a tag", library: { kind: "tag", tag: "a" } as Library, expected: ["archived", "done", "tagged"] },
    { name: "include archived in Todo", library: { kind: "todo" } as Library, expected: ["todos", "inbox"] },
    { name: "no change in Archive", library: { kind: "archive" } as Library, expected: ["archived", "inbox"] },
    { name: "no archived note from the Trash", library: { kind: "trash" } as Library, expected: ["trashed"] },
  ])("$name", ({ library, expected }) => {
    expect(keys(library, { includeArchived: true })).toEqual(expected);
  });

  it.each([
    { name: "has todos", search: { hasTodos: true }, expected: ["todos", "done"] },
    { name: "shared", search: { shared: true, includeArchived: true }, expected: ["inbox"] },
    { name: "past week keeps exactly 7 days", search: { range: "week" as const }, expected: ["todos", "plain"] },
    { name: "past month keeps exactly 31 days", search: { range: "month" as const }, expected: ["todos", "plain", "done"] },
  ])("$name", ({ search, expected }) => {
    expect(keys({ kind: "notes" }, search)).toEqual(expected);
  });

  it("a note shared by its count in the share cache", () => {
    const items = filterNotes(fixture, { kind: "notes" }, { ...defaultSearch, shared: true }, "modified", now, new Map([["plain", 2]]), summaries);
    expect(items.map((item) => item.note.key)).toEqual(["plain"]);
  });

  it("libraries compare tags by key; labels", () => {
    expect(sameLibrary({ kind: "tag", tag: "A/b" }, { kind: "tag", tag: "a/B " })).toBe(true);
    expect(sameLibrary({ kind: "tag", tag: "a" }, { kind: "notes" })).toBe(false);
    expect([libraryLabel({ kind: "inbox" }), libraryLabel({ kind: "tag", tag: "projects/acme" })]).toEqual(["Inbox", "acme"]);
  });
});

describe("search", () => {
  const search = (query: string, bodies: string[]) =>
    filterNotes(
      bodies.map((body, i) => note(`n${i}`, body)),
      { kind: "notes" },
      { ...defaultSearch, query },
      "modified",
      now,
      new Map(),
      new NoteSummaries(),
    ).map((item) => [item.note.key, item.matches]);

  it.each([
    { name: "2 notes, 4 matches", query: " word ", bodies: ["word Word WORD", "a word", "none"], expected: [["n0", 3], ["n1", 1]] },
    { name: "a parenthesis is plain text", query: "(", bodies: ["f(x) (y)", "none"], expected: [["n0", 2]] },
    { name: "a plus is plain text", query: "a+", bodies: ["a+b", "aab"], expected: [["n0", 1]] },
    { name: "a backslash is plain text", query: "\\", bodies: ["a\\b", "ab"], expected: [["n0", 1]] },
    { name: "non-overlapping", query: "aa", bodies: ["aaaa"], expected: [["n0", 2]] },
    { name: "İ before a match keeps later positions", query: "ix", bodies: ["İ ix IX"], expected: [["n0", 2]] },
  ])("$name", ({ query, bodies, expected }) => {
    expect(search(query, bodies)).toEqual(expected);
  });

  it.each([
    { name: "blank query", text: "abc", query: "  ", expected: [{ text: "abc", match: false }] },
    {
      name: "after an İ",
      text: "İstanbul ist",
      query: "ist",
      expected: [
        { text: "İstanbul ", match: false },
        { text: "ist", match: true },
      ],
    },
    { name: "regexp characters", text: "a.b.", query: ".", expected: [{ text: "a", match: false }, { text: ".", match: true }, { text: "b", match: false }, { text: ".", match: true }] },
  ])("highlightMatches: $name", ({ text, query, expected }) => {
    expect(highlightMatches(text, query)).toEqual(expected);
  });
});

describe("sorts", () => {
  const sortKeys = (notes: LocalNote[], sort: string, library: Library = { kind: "notes" }) =>
    filterNotes(notes, library, defaultSearch, sort, now, new Map(), new NoteSummaries()).map((item) => item.note.key);

  it("title ignores case and accents, and keeps ties in store order", () => {
    const notes = [note("b", "# Éclair"), note("a", "# apple"), note("c", "# eclair"), note("u", "")];
    expect(sortKeys(notes, "title")).toEqual(["a", "b", "c", "u"]);
  });

  it("dates compare as instants across precisions, newest first, ties stable", () => {
    const notes = [
      note("whole", "w", { updatedAt: "2026-03-19T10:00:05Z", createdAt: "2026-01-01T00:00:00Z" }),
      note("milli", "m", { updatedAt: "2026-03-19T10:00:05.300Z", createdAt: "2026-01-01T00:00:00.000Z" }),
      note("tie", "t", { updatedAt: "2026-03-19T10:00:05.000Z", createdAt: "2026-02-01T00:00:00Z" }),
    ];
    expect(sortKeys(notes, "modified")).toEqual(["milli", "whole", "tie"]);
    expect(sortKeys(notes, "created")).toEqual(["tie", "whole", "milli"]);
  });

  it("pins lift everywhere but the Trash", () => {
    const notes = [note("old", "o", { pinned: true, trashed: true, updatedAt: daysAgo(3) }), note("new", "n", { trashed: true })];
    expect(sortKeys(notes, "modified", { kind: "trash" })).toEqual(["new", "old"]);
    expect(sortKeys(notes.map((n) => ({ ...n, trashed: false })), "modified")).toEqual(["old", "new"]);
  });
});

describe("isUnread compares instants", () => {
  it.each([
    { name: "never opened", openedAt: null, updatedAt: "2026-03-19T10:00:05Z", expected: true },
    { name: "opened within the second of its update", openedAt: "2026-03-19T10:00:05.300Z", updatedAt: "2026-03-19T10:00:05Z", expected: false },
    { name: "whole second after a fraction", openedAt: "2026-03-19T10:00:05Z", updatedAt: "2026-03-19T10:00:05.300Z", expected: true },
  ])("$name", ({ openedAt, updatedAt, expected }) => {
    expect(isUnread(localNote({ sharedWithMe: true, openedAt, updatedAt }))).toBe(expected);
  });
});

describe("tag tree", () => {
  it("one top node spelled as in the first note, counted once per note", () => {
    const tree = buildTagTree(fixture, "name", summaryOf);
    expect(tree).toEqual([
      { path: "a", name: "a", count: 0, total: 2, children: [{ path: "a/B", name: "B", count: 2, total: 2, children: [] }] },
    ]);
  });

  it("sorts by count with ties by name", () => {
    const notes = [note("1", "#zeta #beta"), note("2", "#zeta #Alpha"), note("3", "#alpha/x")];
    expect(buildTagTree(notes, "count", (n) => summaries.summary(n)).map((node) => [node.name, node.count, node.total])).toEqual([
      ["Alpha", 1, 2],
      ["zeta", 2, 2],
      ["beta", 1, 1],
    ]);
    expect(buildTagTree(notes, "name", (n) => summaries.summary(n)).map((node) => node.name)).toEqual(["Alpha", "beta", "zeta"]);
  });
});

describe("dates and cuts", () => {
  const today = new Date(2026, 2, 20, 15, 0).getTime();
  it.each([
    { name: "earlier today", at: new Date(2026, 2, 20, 9, 5), expected: "09:05" },
    { name: "yesterday evening", at: new Date(2026, 2, 19, 22, 0), expected: "Yesterday" },
    { name: "6 days ago", at: new Date(2026, 2, 14, 8, 0), expected: "Saturday" },
    { name: "7 days ago", at: new Date(2026, 2, 13, 23, 59), expected: "13 Mar" },
    { name: "an earlier year", at: new Date(2025, 11, 31, 12, 0), expected: "31 Dec 2025" },
    { name: "tomorrow", at: new Date(2026, 2, 21, 0, 0), expected: "21 Mar" },
    { name: "next year", at: new Date(2027, 0, 2), expected: "2 Jan 2027" },
  ])("relativeDate: $name", ({ at, expected }) => {
    expect(relativeDate(at.toISOString(), today, "en-GB")).toBe(expected);
  });

  it("relativeDate of one time follows the day it is asked on, and the locale", () => {
    const at = new Date(2026, 2, 20, 9, 5).toISOString();
    expect([
      relativeDate(at, today, "en-GB"),
      relativeDate(at, today + 86_400_000, "en-GB"),
      relativeDate(at, today + 3 * 86_400_000, "en-GB"),
      relativeDate(at, today, "en-US"),
      relativeDate(at, today, "en-GB"),
    ]).toEqual(["09:05", "Yesterday", "Friday", "9:05 AM", "09:05"]);
  });

  it.each([
    { last: null, ago: 0, expected: "Not synced yet" },
    { last: 0, ago: 59_999, expected: "Synced just now" },
    { last: 0, ago: 59 * 60_000, expected: "Synced 59 min ago" },
    { last: 0, ago: 125 * 60_000, expected: "Synced 2 h ago" },
  ])("syncAgeText $expected", ({ last, ago, expected }) => {
    expect(syncAgeText(last === null ? null : new Date(last).toISOString(), ago)).toBe(expected);
  });

  const spaced = `${"a".repeat(30)} word ${"b ".repeat(200)}`;
  const solid = `${"x".repeat(299)}match${"y".repeat(300)}`;
  const emoji = `${"😀".repeat(60)}match${"😀".repeat(100)}`;
  it.each([
    { name: "blank query", text: "abc", query: " ", expected: "abc" },
    { name: "match before 40", text: spaced, query: "word", expected: spaced },
    { name: "no match", text: solid, query: "zzz", expected: solid },
    { name: "no space: cut at the match", text: solid, query: "MATCH", expected: `…${solid.slice(299, 299 + 159)}` },
    { name: "cut after the last space 20 before", text: `${"w ".repeat(40)}${"c".repeat(30)}hit end`, query: "hit", expected: `…${`${"c".repeat(30)}hit end`}` },
  ])("excerptAround: $name", ({ text, query, expected }) => {
    expect(excerptAround(text, query)).toBe(expected);
  });

  it("excerptAround never ends in half a pair", () => {
    const cut = excerptAround(emoji, "match");
    expect(cut.startsWith("…match")).toBe(true);
    expect(cut).toBe(cut.normalize());
    expect(/[\ud800-\udbff]$/.test(cut)).toBe(false);
    expect(cut.length - 1).toBeGreaterThanOrEqual(159);
  });

  it.each([
    { name: "short text whole", text: "abc", max: 3, expected: "abc" },
    { name: "long text cut", text: "abcdef", max: 4, expected: "abcd" },
    { name: "a pair at the cut kept whole", text: "abc😀d", max: 4, expected: "abc😀" },
  ])("rowText: $name", ({ text, max, expected }) => expect(rowText(text, max)).toBe(expected));

  it.each([
    { text: "short", max: 22, expected: "short" },
    { text: "abcdefghijklmnopqrstuvwxyz1234", max: 22, expected: "abcdefghijk…uvwxyz1234" },
    { text: "😀".repeat(30), max: 22, expected: `${"😀".repeat(11)}…${"😀".repeat(10)}` },
  ])("middleEllipsis $text", ({ text, max, expected }) => {
    expect(middleEllipsis(text, max)).toBe(expected);
  });
});

describe("summaries keyed by note", () => {
  it("a new record with the same body is a hit; an edit parses once", () => {
    const source = new NoteSummaries();
    const notes = [note("x", "# X"), note("y", "# Y")];
    filterNotes(notes, { kind: "notes" }, defaultSearch, "modified", now, new Map(), source);
    source.resetCounters();
    filterNotes(notes.map((n) => ({ ...n })), { kind: "notes" }, defaultSearch, "modified", now, new Map(), source);
    expect(source.counters).toEqual({ hits: 2, parses: 0, waits: 0 });
    source.resetCounters();
    filterNotes([{ ...notes[0]!, body: "# X2" }, notes[1]!], { kind: "notes" }, defaultSearch, "modified", now, new Map(), source);
    expect(source.counters).toEqual({ hits: 1, parses: 1, waits: 0 });
  });
});

describe("random notes", () => {
  it("the query rules equal a plain scan", () => {
    fc.assert(
      fc.property(fc.array(fc.stringMatching(/^[aAbİ ]{0,12}$/), { maxLength: 6 }), fc.stringMatching(/^[aAbİ]{1,3}$/), (bodies, query) => {
        const notes = bodies.map((body, i) => note(`r${i}`, body));
        const items = filterNotes(notes, { kind: "notes" }, { ...defaultSearch, query }, "modified", now, new Map(), new NoteSummaries());
        for (const item of items) {
          const segments = highlightMatches(item.note.body, query);
          expect(segments.map((s) => s.text).join("")).toBe(item.note.body);
          expect(segments.filter((s) => s.match).length).toBe(item.matches);
        }
      }),
      { seed: 23, numRuns: 300 },
    );
  });
});
