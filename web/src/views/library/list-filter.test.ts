// The list's memoised steps against `filterNotes`, the reference, on random libraries under
// random filter changes, edits, additions, removals and summaries that land late.
process.env.TZ = "Europe/Berlin";

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { localNote } from "../../store/test-fixtures.ts";
import type { LocalNote } from "../../store";
import { provisionalSummary } from "./provisional-summary";
import { createListFilter, type ListFilterInput, type SummaryLookup } from "./list-filter";
import { NoteSummaries, type SummaryEntry } from "./note-summaries";
import { defaultSearch, filterNotes, type ListItem, type SearchState } from "./filter-notes";
import type { Library } from "./library-filter";

const base = Date.parse("2026-03-20T12:00:00.000Z");
// Mixed precision on purpose: "…05Z" and "…05.300Z" must compare as instants.
const stamp = (seconds: number, millis: boolean) => {
  const iso = new Date(base - seconds * 1000 - (millis ? 300 : 0)).toISOString();
  return millis ? iso : iso.replace(/\.\d{3}Z$/, "Z");
};

const titles = ["# Apple", "# apple", "# Äpfel", "# Zebra", "# éclair", "# Eclair", "", "plain first line", "## Beta"];
const lines = ["aa a", "aaaa", "b", "#a/b", "#A/B", "#c", "- [ ] open", "- [x] done", "İa", "![i](https://x.test/i.png)"];

const noteArb = fc.record({
  title: fc.constantFrom(...titles),
  lines: fc.array(fc.constantFrom(...lines), { maxLength: 4 }),
  pinned: fc.boolean(),
  archived: fc.boolean(),
  trashed: fc.boolean(),
  deleting: fc.boolean(),
  shared: fc.boolean(),
  foreign: fc.boolean(),
  updated: fc.integer({ min: 0, max: 40 * 86_400 }),
  created: fc.integer({ min: 0, max: 4 }),
  millis: fc.boolean(),
});
type NoteShape = typeof noteArb extends fc.Arbitrary<infer T> ? T : never;

const toNote = (key: string, shape: NoteShape): LocalNote =>
  localNote({
    key,
    body: [shape.title, ...shape.lines].join("\n"),
    pinned: shape.pinned,
    archived: shape.archived,
    trashed: shape.trashed,
    pending: shape.deleting ? { delete: true } : {},
    sharedWithMe: shape.shared,
    ownerIsYou: !shape.foreign,
    updatedAt: stamp(shape.updated, shape.millis),
    createdAt: stamp(shape.created * 86_400, !shape.millis),
  });

const libraries: Library[] = [
  { kind: "notes" },
  { kind: "todo" },
  { kind: "inbox" },
  { kind: "archive" },
  { kind: "trash" },
  { kind: "tag", tag: "a" },
  { kind: "tag", tag: "A/b" },
  { kind: "tag", tag: "c" },
];

const queryArb = fc.constantFrom("", "a", "aa", "aaa", "A", " a ", "b", "ia", "x");
const filterArb = fc.record({
  library: fc.constantFrom(...libraries),
  query: queryArb,
  hasTodos: fc.boolean(),
  shared: fc.boolean(),
  includeArchived: fc.boolean(),
  range: fc.constantFrom("any", "week", "month") as fc.Arbitrary<SearchState["range"]>,
  sort: fc.constantFrom("modified", "created", "title"),
  later: fc.integer({ min: 0, max: 2 }),
});

const opArb = fc.oneof(
  { weight: 3, arbitrary: fc.record({ op: fc.constant("filter" as const), filter: filterArb }) },
  { weight: 3, arbitrary: fc.record({ op: fc.constant("type" as const), query: queryArb }) },
  { weight: 3, arbitrary: fc.record({ op: fc.constant("edit" as const), at: fc.nat(), shape: noteArb }) },
  { weight: 1, arbitrary: fc.record({ op: fc.constant("add" as const), shape: noteArb }) },
  { weight: 1, arbitrary: fc.record({ op: fc.constant("remove" as const), at: fc.nat() }) },
  { weight: 3, arbitrary: fc.record({ op: fc.constant("land" as const), at: fc.nat() }) },
  { weight: 1, arbitrary: fc.record({ op: fc.constant("share" as const), at: fc.nat(), count: fc.integer({ min: 0, max: 2 }) }) },
  { weight: 1, arbitrary: fc.constant({ op: "shuffle" as const }) },
);

const view = (items: readonly ListItem[]) => items.map((item) => [item.note.key, item.matches, item.derived.title]);

type Op = typeof opArb extends fc.Arbitrary<infer T> ? T : never;

/** A library under random changes, with `filterNotes` as the oracle after every step. */
function world(shapes: readonly NoteShape[]) {
  const exact = new NoteSummaries();
  // Some notes show a provisional summary until theirs lands, as while the worker runs.
  const late = new Set<string>();
  const standIns = new Map<string, SummaryEntry>();
  const lookup: SummaryLookup = (note) => {
    if (!late.has(note.key)) return exact.entry(note);
    let stand = standIns.get(note.key);
    if (!stand || stand.body !== note.body) {
      // Half of them stand in with a title of their own, as a previous summary would: the
      // landing one then sorts elsewhere.
      const provisional = provisionalSummary(note.body);
      const summary = note.key.length % 2 === 0 ? { ...provisional, title: `zz ${provisional.title}` } : provisional;
      stand = { body: note.body, summary, folded: () => note.body.toLowerCase() };
      standIns.set(note.key, stand);
    }
    return stand;
  };
  const reference = { entry: lookup } as unknown as NoteSummaries;
  let next = shapes.length;
  let notes = shapes.map((shape, i) => toNote(`n${i}`, shape));
  notes.forEach((note, i) => i % 3 === 0 && late.add(note.key));
  let filter = fc.sample(filterArb, { numRuns: 1, seed: 1 })[0];
  let shareCounts: ReadonlyMap<string, number> = new Map();
  let version = 0;
  const landed: { version: number; key: string }[] = [];
  const changedSince = (since: number) => landed.filter((landing) => landing.version > since).map((landing) => landing.key);
  let asked = 0;
  return {
    apply(step: Op) {
      if (step.op === "filter") filter = step.filter;
      else if (step.op === "type") filter = { ...filter, query: step.query };
      else if (step.op === "edit" && notes.length > 0) {
        const at = step.at % notes.length;
        notes = notes.map((note, i) => (i === at ? toNote(note.key, step.shape) : note));
      } else if (step.op === "add") {
        const note = toNote(`n${next++}`, step.shape);
        if (step.shape.millis) late.add(note.key);
        notes = [...notes, note];
      } else if (step.op === "remove" && notes.length > 0) {
        const at = step.at % notes.length;
        notes = notes.filter((_, i) => i !== at);
      } else if (step.op === "land" && notes.length > 0) {
        late.delete(notes[step.at % notes.length].key);
        version++;
        landed.push({ version, key: notes[step.at % notes.length].key });
      } else if (step.op === "share" && notes.length > 0) {
        shareCounts = new Map([...shareCounts, [notes[step.at % notes.length].key, step.count]]);
      } else if (step.op === "shuffle") notes = [...notes].reverse();
    },
    input(): ListFilterInput {
      // Each way of noticing landed summaries runs in turn: asking every note's lookup (no
      // version), looking at every note on a new version, or only at those named as changed.
      const way = asked++ % 3;
      return { ...this.base(), version: way === 0 ? undefined : version, changedSince: way === 2 ? changedSince : undefined };
    },
    base() {
      const search: SearchState = { ...defaultSearch, ...filter };
      return { notes, library: filter.library, search, sort: filter.sort, now: base + filter.later * 86_400_000, shareCounts, lookup };
    },
    expected(): ListItem[] {
      const input = this.base();
      return filterNotes(input.notes, input.library, input.search, input.sort, input.now, input.shareCounts, reference);
    },
  };
}

describe("the list's memoised steps", () => {
  it("equal filterNotes on random libraries and changes", () => {
    fc.assert(
      fc.property(fc.array(noteArb, { maxLength: 14 }), fc.array(opArb, { minLength: 1, maxLength: 25 }), (shapes, ops) => {
        const library = world(shapes);
        const list = createListFilter();
        for (const step of ops) {
          library.apply(step);
          const expected = library.expected();
          const got = list(library.input());
          expect(view(got)).toEqual(view(expected));
          for (const [at, item] of got.entries()) expect(item.derived).toBe(expected[at].derived);
        }
      }),
      { numRuns: 400 },
    );
  });

  it.each([
    { way: "", firstLookFrom: undefined },
    // Any library is taken as large: a date sort with no query answers its head from the records.
    { way: ", a first look answering the head from the records", firstLookFrom: 0 },
  ])("scanned in slices$way, show only the head of filterNotes' list until settled, then all of it", ({ firstLookFrom }) => {
    // Each step stops its scan early at a random point (time or rows found); the scan may go on a
    // little, be finished, or be left for the next query to narrow from or return to.
    const sliceArb = fc.record({
      budgetMs: fc.integer({ min: 0, max: 6 }),
      firstRows: fc.integer({ min: 0, max: 4 }),
      then: fc.constantFrom("leave", "advance", "complete"),
      advanceMs: fc.integer({ min: 0, max: 8 }),
    });
    fc.assert(
      fc.property(fc.array(noteArb, { maxLength: 14 }), fc.array(fc.tuple(opArb, sliceArb), { minLength: 1, maxLength: 25 }), (shapes, steps) => {
        const library = world(shapes);
        let time = 0;
        const list = createListFilter({ clock: () => time++, rowsPerClockRead: 1, firstLookFrom });
        const check = (got: readonly ListItem[], expected: readonly ListItem[], firstRows: number) => {
          if (list.settled) expect(view(got)).toEqual(view(expected));
          else expect(view(got)).toEqual(view(expected.slice(0, got.length)));
          // A head already a screen long is answered as it was while the scan goes on.
          if (list.settled || got.length < firstRows) expect(list.found).toBe(got.length);
          else expect(list.found).toBeGreaterThanOrEqual(got.length);
        };
        for (const [step, slice] of steps) {
          library.apply(step);
          const expected = library.expected();
          const input = { ...library.input(), slice };
          const got = list(input);
          check(got, expected, slice.firstRows);
          if (slice.then === "advance") {
            list.advance(slice.advanceMs);
            const again = list(input);
            check(again, expected, slice.firstRows);
            if (!list.settled && got.length >= slice.firstRows) expect(again).toBe(got);
          } else if (slice.then === "complete") {
            expect(view(list.complete())).toEqual(view(expected));
            expect(list.settled).toBe(true);
            expect(list(input)).toBe(list.complete());
          }
        }
        // Finished at last, the answer is the whole list.
        expect(view(list.complete())).toEqual(view(library.expected()));
      }),
      { numRuns: 400 },
    );
  });

  it.each([
    { library: { kind: "notes" }, sort: "modified" },
    { library: { kind: "archive" }, sort: "created" },
    { library: { kind: "trash" }, sort: "modified" },
    { library: { kind: "inbox" }, sort: "created" },
  ] as { library: Library; sort: string }[])("a first look at $library.kind by $sort answers filterNotes' head at once, the rest in slices", ({ library, sort }) => {
    const shapes = fc.sample(noteArb, { numRuns: 600, seed: 7 });
    const notes = shapes.map((shape, i) => toNote(`n${i}`, shape));
    const exact = new NoteSummaries();
    const looked = new Set<string>();
    const lookup: SummaryLookup = (note) => (looked.add(note.key), exact.entry(note));
    let time = 0;
    const list = createListFilter({ clock: () => time++, rowsPerClockRead: 1, firstLookFrom: 500 });
    const input = { notes, library, search: defaultSearch, sort, now: base, shareCounts: new Map(), lookup, version: 0, slice: { budgetMs: 50, firstRows: 20 } };
    const expected = filterNotes(notes, library, defaultSearch, sort, base, new Map(), exact);
    const head = list(input);
    expect(list.settled).toBe(false);
    expect(view(head)).toEqual(view(expected.slice(0, 20)));
    // Only the head's notes were looked up; another render meanwhile answers the same head.
    expect(looked.size).toBe(head.length);
    expect(list({ ...input })).toBe(head);
    let slices = 0;
    while (!list.advance(50)) slices++;
    expect(slices).toBeGreaterThan(1);
    expect(view(list(input))).toEqual(view(expected));
    expect(list.settled).toBe(true);
  });

  it("while a query's scan goes on, a head a screen long is answered as it was; the end answers every match", () => {
    const notes = Array.from({ length: 12 }, (_, i) => localNote({ key: `n${i}`, body: i % 3 === 0 ? `plain ${i}` : `a match ${i}` }));
    const exact = new NoteSummaries();
    let time = 0;
    const list = createListFilter({ clock: () => time++, rowsPerClockRead: 1 });
    const search = { ...defaultSearch, query: "match" };
    const input = { notes, library: { kind: "notes" } as Library, search, sort: "modified", now: base, shareCounts: new Map(), lookup: (note: LocalNote) => exact.entry(note), slice: { budgetMs: 100, firstRows: 2 } };
    const expected = filterNotes(notes, input.library, search, "modified", base, new Map(), exact);
    const head = list(input);
    expect(view(head)).toEqual(view(expected.slice(0, 2)));
    list.advance(3);
    expect(list.settled).toBe(false);
    expect(list.found).toBeGreaterThan(head.length);
    // Another render meanwhile (a key's own, a row measured) gets the same array: no row renders anew.
    expect(list({ ...input })).toBe(head);
    expect(view(list.complete())).toEqual(view(expected));
    expect(view(list(input))).toEqual(view(expected));
  });

  it("a summary landing for one note of the same snapshot sorts it again by its new title", () => {
    const entries = new Map<string, SummaryEntry>();
    const stand = (key: string, body: string, title: string) =>
      entries.set(key, { body, summary: { ...provisionalSummary(body), title }, folded: () => body.toLowerCase() });
    const notes = [localNote({ key: "a", body: "# Apple" }), localNote({ key: "b", body: "# Beta" }), localNote({ key: "c", body: "# Cherry" })];
    stand("a", "# Apple", "zz Apple");
    stand("b", "# Beta", "Beta");
    stand("c", "# Cherry", "Cherry");
    const lookup: SummaryLookup = (note) => entries.get(note.key)!;
    const list = createListFilter();
    const input = (version: number) => ({ notes, library: { kind: "notes" } as Library, search: defaultSearch, sort: "title", now: base, shareCounts: new Map(), lookup, version, changedSince: () => ["a"] });
    expect(list(input(0)).map((item) => item.note.key)).toEqual(["b", "c", "a"]);
    stand("a", "# Apple", "Apple");
    expect(list(input(1)).map((item) => [item.note.key, item.derived.title])).toEqual([["a", "Apple"], ["b", "Beta"], ["c", "Cherry"]]);
  });

  it("a landing scans no body again and filters only the landed notes: one that joins a tag is listed, the rest keep their items", () => {
    // A tagged note standing in without tags (as before its summary lands), among others whose
    // folded bodies count every scan that reads them.
    const reads = new Map<string, number>();
    const entries = new Map<string, SummaryEntry>();
    const entry = (key: string, body: string, summary = provisionalSummary(body)): SummaryEntry => ({
      body,
      summary,
      folded: () => (reads.set(key, (reads.get(key) ?? 0) + 1), body.toLowerCase()),
    });
    const notes = Array.from({ length: 200 }, (_, i) => localNote({ key: `n${i}`, body: `# Plan ${i}\nplan ${i % 2 ? "#a" : ""}`, updatedAt: stamp(i, false) }));
    for (const note of notes) entries.set(note.key, entry(note.key, note.body));
    const lookup: SummaryLookup = (note) => entries.get(note.key)!;
    const exact = new NoteSummaries();
    let version = 0;
    let landed: string[] = [];
    const list = createListFilter();
    const cases: [Library, string, string[]][] = [
      [{ kind: "notes" }, "plan", ["n1", "n2"]],
      [{ kind: "tag", tag: "a" }, "plan 3", ["n3", "n4"]],
    ];
    for (const [library, query, landing] of cases) {
      const input = () => ({ notes, library, search: { ...defaultSearch, query }, sort: "modified", now: base, shareCounts: new Map(), lookup, version, changedSince: () => landed });
      const before = list(input());
      reads.clear();
      // Two notes land, one with its tag "a", one with none.
      landed = landing;
      for (const key of landed) entries.set(key, entry(key, notes[Number(key.slice(1))].body, exact.entry(notes[Number(key.slice(1))]).summary));
      version++;
      const after = list(input());
      // In the tag a note joined: only the tag's notes are scanned again, not the library.
      expect([...reads.keys()]).toEqual(library.kind === "notes" ? [] : ["n1", "n3"]);
      const expected = filterNotes(notes, library, { ...defaultSearch, query }, "modified", base, new Map(), { entry: lookup } as unknown as NoteSummaries);
      expect(view(after)).toEqual(view(expected));
      for (const item of after) {
        if (landed.includes(item.note.key)) expect(item.derived).toBe(entries.get(item.note.key)!.summary);
        else expect(item).toBe(before.find((was) => was.note.key === item.note.key) ?? item);
      }
      landed = [];
    }
  });

  it("answers the same items while nothing changed, and keeps unchanged rows' items", () => {
    const exact = new NoteSummaries();
    const lookup: SummaryLookup = (note) => exact.entry(note);
    const notes = [toNote("a", fc.sample(noteArb, { numRuns: 1, seed: 2 })[0]), localNote({ key: "b", body: "# B" })];
    const list = createListFilter();
    const input = { notes, library: { kind: "trash" } as Library, search: defaultSearch, sort: "title", now: base, shareCounts: new Map(), lookup, version: 0 };
    const trash = list(input);
    const library: Library = { kind: "notes" };
    const first = list({ ...input, library });
    expect(list({ ...input, library, search: { ...defaultSearch } })).toBe(first);
    const edited = [notes[0], { ...notes[1], body: "# B2" }];
    const after = list({ ...input, library, notes: edited });
    expect(after.find((item) => item.note.key === "a")).toBe(first.find((item) => item.note.key === "a"));
    expect(trash).not.toBe(first);
  });

  it("filters again for new share counts only when they change what the Shared filter lets through", () => {
    const notes = [localNote({ key: "a", body: "# A" }), localNote({ key: "b", body: "# B" })];
    const exact = new NoteSummaries();
    const list = createListFilter();
    const input = { notes, library: { kind: "notes" } as Library, search: defaultSearch, sort: "title", now: base, shareCounts: new Map(), lookup: (note: LocalNote) => exact.entry(note) };
    const all = list(input);
    expect(list({ ...input, shareCounts: new Map([["b", 1]]) })).toBe(all);
    const shared = { ...defaultSearch, shared: true };
    const one = list({ ...input, search: shared, shareCounts: new Map([["b", 1]]) });
    expect(one.map((item) => item.note.key)).toEqual(["b"]);
    // An answer of nobody for a note not shared, or another count above 0, changes nothing.
    expect(list({ ...input, search: shared, shareCounts: new Map([["a", 0], ["b", 2]]) })).toBe(one);
    expect(list({ ...input, search: shared, shareCounts: new Map([["b", 0]]) })).toEqual([]);
  });
});
