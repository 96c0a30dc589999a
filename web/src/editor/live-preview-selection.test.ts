// A caret move decorates again only the lines the old and new selections touch. Whatever it
// keeps must be what a fresh pass over the new state gives: every case compares the kept and
// revised build with a full one, decoration by decoration in the set's own order.
import { EditorSelection, type EditorState, type SelectionRange } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../model/test-support";
import { buildPreview, previewAfterSelection, selectionStretches, type PreviewBuild } from "./live-preview";
import { orderedLines, previewState } from "./preview-test-support";

const note = [
  "---",
  "title: x",
  "---",
  "# Heading **bold** ##",
  "",
  "Para with *em*, **strong",
  "across lines**, ~~strike~~, ==hl==, `code`, $x^2$, [link](https://a.b), ![img](p.png),",
  "[[Note|Alias]], #tag, @Ann Lee, \\*esc, <https://c.d>, [r][ref] and a note[^1].",
  "",
  "Title",
  "===",
  "",
  "- one **b**",
  "  - two *i",
  "    i*",
  "- [x] done",
  "- [ ] todo",
  "",
  "",
  "1. first",
  "2. second",
  "",
  "> quote *q",
  "> q* end",
  "> > nested",
  "> - [ ] quoted task",
  "",
  "> [!warning] Careful",
  "> body",
  "",
  "```js",
  "const a = 1;",
  "const b = 2;",
  "```",
  "",
  "    indented code",
  "",
  "---",
  "",
  "| a | b |",
  "|---|---|",
  "| 1 | 2 |",
  "",
  "$$",
  "x^2",
  "$$",
  "",
  "[^1]: The *note*.",
  "",
  "שורה בעברית",
  "",
  "[ref]: https://r",
  "",
  "last line",
].join("\n");

const at = (text: string, offset = 0) => {
  const index = note.indexOf(text);
  if (index < 0) throw new Error(`no ${text}`);
  return index + offset;
};

const base = previewState(note, { members: [{ name: "Ann Lee", id: "u1" }] });
const length = base.doc.length;
const withSelection = (ranges: SelectionRange[]) => base.update({ selection: EditorSelection.create(ranges) }).state;
const cursor = (pos: number) => withSelection([EditorSelection.cursor(pos)]);

function expectSameAsFresh(kept: PreviewBuild, state: EditorState, visible: { from: number; to: number }[], label: string) {
  const fresh = buildPreview(state, visible);
  expect(orderedLines(state, kept.decorations), label).toEqual(orderedLines(state, fresh.decorations));
  expect(orderedLines(state, kept.atomic), label).toEqual(orderedLines(state, fresh.atomic));
}

// The whole note; a middle slice; two ranges around a folded stretch.
const whole = [{ from: 0, to: length }];
const visibleCases = [
  { name: "the whole note", visible: whole },
  { name: "a slice from the list to the table", visible: [{ from: at("- one"), to: at("| 1 | 2 |") }] },
  {
    name: "two ranges around a fold",
    visible: [
      { from: 0, to: at("# Heading", "# Heading **bold** ##".length) },
      { from: at("Title"), to: length },
    ],
  },
];

const moves: { name: string; from: SelectionRange[]; to: SelectionRange[] }[] = [
  { name: "into a strong emphasis from its other line", from: [EditorSelection.cursor(at("Para"))], to: [EditorSelection.cursor(at("lines**", 3))] },
  { name: "out of an emphasis that runs over two lines", from: [EditorSelection.cursor(at("strong"))], to: [EditorSelection.cursor(at("last line"))] },
  { name: "onto a heading line and off it", from: [EditorSelection.cursor(at("Heading", 2))], to: [EditorSelection.cursor(at("title: x"))] },
  { name: "onto a setext underline", from: [EditorSelection.cursor(at("last line"))], to: [EditorSelection.cursor(at("===", 1))] },
  { name: "into the middle of a fenced block (both fences show)", from: [EditorSelection.cursor(at("indented"))], to: [EditorSelection.cursor(at("const b"))] },
  { name: "out of a fenced block", from: [EditorSelection.cursor(at("const a"))], to: [EditorSelection.cursor(at("Para"))] },
  { name: "onto a bullet's mark", from: [EditorSelection.cursor(at("one **b**", 2))], to: [EditorSelection.cursor(at("- one"))] },
  { name: "into a nested item's emphasis over two lines", from: [EditorSelection.cursor(at("- one"))], to: [EditorSelection.cursor(at("    i*", 5))] },
  { name: "into a task marker", from: [EditorSelection.cursor(at("done"))], to: [EditorSelection.cursor(at("- [x]", 3))] },
  { name: "onto a quote's second line", from: [EditorSelection.cursor(at("quote"))], to: [EditorSelection.cursor(at("q* end", 4))] },
  { name: "onto a quoted task's box", from: [EditorSelection.cursor(at("nested"))], to: [EditorSelection.cursor(at("> - [ ]", 4))] },
  { name: "onto a callout's head", from: [EditorSelection.cursor(at("body"))], to: [EditorSelection.cursor(at("Careful"))] },
  { name: "onto a horizontal rule", from: [EditorSelection.cursor(at("indented"))], to: [EditorSelection.cursor(at("---\n\n|", 1))] },
  { name: "onto a blank line between blocks", from: [EditorSelection.cursor(at("Title"))], to: [EditorSelection.cursor(at("===\n", 4))] },
  { name: "off the second of two blank lines", from: [EditorSelection.cursor(at("todo\n\n\n", 6))], to: [EditorSelection.cursor(at("first"))] },
  { name: "into the table and the formula block", from: [EditorSelection.cursor(at("last line"))], to: [EditorSelection.cursor(at("| 1 |", 2))] },
  { name: "onto a footnote definition", from: [EditorSelection.cursor(at("$$\n\n", 4))], to: [EditorSelection.cursor(at("[^1]: ", 2))] },
  { name: "onto the front matter", from: [EditorSelection.cursor(at("Heading"))], to: [EditorSelection.cursor(1)] },
  { name: "a caret at the very end", from: [EditorSelection.cursor(0)], to: [EditorSelection.cursor(length)] },
  {
    name: "a selection over many blocks, then a caret",
    from: [EditorSelection.range(at("Para"), at("| 1 |"))],
    to: [EditorSelection.cursor(at("> body"))],
  },
  {
    name: "two carets far apart, then two others",
    from: [EditorSelection.cursor(at("strong")), EditorSelection.cursor(at("const a"))],
    to: [EditorSelection.cursor(at("~~strike", 3)), EditorSelection.cursor(at("- [ ] todo", 2))],
  },
];

describe("the preview after a caret move", () => {
  for (const { name: where, visible } of visibleCases) {
    it.each(moves)(`${where}: $name`, ({ from, to }) => {
      const before = withSelection(from);
      const after = withSelection(to);
      const kept = previewAfterSelection(buildPreview(before, visible), before, after, visible);
      expectSameAsFresh(kept, after, visible, where);
    });
  }

  it("decorates again only around the selections, not the whole note", () => {
    const stretches = selectionStretches(base, [cursor(at("done")).selection, cursor(at("across")).selection]);
    expect(stretches.map(({ from, to }) => base.doc.sliceString(from, to))).toEqual([
      "Para with *em*, **strong\nacross lines**, ~~strike~~, ==hl==, `code`, $x^2$, [link](https://a.b), ![img](p.png),\n[[Note|Alias]], #tag, @Ann Lee, \\*esc, <https://c.d>, [r][ref] and a note[^1].",
      "- [x] done",
    ]);
  });

  it("stays equal to a fresh pass over chains of random selections, 12 seeds", () => {
    for (let seed = 3000; seed < 3012; seed++) {
      const random = seededRandom(seed);
      const pick = () => Math.floor(random() * (length + 1));
      const { visible } = visibleCases[seed % visibleCases.length];
      let state = cursor(pick());
      let build = buildPreview(state, visible);
      for (let step = 0; step < 40; step++) {
        const ranges: SelectionRange[] = [];
        const count = random() < 0.2 ? 2 : 1;
        for (let i = 0; i < count; i++) {
          const anchor = pick();
          // Mostly small moves, as keys make them; now and then a jump or a range.
          const head = random() < 0.7 ? Math.max(0, Math.min(length, anchor + Math.floor(random() * 7) - 3)) : pick();
          ranges.push(random() < 0.6 ? EditorSelection.cursor(anchor) : EditorSelection.range(anchor, head));
        }
        const next = withSelection(ranges);
        build = previewAfterSelection(build, state, next, visible);
        state = next;
        const label = `seed ${seed} step ${step} selection ${JSON.stringify(ranges.map((r) => [r.anchor, r.head]))}`;
        expectSameAsFresh(build, state, visible, label);
      }
    }
  });
});
