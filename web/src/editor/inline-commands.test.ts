import { describe, expect, it } from "vitest";
import type { MarkdownCommand } from "./context";
import { formatStateAt } from "./format-state";
import { insertLink, wrapInline } from "./inline-commands";
import { apply, stateOf } from "./test-support";
import { ensureSyntaxTree } from "@codemirror/language";

const cases: { name: string; command: MarkdownCommand; doc: string; expected: string }[] = [
  { name: "bold inside a word wraps the word", command: wrapInline("strong"), doc: "a wo‸rd b", expected: "a **wo‸rd** b" },
  { name: "bold again unwraps", command: wrapInline("strong"), doc: "a **wo‸rd** b", expected: "a wo‸rd b" },
  { name: "bold at a word's edge inserts a pair", command: wrapInline("strong"), doc: "word‸ x", expected: "word**‸** x" },
  { name: "bold per line over three lines", command: wrapInline("strong"), doc: "«one \n  two\nthree»", expected: "**«one** \n  **two**\n**three»**" },
  { name: "white-space selection is left alone", command: wrapInline("strong"), doc: "a« »b", expected: "a« »b" },
  { name: "code inside a word inserts an empty pair", command: wrapInline("code"), doc: "wo‸rd", expected: "wo`‸`rd" },
  { name: "math inside a word inserts an empty pair", command: wrapInline("math"), doc: "wo‸rd", expected: "wo$‸$rd" },
  { name: "strikethrough wraps a selection", command: wrapInline("strikethrough"), doc: "«gone»", expected: "~~«gone»~~" },
  { name: "underline uses tags", command: wrapInline("underline"), doc: "«u»", expected: "<u>«u»</u>" },
  { name: "red on a plain highlight adds the emoji", command: wrapInline("highlight", "red"), doc: "==te‸xt==", expected: "==\u{1F534}te‸xt==" },
  { name: "default on a red highlight removes it", command: wrapInline("highlight"), doc: "==\u{1F534}te‸xt==", expected: "te‸xt" },
  { name: "link around the selection selects the URL", command: insertLink(), doc: "«site»", expected: "[site](«https://»)" },
];

describe("inline commands", () => {
  it.each(cases)("$name", ({ command, doc, expected }) => {
    expect(apply(command, doc).marked).toBe(expected);
  });
});

describe("formatStateAt", () => {
  const at = (marked: string) => {
    const state = stateOf(marked);
    return formatStateAt(state, ensureSyntaxTree(state, state.doc.length, 5000)!);
  };
  it("counts strong emphasis only after its opening marks", () => {
    expect(at("‸**bold**").inline).toEqual([]);
    expect(at("**‸bold**").inline).toEqual(["strong"]);
    expect(at("**bold**‸").inline).toEqual(["strong"]);
    expect(at("***‸x***").inline).toEqual(expect.arrayContaining(["strong", "emphasis"]));
  });
  it("reads blocks and the line prefix", () => {
    expect(at("## Ti‸tle")).toMatchObject({ heading: 2, list: null });
    expect(at("- [x] do‸ne")).toMatchObject({ list: "task", taskChecked: true });
    expect(at("> 1. q‸")).toMatchObject({ quote: true, list: "ordered" });
    expect(at("```\n- co‸de\n```")).toMatchObject({ codeBlock: true, list: null });
    expect(at("| a‸ | b |\n| --- | --- |")).toMatchObject({ table: true });
    expect(at("[li‸nk](x)")).toMatchObject({ link: true });
  });
  it("reads callouts and highlight colours", () => {
    expect(at("> [!TIP]\n> ti‸p")).toMatchObject({ callout: "tip", quote: false });
    expect(at("==\u{1F7E2}gr‸een==")).toMatchObject({ inline: ["highlight"], highlightColor: "green" });
  });
});
