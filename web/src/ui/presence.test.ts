import { describe, expect, it } from "vitest";
import { presenceClass } from "./presence";

describe("presenceClass", () => {
  // FNV-1a of "a" is 0xe40c292c, read signed -468965076: 4 picks vermilion. The same class
  // comes out on every device.
  it.each([
    { key: "", expected: "c-rose" },
    { key: "a", expected: "c-vermilion" },
    { key: "user-1", expected: "c-vermilion" },
    { key: "Ada Lovelace", expected: "c-fern" },
    { key: "😀", expected: "c-cobalt" },
  ])("$key → $expected", ({ key, expected }) => {
    expect(presenceClass(key)).toBe(expected);
  });
});
