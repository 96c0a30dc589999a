// Where a click on a rendered formula or diagram puts the caret, and where Up and Down go next
// to a replaced block.
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { previewState } from "./preview-test-support";
import { moveIntoBlock, nearestSourcePlace } from "./rendered-blocks";

function nodeNamed(state: EditorState, name: string): SyntaxNode {
  let found: SyntaxNode | null = null;
  syntaxTree(state).iterate({ enter: (n) => (found ??= n.name === name ? n.node : null) === null });
  if (!found) throw new Error(`no ${name}`);
  return found;
}

describe("the source place nearest to a click", () => {
  const fence = "`".repeat(3);
  // `‸` marks where the click should land.
  const cases = [
    { name: "an inline formula's left edge", doc: "a $‸x+y$ b", node: "InlineMath", x: 0, y: 0.5 },
    { name: "an inline formula's middle", doc: "a $x+‸y$ b", node: "InlineMath", x: 0.7, y: 0.5 },
    { name: "an inline formula's right edge", doc: "a $x+y‸$ b", node: "InlineMath", x: 1, y: 0.5 },
    { name: "a formula block's top left", doc: "$$\n‸a+b\nc+d\n$$", node: "MathBlock", x: 0, y: 0.1 },
    { name: "a formula block's bottom right", doc: "$$\na+b\nc+d‸\n$$", node: "MathBlock", x: 1, y: 0.9 },
    { name: "a formula block in a quote, below the middle", doc: "> $$\n> a\n> c+‸d\n> $$", node: "MathBlock", x: 0.5, y: 0.6 },
    { name: "an empty formula block", doc: "$$‸\n$$", node: "MathBlock", x: 0.5, y: 0.5 },
    { name: "a diagram's middle line", doc: `${fence}mermaid\ngraph TD\nA-‸->B\nB-->C\n${fence}`, node: "FencedCode", x: 0.4, y: 0.5 },
    { name: "a point outside the rendering", doc: `${fence}mermaid\ngraph TD\nB-->C‸\n${fence}`, node: "FencedCode", x: 3, y: 7 },
  ];
  it.each(cases)("$name", ({ doc, node, x, y }) => {
    const state = previewState(doc.replace("‸", ""));
    expect(nearestSourcePlace(state, nodeNamed(state, node), x, y)).toBe(doc.indexOf("‸"));
  });
});

describe("Up and Down next to a replaced block", () => {
  const note = "intro\n\n$$\nx^2\nlonger\n$$\n\nafter";
  const state = previewState(note);
  const at = (text: string) => note.indexOf(text);
  const cases = [
    { name: "Down onto the block lands on its first line, the column kept within it", head: at("\n\n$$"), movedTo: at("$$") + 1, forward: true, expected: at("$$") + 2 },
    { name: "Down past the block lands on its first line", head: at("\n$$"), movedTo: at("after"), forward: true, expected: at("$$") },
    { name: "Up onto the block lands on its last line, same column", head: at("after") + 1, movedTo: at("$$\n\nafter"), forward: false, expected: at("$$\n\nafter") + 1 },
    { name: "Up within the lines below it is left alone", head: at("after"), movedTo: at("\n\nafter") + 1, forward: false, expected: null },
    { name: "Down before reaching it is left alone", head: 2, movedTo: 6, forward: true, expected: null },
  ];
  it.each(cases)("$name", ({ head, movedTo, forward, expected }) => {
    expect(moveIntoBlock(state, head, movedTo, forward)).toBe(expected);
  });

  it("leaves a block shown as source to the plain move", () => {
    const shown = previewState(`${note.slice(0, at("x^2"))}‸${note.slice(at("x^2"))}`);
    expect(moveIntoBlock(shown, at("after"), at("$$\n\nafter"), false)).toBe(null);
  });
});
