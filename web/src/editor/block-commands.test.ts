import { describe, expect, it } from "vitest";
import { blockCommand, type BlockType } from "./block-commands";
import { columnWidth, markerText, markerWidth, parseLinePrefix, prefixIndentWidth, type LinePrefix, type ListMarker } from "./line-prefix";
import { apply } from "./test-support";

interface Case {
  name: string;
  block: BlockType;
  doc: string;
  expected: string | null;
}

const cases: Case[] = [
  { name: "heading 2 removes existing level-2 marks", block: { type: "heading", level: 2 }, doc: "## Ti‸tle", expected: "Ti‸tle" },
  { name: "heading replaces a list marker", block: { type: "heading", level: 2 }, doc: "- it‸em", expected: "## it‸em" },
  { name: "heading keeps the quote marks", block: { type: "heading", level: 2 }, doc: "> quo‸te", expected: "> ## quo‸te" },
  { name: "heading changes the level", block: { type: "heading", level: 1 }, doc: "### a‸", expected: "# a‸" },
  { name: "heading leaves code alone", block: { type: "heading", level: 1 }, doc: "```\nco‸de\n```", expected: null },
  { name: "paragraph strips marker and task box", block: { type: "paragraph" }, doc: "- [x] do‸ne", expected: "do‸ne" },
  { name: "bullet skips a blank middle line", block: { type: "bullet" }, doc: "«a\n\nb»", expected: "- «a\n\n- b»" },
  { name: "bullet on one blank line", block: { type: "bullet" }, doc: "‸", expected: "- ‸" },
  { name: "ordered numbers bullets", block: { type: "ordered" }, doc: "«- a\n- b»", expected: "«1. a\n2. b»" },
  { name: "ordered again removes the numbers", block: { type: "ordered" }, doc: "«1. a\n2. b»", expected: "«a\nb»" },
  { name: "task keeps the bullet character", block: { type: "task" }, doc: "* it‸em", expected: "* [ ] it‸em" },
  { name: "task keeps a checked box", block: { type: "task" }, doc: "«- [x] a\nb»", expected: "«- [x] a\n- [ ] b»" },
  { name: "task on a task removes marker and box", block: { type: "task" }, doc: "- [ ] a‸", expected: "a‸" },
  { name: "task keeps nested list indentation", block: { type: "task" }, doc: "- a\n  - b‸", expected: "- a\n  - [ ] b‸" },
  { name: "quote adds marks after the indent", block: { type: "quote" }, doc: "«a\n  b»", expected: "> «a\n  > b»" },
  { name: "quote removes one level", block: { type: "quote" }, doc: "«> > a\n> b»", expected: "«> a\nb»" },
  { name: "callout of its own kind dissolves, the title stays a line", block: { type: "callout", callout: "tip" }, doc: "> [!TIP] Title\n> bo‸dy\n>\n>more", expected: "Title\nbo‸dy\n\nmore" },
  { name: "callout dissolving drops a head line without a title", block: { type: "callout", callout: "tip" }, doc: "a\n\n> [!tip]  \n> te‸xt", expected: "a\n\nte‸xt" },
  { name: "callout kinds compare in any case", block: { type: "callout", callout: "tip" }, doc: "> [!Tip]\n>\tx‸", expected: "x‸" },
  { name: "callout of another kind rewrites the marker", block: { type: "callout", callout: "warning" }, doc: "> [!tip] Title\n> te‸xt", expected: "> [!WARNING] Title\n> te‸xt" },
  { name: "callout rewrite from the head line", block: { type: "callout", callout: "caution" }, doc: "> [!NOTE]‸", expected: "> [!CAUTION] ‸" },
  { name: "callout around plain lines", block: { type: "callout", callout: "important" }, doc: "«a\n  b»", expected: "> [!IMPORTANT]\n> «a\n  > b»" },
  { name: "callout in a plain quote nests it", block: { type: "callout", callout: "note" }, doc: "> quo‸te", expected: "> [!NOTE]\n> > quo‸te" },
  { name: "code block on a blank line", block: { type: "codeBlock" }, doc: "a\n‸\nb", expected: "a\n```\n‸\n```\nb" },
  { name: "code block around the selection", block: { type: "codeBlock" }, doc: "«x\ny»", expected: "```\n«x\ny»\n```" },
  { name: "code block inside a fence removes both fences", block: { type: "codeBlock" }, doc: "```js\nco‸de\n```\nafter", expected: "co‸de\nafter" },
  { name: "code block without a closing fence loses only the opening", block: { type: "codeBlock" }, doc: "```\nco‸de\nmore", expected: "co‸de\nmore" },
];

describe("block commands", () => {
  it.each(cases)("$name", ({ block, doc, expected }) => {
    expect(apply(blockCommand(block), doc).marked).toBe(expected);
  });
});

describe("line prefix", () => {
  const bullet = (marker: string): ListMarker => ({ kind: "bullet", marker, number: null, delimiter: null });
  const cases: { name: string; line: string; expected: Partial<LinePrefix> }[] = [
    { name: "a bullet needs a space after it", line: "-item", expected: { list: null, contentStart: 0, markerStart: -1 } },
    { name: "a bare bullet at the line's end", line: "-", expected: { list: bullet("-"), listSpace: "", contentStart: 1, markerStart: 0 } },
    { name: "ordered with a parenthesis", line: "3) x", expected: { list: { kind: "ordered", marker: "3)", number: 3, delimiter: ")" }, contentStart: 3 } },
    { name: "nine digits are a number", line: "123456789. x", expected: { list: { kind: "ordered", marker: "123456789.", number: 123456789, delimiter: "." } } },
    { name: "ten digits are text", line: "1234567890. x", expected: { list: null, contentStart: 0 } },
    { name: "tabs around the marker", line: "\t*\tx", expected: { indent: "\t", list: bullet("*"), listSpace: "\t", contentStart: 3, markerStart: 1 } },
    { name: "nested quotes, list and checked task", line: "> >  + [X] done", expected: { quote: "> > ", listIndent: " ", list: bullet("+"), task: { checked: true }, contentStart: 11, markerStart: 5 } },
    { name: "an open box at the line's end", line: "- [ ]", expected: { task: { checked: false }, contentStart: 5 } },
    { name: "a box needs a space after it", line: "- [x]done", expected: { task: null, contentStart: 2 } },
    { name: "a box needs a space before it", line: "-[ ] a", expected: { list: null, task: null } },
    { name: "heading after the quote", line: ">## T", expected: { quote: ">", heading: 2, contentStart: 4 } },
    { name: "seven marks are no heading", line: "####### x", expected: { heading: 0, contentStart: 0 } },
    { name: "a hashtag is no heading", line: "#tag", expected: { heading: 0 } },
    { name: "list indent counts as content without a marker", line: ">   text", expected: { quote: "> ", listIndent: "  ", contentStart: 2 } },
  ];
  it.each(cases)("$name", ({ line, expected }) => {
    expect(parseLinePrefix(line)).toMatchObject(expected);
  });

  it("measures columns, indents and markers", () => {
    expect(["", "abc", "\t", "  \t", " \t ", "    \t"].map(columnWidth)).toEqual([0, 3, 4, 4, 5, 8]);
    expect(prefixIndentWidth(parseLinePrefix("\t> \t- x"))).toBe(8);
    expect(["x", "- x", "-", "10.   x", "1.\tx"].map((line) => markerWidth(parseLinePrefix(line)))).toEqual([0, 2, 2, 6, 3]);
    const ordered = parseLinePrefix("3) x").list!;
    expect([markerText(ordered), markerText(ordered, 7), markerText(parseLinePrefix("* x").list!, 5)]).toEqual(["3)", "7)", "*"]);
    expect(markerText({ kind: "ordered", marker: "", number: null, delimiter: null })).toBe("1.");
  });
});
