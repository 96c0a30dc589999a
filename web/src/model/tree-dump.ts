// A compact, readable form of a syntax tree, for tests and debugging:
// `Document(Paragraph(Hashtag(HashtagMark)))`, with `name"text"` for leaves when asked.
import type { Tree, SyntaxNode } from "@lezer/common";

export interface DumpOptions {
  /** Show the source text of childless nodes. */
  text?: string;
  /** Node names to print without their children. */
  collapse?: ReadonlySet<string>;
}

/** Prints the tree in nested-parentheses form; anonymous nodes are skipped. */
export function dumpTree(tree: Tree | SyntaxNode, options: DumpOptions = {}): string {
  const top = "topNode" in tree ? tree.topNode : tree;
  const out: string[] = [];
  // Written in one pass with an explicit stack of the nodes still open: the printed tree may
  // be deeper than the call stack, and joining each level's text would copy it once a level.
  const open: SyntaxNode[] = [];
  let node: SyntaxNode | null = top;
  while (node) {
    const first: SyntaxNode | null = options.collapse?.has(node.name) ? null : node.firstChild;
    if (first) {
      out.push(node.name, "(");
      open.push(node);
      node = first;
      continue;
    }
    out.push(options.text !== undefined ? `${node.name}${JSON.stringify(options.text.slice(node.from, node.to))}` : node.name);
    // Close every node whose last child this was, then go on with the next sibling.
    for (;;) {
      if (node === top) {
        node = null;
        break;
      }
      const next: SyntaxNode | null = node.nextSibling;
      if (next) {
        out.push(",");
        node = next;
        break;
      }
      out.push(")");
      node = open.pop() as SyntaxNode;
    }
  }
  return out.join("");
}
