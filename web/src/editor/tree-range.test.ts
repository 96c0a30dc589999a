// The targeted walk must meet exactly the nodes, in the same order and with the same descent,
// as the library's own iterate over the same stretch, on a long note parsed in chunks and only
// partly parsed (stretches past the tree's end).
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNodeRef } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../model/test-support";
import { previewState } from "./preview-test-support";
import { iterateRange } from "./tree-range";

const block = [
  "# Heading **bold** ##",
  "",
  "Para with *em*, **strong\nacross lines**, ~~strike~~, `code`, $x^2$, [link](https://a.b).",
  "",
  "- one **b**\n  - two *i*\n- [x] done",
  "",
  "> quote *q*\n> > nested\n> - [ ] quoted task",
  "",
  "```js\nconst a = 1;\n```",
  "",
  "| a | b |\n|---|---|\n| 1 | 2 |",
  "",
  "$$\nx^2\n$$",
  "",
  "",
  "---",
  "",
].join("\n");
// Long enough to be parsed in chunks; parsed only part of the way.
const note = Array.from({ length: 150 }, (_, i) => block.replace("Para", `Para ${i}`)).join("\n");
const state = previewState(note, { parseTo: Math.floor(note.length * 0.7) });
const tree = syntaxTree(state);

type Enter = (node: SyntaxNodeRef) => boolean;
const containers = new Set(["Document", "Blockquote", "BulletList", "OrderedList", "ListItem"]);
const descents: { name: string; enter: Enter }[] = [
  { name: "everything", enter: () => true },
  { name: "containers only", enter: (node) => containers.has(node.name) },
  { name: "nothing below the top", enter: (node) => node.name === "Document" },
  { name: "by a hash of the node", enter: (node) => (node.from * 31 + node.name.length) % 3 !== 0 },
];

function visits(walk: (enter: Enter) => void, enter: Enter): string[] {
  const out: string[] = [];
  walk((node) => {
    out.push(`${node.name} ${node.from}-${node.to}`);
    return enter(node);
  });
  return out;
}

function expectSameWalk(from: number, to: number, label: string): void {
  for (const { name, enter } of descents) {
    const expected = visits((e) => tree.iterate({ from, to, enter: e }), enter);
    expect(visits((e) => iterateRange(tree, from, to, e), enter), `${label}, descending into ${name}`).toEqual(expected);
  }
}

// Node boundaries, where "ends included" matters.
const boundaries: number[] = [];
tree.iterate({ enter: (node) => void boundaries.push(node.from, node.to) });

describe("iterateRange", () => {
  it("has a chunked, partly parsed tree to walk", () => {
    expect(tree.length).toBeLessThan(note.length);
    expect(tree.children.length).toBeGreaterThan(3);
  });

  it.each([
    { name: "the whole tree", from: 0, to: tree.length },
    { name: "the start", from: 0, to: 0 },
    { name: "the tree's end", from: tree.length, to: tree.length },
    { name: "past the tree's end", from: tree.length + 1, to: note.length },
    { name: "across the tree's end", from: tree.length - 50, to: note.length },
    { name: "one paragraph's line", from: note.indexOf("Para 100"), to: note.indexOf("Para 100") + 10 },
  ])("walks $name as iterate does", ({ name, from, to }) => expectSameWalk(from, to, name));

  it("walks random stretches and points at node boundaries as iterate does", () => {
    const seed = 1610;
    const random = seededRandom(seed);
    const pick = () => boundaries[Math.floor(random() * boundaries.length)] + Math.floor(random() * 3) - 1;
    for (let i = 0; i < 300; i++) {
      const a = Math.max(0, pick());
      const b = i % 3 === 0 ? a : Math.max(0, Math.min(note.length, a + Math.floor(random() * 2000)));
      expectSameWalk(Math.min(a, b), Math.max(a, b), `seed ${seed}, case ${i}: ${Math.min(a, b)}-${Math.max(a, b)}`);
    }
  });
});
