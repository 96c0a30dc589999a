import { describe, expect, it } from "vitest";
import { mentionListPlace, type Box } from "./mention-placement.ts";

// A field 40 px tall at 300 px in a 316 px wide rail; the list is 80 × 220 px.
const box = (top: number, bottom: number, left = 30, right = 290): Box => ({ top, bottom, left, right });
const field = box(300, 340);
const list = { height: 80, width: 220 };

describe("mentionListPlace", () => {
  const cases: { name: string; clip: Box; keep: Box | null; expected: ReturnType<typeof mentionListPlace> }[] = [
    { name: "room above, nothing to keep: above", clip: box(0, 800), keep: null, expected: { side: "above", gap: 6 } },
    { name: "the quote right above the field: below", clip: box(0, 800), keep: box(250, 294), expected: { side: "below", gap: 6 } },
    { name: "a quote above, out of the list's way: above", clip: box(0, 800), keep: box(100, 150), expected: { side: "above", gap: 6 } },
    { name: "a quote only beside the list: above", clip: box(0, 800), keep: box(250, 294, 260, 290), expected: { side: "above", gap: 6 } },
    { name: "the panel cuts off the top: below", clip: box(260, 800), keep: null, expected: { side: "below", gap: 6 } },
    { name: "quote above, no room below: above the quote", clip: box(0, 400), keep: box(250, 294), expected: { side: "above", gap: 56 } },
    { name: "no room anywhere, more above", clip: box(200, 400), keep: box(250, 294), expected: { side: "above", gap: 6 } },
    { name: "no room anywhere, more below", clip: box(270, 420), keep: box(280, 294), expected: { side: "below", gap: 6 } },
  ];
  it.each(cases)("$name", ({ clip, keep, expected }) => {
    expect(mentionListPlace(field, list, clip, keep)).toEqual(expected);
  });
});
