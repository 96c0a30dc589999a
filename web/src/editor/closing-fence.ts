// A closing fence typed inside a fenced code block lands where it closes the block. Return
// copies a code line's indentation, so a fence typed on the next line starts as deep as the
// code: four spaces in, it is code and the block stays open. The completed fence moves back to
// the opening fence's indentation.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { columnWidth } from "./line-prefix";

// Quote marks, then the indentation, then a fence run: the text before the caret on a fence line.
const fenceLine = /^((?:[ \t]*>[ \t]?)*)([ \t]*)(`+|~+)$/;
const quotePrefix = /^(?:[ \t]*>[ \t]?)*/;

function fencedCodeAt(state: EditorState, pos: number): SyntaxNode | null {
  const tree = ensureSyntaxTree(state, pos, 50) ?? syntaxTree(state);
  for (let node: SyntaxNode | null = tree.resolveInner(pos, -1); node; node = node.parent) {
    if (node.name === "FencedCode") return node;
  }
  return null;
}

/**
 * The change that types `text` at the empty caret `pos` with the fence it completes moved to the
 * opening fence's indentation, or null when the typing completes no closing fence too deep.
 */
export function closingFenceTyping(state: EditorState, pos: number, text: string): TransactionSpec | null {
  if (text !== "`" && text !== "~") return null;
  const doc = state.doc;
  const line = doc.lineAt(pos);
  if (line.text.slice(pos - line.from).trim() !== "") return null;
  const typed = fenceLine.exec(line.text.slice(0, pos - line.from) + text);
  if (!typed) return null;
  const [, quote, indent, run] = typed;
  const block = fencedCodeAt(state, pos);
  const open = block?.firstChild;
  if (!block || !open || open.name !== "CodeMark" || doc.lineAt(block.from).number >= line.number) return null;
  const opening = doc.sliceString(open.from, open.to);
  if (run[0] !== opening[0] || run.length < opening.length) return null;
  // The opening fence's own indentation: its leading white space, or as many spaces as what
  // stands before it (a list marker) is wide.
  const openLine = doc.lineAt(open.from);
  const before = openLine.text.slice(0, open.from - openLine.from);
  const own = before.slice(quotePrefix.exec(before)![0].length);
  const target = /^[ \t]*$/.test(own) ? own : " ".repeat(columnWidth(own));
  if (columnWidth(indent) <= columnWidth(target)) return null;
  const indentFrom = line.from + quote.length;
  const changes = state.changes([
    { from: indentFrom, to: indentFrom + indent.length, insert: target },
    { from: pos, insert: text },
  ]);
  return { changes, selection: EditorSelection.cursor(changes.mapPos(pos, 1)), userEvent: "input.type", scrollIntoView: true };
}

export const closingFenceDedent = EditorView.inputHandler.of((view, from, to, text) => {
  const sel = view.state.selection;
  if (from !== to || sel.ranges.length !== 1 || !sel.main.empty || sel.main.head !== from || view.state.readOnly) return false;
  const spec = closingFenceTyping(view.state, from, text);
  if (!spec) return false;
  view.dispatch(spec);
  return true;
});
