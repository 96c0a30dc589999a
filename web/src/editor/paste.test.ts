import { describe, expect, it } from "vitest";
import { cleanPaste, pasteCommand } from "./paste";
import { apply } from "./test-support";

describe("cleanPaste", () => {
  const plain = { inCode: false, quotePrefix: "", atLineStart: false };
  const cases: { name: string; text: string; options?: Partial<typeof plain>; expected: string }[] = [
    { name: "line breaks become line feeds", text: "a\r\nb\rc\u2028d", expected: "a\nb\nc\nd" },
    { name: "zero-width space, word joiner and BOM are dropped", text: "\uFEFFa\u200Bb\u2060c", expected: "abc" },
    { name: "an emoji ZWJ sequence survives", text: "👩\u200D💻 and می\u200Cخواهم", expected: "👩\u200D💻 and می\u200Cخواهم" },
    { name: "control characters go, tabs stay", text: "a\u0007\tb\u009F", expected: "a\tb" },
    { name: "bullets from word processors", text: "  • one\n◦\ttwo", expected: "  - one\n- two" },
    { name: "no-break spaces and trailing white space", text: "a\u00A0b  \nc\t", expected: "a b\nc" },
    { name: "inside code only line breaks and invisibles change", text: "a\tb  \r\n• c\u200B", options: { inCode: true }, expected: "a\tb  \n• c" },
    { name: "tab-separated lines at a line start become a table", text: "h1\th2\n\nx|y\tz\n", options: { atLineStart: true }, expected: "| h1   | h2  |\n| ---- | --- |\n| x\\|y | z   |" },
    { name: "tab-separated lines mid-line stay text", text: "a\tb\nc\td", expected: "a\tb\nc\td" },
    { name: "rows of unequal width stay text", text: "a\tb\nc", options: { atLineStart: true }, expected: "a\tb\nc" },
    { name: "quote prefix goes on every later line", text: "• one\n• two", options: { quotePrefix: "> " }, expected: "- one\n> - two" },
  ];
  it.each(cases)("$name", ({ text, options, expected }) => {
    expect(cleanPaste(text, { ...plain, ...options })).toBe(expected);
  });
});

describe("pasteCommand", () => {
  it("reads the quote prefix and line start from the caret's line", () => {
    const result = apply(pasteCommand("• one\n• two"), "> ‸");
    expect(result).toEqual({ marked: "> - one\n> - two‸", userEvent: "input.paste" });
  });
  it("turns pasted cells into a table on an empty line but not inside code", () => {
    const tsv = "a\tb\nc\td\ne\tf";
    expect(apply(pasteCommand(tsv), "‸").marked).toBe("| a   | b   |\n| --- | --- |\n| c   | d   |\n| e   | f   |‸");
    expect(apply(pasteCommand(tsv), "x ‸").marked).toBe(`x ${tsv}‸`);
    expect(apply(pasteCommand(tsv), "```\n‸\n```").marked).toBe(`\`\`\`\n${tsv}‸\n\`\`\``);
  });
});
