// The bit-parallel alignment against the table of counts it replaced: the same map for every
// pair of texts (so the same merges), over seeded cases chosen where a bit-parallel table goes
// wrong: duplicate-heavy lines, empty lines, carriage returns, and middles of sizes around the
// 32-bit word boundaries.
import { describe, expect, test } from "vitest";
import { seededRandom } from "../../../testing/peer/random.ts";
import { tableAlignLines } from "../../test/reference/merge-table";
import { alignLines, threeWayMerge } from "./merge";

const boundarySizes = [0, 1, 2, 31, 32, 33, 63, 64, 65, 96, 127, 128, 129];

function pick<T>(r: () => number, items: readonly T[]): T {
  return items[Math.floor(r() * items.length)];
}

// Lines from a small vocabulary (many repeats) or a large one.
function lines(r: () => number, count: number, vocabulary: readonly string[]): string[] {
  return Array.from({ length: count }, () => pick(r, vocabulary));
}

// A copy of `base` with a few insertions, deletions and replacements.
function edited(r: () => number, base: readonly string[], vocabulary: readonly string[]): string[] {
  const out = [...base];
  for (let e = 0, edits = 1 + Math.floor(r() * 6); e < edits; e++) {
    const at = Math.floor(r() * (out.length + 1));
    const roll = r();
    if (roll < 0.35) out.splice(at, 0, ...lines(r, 1 + Math.floor(r() * 40), vocabulary));
    else if (roll < 0.7) out.splice(at, Math.floor(r() * 40));
    else out.splice(at, 1 + Math.floor(r() * 5), ...lines(r, 1 + Math.floor(r() * 5), vocabulary));
  }
  return out;
}

const vocabularies = [
  ["a", "b"],
  ["a", "b", "", "c\r"],
  ["x", "", "", "x\r", "y"],
  Array.from({ length: 50 }, (_, i) => `line ${i}`),
  Array.from({ length: 2000 }, (_, i) => `${i}`),
];

function seededCase(seed: number): { base: string[]; ours: string[]; theirs: string[] } {
  const r = seededRandom(seed);
  const vocabulary = pick(r, vocabularies);
  if (seed % 3 === 0) {
    // Unrelated texts whose middles have sizes around word boundaries.
    const size = () => pick(r, boundarySizes) + (r() < 0.3 ? Math.floor(r() * 3) : 0);
    return { base: lines(r, size(), vocabulary), ours: lines(r, size(), vocabulary), theirs: lines(r, size(), vocabulary) };
  }
  const base = lines(r, Math.floor(r() * 160), vocabulary);
  return { base, ours: edited(r, base, vocabulary), theirs: edited(r, base, vocabulary) };
}

describe("bit-parallel alignment", () => {
  test("gives the table's map and merge on 3,000 seeded cases", () => {
    for (let seed = 1; seed <= 3000; seed++) {
      const { base, ours, theirs } = seededCase(seed);
      const context = `seed ${seed}`;
      for (const other of [ours, theirs]) {
        const expected = tableAlignLines(base, other);
        const got = alignLines(base, other);
        expect(got && [...got], context).toEqual(expected && [...expected]);
      }
      const texts = [base, ours, theirs].map((l) => l.join("\n")) as [string, string, string];
      expect(threeWayMerge(...texts), context).toEqual(threeWayMerge(...texts, tableAlignLines));
    }
  });

  test("gives the table's map on middles of 1,000 lines", () => {
    const r = seededRandom(7);
    for (const vocabulary of vocabularies) {
      const a = lines(r, 1_000, vocabulary);
      const b = lines(r, 1_000, vocabulary);
      expect([...alignLines(a, b)!]).toEqual([...tableAlignLines(a, b)!]);
    }
  });
});
