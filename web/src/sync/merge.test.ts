import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { alignLines, conflictedCopyText, threeWayMerge } from "./merge.ts";

const lines = (...l: string[]) => l.join("\n");

describe("threeWayMerge", () => {
  it.each([
    { name: "changes on separate lines", base: lines("a", "b", "c"), ours: lines("A", "b", "c"), theirs: lines("a", "b", "C"), text: lines("A", "b", "C") },
    { name: "changes on adjacent lines", base: lines("a", "b", "c"), ours: lines("a", "B", "c"), theirs: lines("a", "b", "C"), text: null },
    { name: "the same line changed differently", base: lines("a", "b"), ours: lines("x", "b"), theirs: lines("y", "b"), text: null },
    { name: "the same change on both sides", base: lines("a", "b", "c"), ours: lines("a", "X", "c", "d"), theirs: lines("a", "X", "c", "e"), text: null },
    { name: "an identical change in one region", base: lines("a", "b", "c", "d"), ours: lines("a", "X", "c", "D"), theirs: lines("a", "X", "c", "d"), text: lines("a", "X", "c", "D") },
    { name: "different lines added at the end", base: lines("a", "b"), ours: lines("a", "b", "x"), theirs: lines("a", "b", "y"), text: null },
    { name: "insertions at both ends", base: lines("a", "b", "c"), ours: lines("top", "a", "b", "c"), theirs: lines("a", "b", "c", "bottom"), text: lines("top", "a", "b", "c", "bottom") },
    { name: "deletion next to a change", base: lines("a", "b", "c", "d"), ours: lines("a", "c", "d"), theirs: lines("a", "b", "c", "D"), text: lines("a", "c", "D") },
    { name: "deletion touching a change", base: lines("a", "b", "c"), ours: lines("a", "c"), theirs: lines("a", "B", "c"), text: null },
    { name: "CRLF lines keep their carriage return", base: "a\r\nb\r\nc", ours: "A\r\nb\r\nc", theirs: "a\r\nb\r\nC\r", text: "A\r\nb\r\nC\r" },
    { name: "a line ending changed to CRLF is a change", base: "a\nb\nc", ours: "a\r\nb\nc", theirs: "a\nb\nC", text: "a\r\nb\nC" },
    { name: "both sides equal", base: "a", ours: "b", theirs: "b", text: "b" },
    { name: "empty base, both sides wrote", base: "", ours: "x", theirs: "y", text: null },
  ])("$name", ({ base, ours, theirs, text }) => {
    const result = threeWayMerge(base, ours, theirs);
    expect(result).toEqual(text === null ? { clean: false } : { clean: true, text });
  });

  const text = fc.array(fc.constantFrom("a", "b", "c", "d", "", "e\r"), { maxLength: 12 }).map((l) => l.join("\n"));
  it("gives the same answer with ours and theirs swapped", () => {
    fc.assert(fc.property(text, text, text, (b, o, t) => {
        expect(threeWayMerge(b, o, t)).toEqual(threeWayMerge(b, t, o));
      }));
  });
  it("takes one side when the other is unchanged, and agrees with itself", () => {
    fc.assert(
      fc.property(text, text, (b, o) => {
        expect(threeWayMerge(b, o, b)).toEqual({ clean: true, text: o });
        expect(threeWayMerge(b, o, o)).toEqual({ clean: true, text: o });
      }),
    );
  });
  it("keeps every change of a clean merge of edits in separate regions", () => {
    const base = Array.from({ length: 30 }, (_, i) => `line ${i}`);
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 13 }), fc.integer({ min: 16, max: 29 }), (i, j) => {
        const ours = base.map((l, k) => (k === i ? `${l} ours` : l));
        const theirs = base.map((l, k) => (k === j ? `${l} theirs` : l));
        const merged = threeWayMerge(base.join("\n"), ours.join("\n"), theirs.join("\n"));
        expect(merged).toEqual({ clean: true, text: base.map((l, k) => (k === i ? `${l} ours` : k === j ? `${l} theirs` : l)).join("\n") });
      }),
    );
  });
});

describe("alignLines", () => {
  const distinct = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
  it("gives up above 16,000,000 cells and aligns just below", () => {
    expect(alignLines(distinct("a", 4001), distinct("b", 4001))).toBeUndefined();
    const a = ["same", ...distinct("a", 3999), "end"];
    const b = ["same", ...distinct("b", 3999), "end"];
    const map = alignLines(a, b)!;
    expect([map[0], map[1], map[4000]]).toEqual([0, -1, 4000]);
  });
  it("maps prefix, suffix and the middle's common lines", () => {
    expect([...alignLines(["a", "x", "b", "y", "c"], ["a", "b", "z", "c"])!]).toEqual([0, -1, 1, -1, 3]);
  });
});

describe("conflictedCopyText", () => {
  it.each([
    { name: "empty text", text: "", copy: "Conflicted copy\n" },
    { name: "blank first line", text: "  \nbody", copy: "Conflicted copy\n  \nbody" },
    { name: "one line", text: "Groceries", copy: "Groceries (conflicted copy)" },
    { name: "a heading keeps its place", text: "# Plan\nsteps", copy: "# Plan (conflicted copy)\nsteps" },
  ])("$name", ({ text, copy }) => {
    expect(conflictedCopyText(text)).toBe(copy);
  });
});
