// Helpers shared by the model's tests and benchmarks; not part of the model's interface.
import type { Tree } from "@lezer/common";

// The notes peer's seeded generator serves the model's random tests too.
export { seededRandom } from "../../../testing/peer/random.ts";

/** Every node with its range, one per line, indented by depth: two trees are the same document
 *  tree when these agree. */
export function treeShape(tree: Tree): string {
  const lines: string[] = [];
  let depth = 0;
  tree.iterate({
    enter(node) {
      lines.push(`${" ".repeat(depth++)}${node.name} ${node.from}-${node.to}`);
    },
    leave() {
      depth--;
    },
  });
  return lines.join("\n");
}
