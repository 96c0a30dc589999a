import { describe, expect, it } from "vitest";
import type { TagNode } from "../library";
import { localNote } from "../../store/test-fixtures.ts";
import { NoteSummaries } from "../library";
import { sameTagInputs, tabStop, tagInputs, tagRowName, tagRowNumber, tagTreeKey, visibleTagRows } from "./tag-rows";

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

describe("what the tag tree is built from", () => {
  const summaries = new NoteSummaries();
  const summaryOf = (note: ReturnType<typeof localNote>) => summaries.entry(note).summary;
  const notes = [localNote({ key: "a", body: "#x/y" }), localNote({ key: "b", body: "#z" })];
  const before = tagInputs(notes, summaryOf);
  it.each([
    { name: "new records, same bodies (a pull)", next: notes.map((n) => ({ ...n })), same: true },
    { name: "a body with other tags", next: [notes[0], { ...notes[1], body: "#w" }], same: false },
    { name: "a body with the same tags", next: [notes[0], { ...notes[1], body: "#z\nmore" }], same: true },
    { name: "a body with one tag more", next: [notes[0], { ...notes[1], body: "#z #v" }], same: false },
    { name: "a note archived", next: [notes[0], { ...notes[1], archived: true }], same: false },
    { name: "another order", next: [notes[1], notes[0]], same: false },
    { name: "a note gone", next: [notes[0]], same: false },
  ])("$name", ({ next, same }) => expect(sameTagInputs(before, tagInputs(next, summaryOf))).toBe(same));
});
