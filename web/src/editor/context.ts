// The shared shape of Markdown commands and the tree helpers they use.
import type { EditorState, Line, TransactionSpec } from "@codemirror/state";
import type { SyntaxNode, Tree } from "@lezer/common";

/** What every Markdown command receives: the state and a tree covering the selection. */
export interface CommandContext {
  state: EditorState;
  tree: Tree;
}

/** A Markdown command: a change to make, or null when it does not apply. */
export type MarkdownCommand = (context: CommandContext) => TransactionSpec | null;

/** Blocks whose lines are not Markdown structure. */
export const codeLikeBlocks: ReadonlySet<string> = new Set(["FencedCode", "CodeBlock", "MathBlock", "FrontMatter"]);

/** The innermost node at `pos` (looking to `side`) with one of `names`, or null. */
export function ancestorOfType(
  tree: Tree,
  pos: number,
  names: string | ReadonlySet<string>,
  side: -1 | 0 | 1 = 0,
): SyntaxNode | null {
  const match = typeof names === "string" ? (name: string) => name === names : (name: string) => names.has(name);
  for (let node: SyntaxNode | null = tree.resolveInner(pos, side); node; node = node.parent) {
    if (match(node.name)) return node;
  }
  return null;
}

/** The lines touched by any selection range, each once, in document order. */
export function selectedLines(state: EditorState): Line[] {
  const seen = new Set<number>();
  const lines: Line[] = [];
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from).number;
    let last = state.doc.lineAt(range.to).number;
    // A range that ends exactly at a line start does not take that line.
    if (last > first && state.doc.line(last).from === range.to) last--;
    for (let n = first; n <= last; n++) {
      if (!seen.has(n)) {
        seen.add(n);
        lines.push(state.doc.line(n));
      }
    }
  }
  return lines.sort((a, b) => a.number - b.number);
}

export function inCodeBlock(context: CommandContext, pos: number): boolean {
  return (
    ancestorOfType(context.tree, pos, codeLikeBlocks, -1) !== null ||
    ancestorOfType(context.tree, pos, codeLikeBlocks, 1) !== null
  );
}

/** A line counts as code when its start lies inside a code-like block. */
export function lineInCode(context: CommandContext, line: Line): boolean {
  return inCodeBlock(context, line.from);
}
