// The mounted rows of a long list: gapless placement by measured heights and guesses, and
// the selected row kept wherever it is.
import { describe, expect, it } from "vitest";
import { rowWindow, type RowWindowInput } from "./row-window";

const keys = Array.from({ length: 1000 }, (_, i) => `k${i}`);
const input = (fields: Partial<RowWindowInput>): RowWindowInput => ({
  keys,
  heights: new Map(),
  guess: 100,
  scrollTop: 0,
  viewport: 500,
  selected: -1,
  ...fields,
});

describe("rowWindow", () => {
  it.each([
    { name: "at the top: the screen and one below", fields: {}, expected: { start: 0, end: 10, before: 0, after: 99_000, pinned: null } },
    {
      name: "in the middle: a screen either side",
      fields: { scrollTop: 50_000 },
      expected: { start: 495, end: 510, before: 49_500, after: 49_000, pinned: null },
    },
    {
      name: "at the end, the selected first row pinned at its place",
      fields: { scrollTop: 99_500, selected: 0 },
      expected: { start: 990, end: 1000, before: 99_000, after: 0, pinned: { index: 0, top: 0 } },
    },
    {
      name: "measured rows move the ones below",
      fields: { heights: new Map([["k0", 40], ["k1", 60]]), scrollTop: 1000, selected: 999 },
      expected: { start: 6, end: 21, before: 500, after: 97_900, pinned: { index: 999, top: 99_800 } },
    },
    {
      name: "a selected row in range is not pinned",
      fields: { scrollTop: 0, selected: 3 },
      expected: { start: 0, end: 10, before: 0, after: 99_000, pinned: null },
    },
    {
      name: "scrolled past the end of a list that got shorter",
      fields: { keys: keys.slice(0, 20), scrollTop: 50_000 },
      expected: { start: 15, end: 20, before: 1500, after: 0, pinned: null },
    },
    { name: "not laid out yet: a first screen's worth", fields: { viewport: 0 }, expected: { start: 0, end: 18, before: 0, after: 98_200, pinned: null } },
    { name: "empty", fields: { keys: [] }, expected: { start: 0, end: 0, before: 0, after: 0, pinned: null } },
  ])("$name", ({ fields, expected }) => {
    const window = rowWindow(input(fields));
    expect(window).toEqual(expected);
    // Gapless: the space before, the mounted rows and the space after make the whole list.
    const all = input(fields);
    const height = (at: number) => all.heights.get(all.keys[at]) ?? all.guess;
    let mounted = 0;
    for (let at = window.start; at < window.end; at++) mounted += height(at);
    let total = 0;
    for (let at = 0; at < all.keys.length; at++) total += height(at);
    expect(window.before + mounted + window.after).toBe(total);
  });
});
