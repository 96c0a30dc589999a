// Helpers shared by the model's tests and benchmarks; not part of the model's interface.
import type { Tree } from "@lezer/common";

/** A small seeded generator (mulberry32): the same seed gives the same numbers in [0, 1). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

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
