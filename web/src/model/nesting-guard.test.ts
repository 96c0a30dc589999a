import { describe, expect, test } from "vitest";
import { guardNesting, nestingLimit } from "./nesting-guard";
import { parseMarkdown } from "./dialect";

const deep = (mark: string, n: number, rest = "x") => `${mark.repeat(n)}${rest}`;
const blanks = (n: number) => " ".repeat(n);

describe("guardNesting", () => {
  test.each([
    { name: "ordinary text stays the same string", input: "# Title\n- a\n  - b\n> quote\n1. one", expected: "same" },
    { name: "marks up to the limit stay", input: deep("- ", nestingLimit), expected: "same" },
    { name: "a long rule of one bullet stays", input: deep("- ", 500, ""), expected: "same" },
    { name: "a long rule of stars stays", input: deep("* ", 500, ""), expected: "same" },
    { name: "a list past the limit: the further marks are blanks", input: deep("- ", 300), expected: `${deep("- ", nestingLimit, "")}${blanks(400)}x` },
    { name: "a quote past the limit", input: deep("> ", 300), expected: `${deep("> ", nestingLimit, "")}${blanks(400)}x` },
    { name: "quotes past the limit with nothing after them", input: deep(">", 300, ""), expected: `${deep(">", nestingLimit, "")}${blanks(200)}` },
    { name: "ordered marks count", input: deep("12. ", 150), expected: `${deep("12. ", nestingLimit, "")}${blanks(200)}x` },
    { name: "only the deep line changes", input: `a\n${deep("> - ", 60)}\nb`, expected: `a\n${deep("> - ", 50, "")}${blanks(40)}x\nb` },
    { name: "a dash without a blank is text, not a mark", input: `${deep("- ", 50, "")}${"-".repeat(300)}`, expected: "same" },
  ])("$name", ({ input, expected }) => {
    const guarded = guardNesting(input);
    if (expected === "same") expect(guarded).toBe(input);
    else expect(guarded).toBe(expected);
    expect(guarded.length).toBe(input.length);
  });

  test("a list past the limit parses to the limit's depth", () => {
    const tree = parseMarkdown(deep("- ", 5_000));
    let depth = 0;
    tree.iterate({ enter: (node) => void (node.name === "BulletList" && depth++) });
    expect(depth).toBe(nestingLimit);
  });
});
