// Rendered formulas and diagrams under the pointer and the arrow keys: a click on one puts the
// caret into its source where the click was nearest (which shows the source), and Up and Down
// enter a replaced block's source line by line instead of stepping over it.
import { syntaxTree } from "@codemirror/language";
import { EditorSelection, Prec, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { blockWidgetField } from "./block-widgets";
import { DiagramWidget, MathWidget } from "./widgets";

/** The rendered elements a click enters. */
const renderedSelector = ".cm-md-math-inline, .cm-md-math-display, .cm-md-diagram";
const blockNames = new Set(["MathBlock", "FencedCode"]);
const textNames = new Set(["MathText", "CodeText"]);

/** Where a node's source text lies, line by line: one stretch per line, in order. */
export function sourceLines(state: EditorState, node: SyntaxNode): { from: number; to: number }[] {
  const doc = state.doc;
  const lines = new Map<number, { from: number; to: number }>();
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (!textNames.has(child.name)) continue;
    for (let n = doc.lineAt(child.from).number; n <= doc.lineAt(child.to).number; n++) {
      const line = doc.line(n);
      const from = Math.max(line.from, child.from);
      const to = Math.min(line.to, child.to);
      const had = lines.get(n);
      lines.set(n, had ? { from: Math.min(had.from, from), to: Math.max(had.to, to) } : { from, to });
    }
  }
  return [...lines.entries()].sort((a, b) => a[0] - b[0]).map(([, stretch]) => stretch);
}

const clamp01 = (x: number) => (Number.isFinite(x) ? Math.min(1, Math.max(0, x)) : 0);

/**
 * The source position nearest to a point of a rendered formula or diagram, the point given as
 * fractions of the rendering's width and height: an inline formula by the width alone, a
 * block by its source lines from top to bottom and the width within the line.
 */
export function nearestSourcePlace(state: EditorState, node: SyntaxNode, x: number, y: number): number {
  if (node.name === "InlineMath") {
    const marks = node.getChildren("MathMark");
    const from = marks[0]?.to ?? node.from;
    const to = marks.length > 1 ? marks[marks.length - 1].from : node.to;
    return from + Math.round(clamp01(x) * Math.max(0, to - from));
  }
  const lines = sourceLines(state, node);
  if (!lines.length) {
    // Nothing written yet: the end of the opening line, where the source begins.
    return Math.min(node.to, state.doc.lineAt(node.from).to);
  }
  const line = lines[Math.min(lines.length - 1, Math.floor(clamp01(y) * lines.length))];
  return line.from + Math.round(clamp01(x) * (line.to - line.from));
}

// The formula or diagram node that a rendered element at `pos` stands for.
function renderedNode(state: EditorState, pos: number, inline: boolean): SyntaxNode | null {
  const tree = syntaxTree(state);
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = tree.resolveInner(pos, side); node; node = node.parent) {
      if (inline ? node.name === "InlineMath" : blockNames.has(node.name)) return node;
    }
  }
  return null;
}

const clicks = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
    const target = event.target instanceof Element ? event.target.closest(renderedSelector) : null;
    if (!target || !view.contentDOM.contains(target)) return false;
    const inline = target.classList.contains("cm-md-math-inline");
    const node = renderedNode(view.state, view.posAtDOM(target), inline);
    if (!node) return false;
    const box = target.getBoundingClientRect();
    const x = box.width > 0 ? (event.clientX - box.left) / box.width : 0;
    const y = box.height > 0 ? (event.clientY - box.top) / box.height : 0;
    const place = nearestSourcePlace(view.state, node, x, y);
    event.preventDefault();
    view.focus();
    view.dispatch({ selection: EditorSelection.cursor(place), userEvent: "select.pointer", scrollIntoView: true });
    return true;
  },
});

/** The formula blocks and diagrams that stand in for their lines now. */
function replacedBlocks(state: EditorState): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  state.field(blockWidgetField, false)?.decorations.between(0, state.doc.length, (from, to, value) => {
    const widget = value.spec.widget;
    if (from < to && (widget instanceof MathWidget || widget instanceof DiagramWidget)) out.push({ from, to });
  });
  return out;
}

/**
 * Up or Down that would land on or past a replaced formula block or diagram: the caret goes
 * onto the block's nearest source line instead (keeping its column where the line allows).
 * `movedTo` is where the plain move lands. Null when the move reaches no such block.
 */
export function moveIntoBlock(state: EditorState, head: number, movedTo: number, forward: boolean): number | null {
  const doc = state.doc;
  const line = doc.lineAt(head);
  let target: { from: number; to: number } | null = null;
  for (const block of replacedBlocks(state)) {
    if (forward ? block.from > line.to && movedTo >= block.from && (!target || block.from < target.from) : block.to < line.from && movedTo <= block.to && (!target || block.to > target.to)) {
      target = block;
    }
  }
  if (!target) return null;
  const into = doc.lineAt(forward ? target.from : target.to);
  return into.from + Math.min(head - line.from, into.length);
}

function vertical(forward: boolean) {
  return (view: EditorView): boolean => {
    const sel = view.state.selection;
    if (sel.ranges.length !== 1 || !sel.main.empty) return false;
    const moved = view.moveVertically(sel.main, forward);
    const place = moveIntoBlock(view.state, sel.main.head, moved.head, forward);
    if (place === null) return false;
    view.dispatch({ selection: EditorSelection.cursor(place), userEvent: "select", scrollIntoView: true });
    return true;
  };
}

/** Clicks on rendered formulas and diagrams, and the vertical moves into their source. */
export const renderedBlockNavigation: Extension = [
  clicks,
  Prec.high(
    keymap.of([
      { key: "ArrowUp", run: vertical(false) },
      { key: "ArrowDown", run: vertical(true) },
    ]),
  ),
];
