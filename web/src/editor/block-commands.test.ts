import { describe, expect, it } from "vitest";
import { blockCommand, type BlockType } from "./block-commands";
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
