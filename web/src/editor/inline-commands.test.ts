// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { autocompletion, completionStatus } from "@codemirror/autocomplete";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState, Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { MarkdownCommand } from "./context";
import { formatStateAt } from "./format-state";
import { insertLink, insertMention, insertNoteLink, wrapInline } from "./inline-commands";
import { apply, markdownSupport, markedOf, stateOf } from "./test-support";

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

// View commands: they change the text, then open the completion picker.
describe("note links and mentions", () => {
  const picker = autocompletion({ override: [(cx) => ({ from: cx.pos, options: [{ label: "Plan" }] })] });
  function run(command: (view: EditorView) => boolean, marked: string, readOnly = false) {
    const events: (string | undefined)[] = [];
    const record = EditorView.updateListener.of((update) => {
      for (const tr of update.transactions) if (tr.docChanged) events.push(tr.annotation(Transaction.userEvent));
    });
    const view = new EditorView({
      state: stateOf(marked, [markdownSupport(), picker, record, EditorState.readOnly.of(readOnly)]),
      parent: document.body,
    });
    const result = command(view);
    const out = { result, marked: markedOf(view.state), picker: completionStatus(view.state), events };
    view.destroy();
    return out;
  }

  const cases: { name: string; command: (view: EditorView) => boolean; doc: string; expected: string }[] = [
    { name: "note link at the cursor", command: insertNoteLink, doc: "see ‸", expected: "see [[‸]]" },
    { name: "note link around a selection puts the cursor after it", command: insertNoteLink, doc: "see «Plan» now", expected: "see [[Plan‸]] now" },
    { name: "note link per range", command: insertNoteLink, doc: "‸ and ‸", expected: "[[‸]] and [[‸]]" },
    { name: "mention after a space", command: insertMention, doc: "hi ‸", expected: "hi @‸" },
    { name: "mention after a letter gets a space", command: insertMention, doc: "hi‸", expected: "hi @‸" },
    { name: "mention after an astral letter gets a space", command: insertMention, doc: "\u{1D49C}‸", expected: "\u{1D49C} @‸" },
    { name: "mention after a hyphen gets a space", command: insertMention, doc: "a-‸", expected: "a- @‸" },
    { name: "mention after an opening parenthesis", command: insertMention, doc: "(‸", expected: "(@‸" },
    { name: "mention takes the selected text", command: insertMention, doc: "to «Ann»", expected: "to @Ann‸" },
    { name: "mention at the document start", command: insertMention, doc: "‸", expected: "@‸" },
  ];
  it.each(cases)("$name", ({ command, doc, expected }) => {
    expect(run(command, doc)).toEqual({ result: true, marked: expected, picker: "pending", events: ["input"] });
  });

  it("refuses read-only editors", () => {
    for (const command of [insertNoteLink, insertMention]) {
      expect(run(command, "a ‸", true)).toEqual({ result: false, marked: "a ‸", picker: null, events: [] });
    }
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
