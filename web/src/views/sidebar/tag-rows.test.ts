import { describe, expect, it } from "vitest";
import type { TagNode } from "../library";
import { tabStop, tagRowName, tagRowNumber, tagTreeKey, visibleTagRows } from "./tag-rows";

const leaf = (path: string, count: number): TagNode => ({ path, name: path.split("/").pop()!, count, total: count, children: [] });
const tree: TagNode[] = [
  { path: "Projects", name: "Projects", count: 0, total: 3, children: [leaf("Projects/acme", 2), leaf("Projects/zen", 1)] },
  leaf("solo", 1),
];

describe("tag rows", () => {
  it("children show under expanded parents, compared by tag key", () => {
    expect(visibleTagRows(tree, []).map((r) => r.node.path)).toEqual(["Projects", "solo"]);
    const rows = visibleTagRows(tree, [" projects "]);
    expect(rows.map((r) => [r.node.path, r.depth, r.parent])).toEqual([
      ["Projects", 0, null],
      ["Projects/acme", 1, 0],
      ["Projects/zen", 1, 0],
      ["solo", 0, null],
    ]);
    expect(rows.map(tagRowNumber)).toEqual([0, 2, 1, 1]);
    expect(tagRowNumber(visibleTagRows(tree, [])[0]!)).toBe(3);
    expect([tagRowName(tree[0]!), tagRowName(tree[1]!)]).toEqual(["Projects, 3 notes", "solo, 1 note"]);
  });

  const collapsed = visibleTagRows(tree, []);
  const open = visibleTagRows(tree, ["projects"]);
  it.each([
    { name: "down clamps at the end", rows: collapsed, index: 1, key: "ArrowDown", expected: { focus: 1 } },
    { name: "up clamps at the start", rows: collapsed, index: 0, key: "ArrowUp", expected: { focus: 0 } },
    { name: "right expands a collapsed parent", rows: collapsed, index: 0, key: "ArrowRight", expected: { toggle: 0 } },
    { name: "right enters an expanded parent", rows: open, index: 0, key: "ArrowRight", expected: { focus: 1 } },
    { name: "left collapses an expanded parent", rows: open, index: 0, key: "ArrowLeft", expected: { toggle: 0 } },
    { name: "left goes to the parent", rows: open, index: 2, key: "ArrowLeft", expected: { focus: 0 } },
    { name: "End", rows: open, index: 0, key: "End", expected: { focus: 3 } },
    { name: "Home", rows: open, index: 3, key: "Home", expected: { focus: 0 } },
    { name: "Space opens", rows: open, index: 1, key: " ", expected: { open: 1 } },
    { name: "other keys pass", rows: open, index: 1, key: "a", expected: null },
  ])("$name", ({ rows, index, key, expected }) => {
    expect(tagTreeKey(rows, index, key)).toEqual(expected);
  });

  it.each([
    { last: "projects/zen", selected: "solo", expected: 2 },
    { last: "gone", selected: "solo", expected: 3 },
    { last: null, selected: null, expected: 0 },
  ])("tab stop $expected", ({ last, selected, expected }) => {
    expect(tabStop(open, last, selected)).toBe(expected);
  });
});
