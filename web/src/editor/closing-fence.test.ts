// A closing fence typed too deep inside a fenced code block moves back to the opening fence's
// indentation; anything else is typed as it comes.
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { closingFenceTyping } from "./closing-fence";
import { markedOf, stateOf } from "./test-support";

const f = "`".repeat(3);

describe("a closing fence typed in a fenced code block", () => {
  // `‸` is the caret; the typed character is a backtick unless the case says otherwise.
  const cases: { name: string; doc: string; text?: string; expected: string | null }[] = [
    { name: "four spaces in moves to the opening's start", doc: `${f}\n    code\n    ${"``"}‸`, expected: `${f}\n    code\n${f}‸` },
    { name: "in a list item moves to the opening's indentation", doc: `- item\n  ${f}\n  x\n      ${"``"}‸`, expected: `- item\n  ${f}\n  x\n  ${f}‸` },
    { name: "after a list marker's fence moves to the marker's width", doc: `- ${f}js\n  x\n      ${"``"}‸`, expected: `- ${f}js\n  x\n  ${f}‸` },
    { name: "in a quote keeps the quote mark", doc: `> ${f}\n> x\n>     ${"``"}‸`, expected: `> ${f}\n> x\n> ${f}‸` },
    { name: "with tildes for a tilde fence", doc: "~~~\n\tx\n\t~~‸", text: "~", expected: "~~~\n\tx\n~~~‸" },
    { name: "a longer run than the opening's", doc: `${f}\n    x\n    ${f}‸`, expected: `${f}\n    x\n${f}\`‸` },
    { name: "shorter than the opening's run stays", doc: `${f}\`\n    x\n    ${"``"}‸`, expected: null },
    { name: "of the other fence character stays", doc: "~~~\n    x\n    ``‸", expected: null },
    { name: "with text after the caret stays", doc: `${f}\n    x\n    ${"``"}‸ y`, expected: null },
    { name: "after other text on the line stays", doc: `${f}\n    x ${"``"}‸`, expected: null },
    { name: "already at the opening's indentation stays", doc: `${f}\n    x\n${"``"}‸`, expected: null },
    { name: "outside a fenced block stays", doc: `para\n\n    ${"``"}‸`, expected: null },
  ];
  it.each(cases)("$name", ({ doc, text = "`", expected }) => {
    const state = stateOf(doc);
    const spec = closingFenceTyping(state, state.selection.main.head, text);
    expect(spec ? markedOf(state.update(spec).state) : null).toBe(expected);
  });

  it("types one change, as typing", () => {
    const state = stateOf(`${f}\n    x\n    ${"``"}‸`);
    const tr = state.update(closingFenceTyping(state, state.selection.main.head, "`")!);
    expect(tr.isUserEvent("input.type")).toBe(true);
    expect(EditorState.create({ doc: tr.newDoc }).doc.line(3).text).toBe(f);
  });
});
