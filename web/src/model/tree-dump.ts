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
  const node = "topNode" in tree ? tree.topNode : tree;
  return dumpNode(node, options);
}

function dumpNode(node: SyntaxNode, options: DumpOptions): string {
  const children: string[] = [];
  if (!options.collapse?.has(node.name)) {
    for (let child = node.firstChild; child; child = child.nextSibling) children.push(dumpNode(child, options));
  }
  if (children.length) return `${node.name}(${children.join(",")})`;
  if (options.text !== undefined) return `${node.name}${JSON.stringify(options.text.slice(node.from, node.to))}`;
  return node.name;
}
