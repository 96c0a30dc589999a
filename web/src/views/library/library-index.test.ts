// The sidebar's index, kept up to date note by note, against a fresh `libraryCounts` and
// `buildTagTree` after every step of random sequences: notes added (also in the middle),
// removed, retagged, moved to the Trash or Archive, reordered, and summaries landing anew.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { localNote } from "../../store/test-fixtures.ts";
import { LibraryIndex } from "./library-index";
import { libraryCounts } from "./library-filter";
import { buildTagTree } from "./tag-tree";

type Summary = Pick<NoteSummary, "tags" | "todos">;

// Spellings that share nodes ("A/b", "a/B", full-width "ａ"), that only collate alike ("é", "e"),
// deeper paths and empty segments.
const tagArb = fc.constantFrom("a", "A", "a/b", "A/B", "ａ/b", "a/c", "a/b/c", "b", "é", "e", "É/x", "b//a", "c/a");
const shapeArb = fc.record({
  tags: fc.array(tagArb, { maxLength: 4 }),
  open: fc.integer({ min: 0, max: 2 }),
  done: fc.integer({ min: 0, max: 2 }),
  trashed: fc.boolean(),
  archived: fc.boolean(),
  deleting: fc.boolean(),
  shared: fc.boolean(),
  opened: fc.boolean(),
});
type Shape = typeof shapeArb extends fc.Arbitrary<infer T> ? T : never;

const opArb = fc.oneof(
  { weight: 3, arbitrary: fc.record({ op: fc.constant("add" as const), at: fc.nat(), shape: shapeArb }) },
  { weight: 2, arbitrary: fc.record({ op: fc.constant("remove" as const), at: fc.nat() }) },
  { weight: 3, arbitrary: fc.record({ op: fc.constant("retag" as const), at: fc.nat(), tags: fc.array(tagArb, { maxLength: 4 }), open: fc.integer({ min: 0, max: 2 }), done: fc.integer({ min: 0, max: 2 }) }) },
  { weight: 3, arbitrary: fc.record({ op: fc.constant("change" as const), at: fc.nat(), shape: shapeArb }) },
  { weight: 1, arbitrary: fc.record({ op: fc.constant("land" as const), at: fc.nat() }) },
  { weight: 1, arbitrary: fc.record({ op: fc.constant("swap" as const), at: fc.nat(), with: fc.nat() }) },
  { weight: 1, arbitrary: fc.constant({ op: "none" as const }) },
);

const noteOf = (key: string, shape: Shape): LocalNote =>
  localNote({
    key,
    body: key,
    trashed: shape.trashed,
    archived: shape.archived,
    pending: shape.deleting ? { delete: true } : {},
    sharedWithMe: shape.shared,
    updatedAt: "2026-03-20T12:00:00.000Z",
    openedAt: shape.opened ? "2026-03-20T12:00:00.000Z" : null,
  });
const summaryOf = (shape: Pick<Shape, "tags" | "open" | "done">): Summary => ({ tags: shape.tags, todos: { total: shape.open + shape.done, done: shape.done } });

describe("the sidebar's index", () => {
  it("equals fresh counts and tag trees, by name and by count, after every change", () => {
    fc.assert(
      fc.property(fc.array(shapeArb, { maxLength: 10 }), fc.array(opArb, { minLength: 1, maxLength: 30 }), (shapes, ops) => {
        let next = 0;
        const summaries = new Map<string, Summary>();
        const add = (shape: Shape) => {
          const key = `n${next++}`;
          summaries.set(key, summaryOf(shape));
          return noteOf(key, shape);
        };
        let notes = shapes.map(add);
        const lookup = (note: LocalNote) => summaries.get(note.key)!;
        const index = new LibraryIndex();
        // Summaries set since the last look; named to the index when the notes stayed, as
        // landed summaries are, on every other look.
        const touched = new Set<string>();
        let looked: readonly LocalNote[] | null = null;
        let looks = 0;
        const check = () => {
          index.update(notes, lookup, looked === notes && looks++ % 2 === 0 ? touched : null);
          touched.clear();
          looked = notes;
          expect(index.counts).toEqual(libraryCounts(notes, lookup));
          for (const sort of ["name", "count"]) expect(index.tagTree(sort)).toEqual(buildTagTree(notes, sort, lookup));
        };
        check();
        for (const step of ops) {
          const at = notes.length === 0 ? 0 : ("at" in step ? step.at : 0) % notes.length;
          if (step.op === "add") notes = [...notes.slice(0, step.at % (notes.length + 1)), add(step.shape), ...notes.slice(step.at % (notes.length + 1))];
          else if (notes.length === 0) continue;
          else if (step.op === "remove") notes = notes.filter((_, i) => i !== at);
          else if (step.op === "retag") {
            summaries.set(notes[at].key, summaryOf(step));
            touched.add(notes[at].key);
          }
          else if (step.op === "change") {
            notes = notes.map((note, i) => (i === at ? noteOf(note.key, step.shape) : note));
            summaries.set(notes[at].key, summaryOf(step.shape));
          } else if (step.op === "land") {
            // The same summary again in a new object, as a worker's answer for an unchanged body.
            const was = summaries.get(notes[at].key)!;
            summaries.set(notes[at].key, { tags: [...was.tags], todos: { ...was.todos } });
            touched.add(notes[at].key);
          } else if (step.op === "swap") {
            const other = step.with % notes.length;
            notes = notes.map((note, i) => (i === at ? notes[other] : i === other ? notes[at] : note));
          }
          check();
        }
      }),
      { numRuns: 500 },
    );
  });

  it("grown a slice at a time, with summaries landing between slices, equals a fresh look at the notes taken so far", () => {
    const growArb = fc.array(
      fc.record({ size: fc.integer({ min: 0, max: 4 }), lands: fc.array(fc.record({ at: fc.nat(), shape: shapeArb }), { maxLength: 3 }), restart: fc.boolean() }),
      { minLength: 1, maxLength: 8 },
    );
    fc.assert(
      fc.property(fc.array(shapeArb, { minLength: 1, maxLength: 14 }), growArb, (shapes, slices) => {
        const summaries = new Map<string, Summary>();
        let notes = shapes.map((shape, i) => {
          summaries.set(`n${i}`, summaryOf(shape));
          return noteOf(`n${i}`, shape);
        });
        const lookup = (note: LocalNote) => summaries.get(note.key)!;
        const index = new LibraryIndex();
        const touched = new Set<string>();
        let taken = 0;
        const expectFresh = (seen: readonly LocalNote[]) => {
          expect(index.counts).toEqual(libraryCounts(seen, lookup));
          for (const sort of ["name", "count"]) expect(index.tagTree(sort)).toEqual(buildTagTree(seen, sort, lookup));
        };
        for (const slice of slices) {
          // A new array of the same notes (a store change) starts the look again.
          if (slice.restart) {
            notes = [...notes];
            taken = 0;
          }
          const from = taken;
          taken = Math.min(notes.length, taken + slice.size);
          index.grow(notes, from, taken, lookup, [...touched]);
          touched.clear();
          expectFresh(notes.slice(0, taken));
          for (const land of slice.lands) {
            const key = notes[land.at % notes.length].key;
            summaries.set(key, summaryOf(land.shape));
            touched.add(key);
          }
        }
        index.grow(notes, taken, notes.length, lookup, [...touched]);
        expectFresh(notes);
        // Once every note is in, a landing names just its notes.
        summaries.set(notes[0].key, { tags: ["late/tag"], todos: { total: 1, done: 0 } });
        index.update(notes, lookup, [notes[0].key]);
        expectFresh(notes);
      }),
      { numRuns: 500 },
    );
  });

  it("answers the same counts and tree while nothing changed, and says when something did", () => {
    const summaries = new Map<string, Summary>([
      ["a", { tags: ["Home/garden"], todos: { total: 1, done: 0 } }],
      ["b", { tags: ["home/kitchen"], todos: { total: 0, done: 0 } }],
    ]);
    const lookup = (note: LocalNote) => summaries.get(note.key)!;
    const notes = [localNote({ key: "a" }), localNote({ key: "b" })];
    const index = new LibraryIndex();
    expect(index.update(notes, lookup)).toBe(true);
    const counts = index.counts;
    const tree = index.tagTree("name");
    expect(tree.map((node) => [node.path, node.total, node.children.map((child) => child.path)])).toEqual([["Home", 2, ["Home/garden", "Home/kitchen"]]]);
    // A pull brings new records with the same bodies.
    expect(index.update(notes.map((note) => ({ ...note })), lookup)).toBe(false);
    expect(index.counts).toBe(counts);
    expect(index.tagTree("name")).toBe(tree);
    summaries.set("b", { tags: ["home/kitchen"], todos: { total: 1, done: 0 } });
    expect(index.update(notes, lookup)).toBe(true);
    expect(index.counts.todo).toBe(2);
    expect(index.tagTree("name")).toBe(tree);
  });
});
