// A caret move decorates again only the lines the old and new selections touch, and a scroll
// only what came into view. Whatever they keep must be what a fresh pass over the new state
// gives: every case compares the kept and revised build with a full one, decoration by
// decoration in the set's own order.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState, type SelectionRange } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../model/test-support";
import { buildPreview, keptStretches, previewAfterSelection, previewAfterViewport, selectionStretches, type PreviewBuild } from "./live-preview";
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

describe("the preview after the visible ranges moved", () => {
  const line = (pos: number) => base.doc.lineAt(pos);
  const upTo = (text: string) => line(at(text)).to;
  const scrolls: { name: string; from: { from: number; to: number }[]; to: { from: number; to: number }[] }[] = [
    { name: "down by a few blocks", from: [{ from: at("Para"), to: upTo("| 1 | 2 |") }], to: [{ from: at("- one"), to: upTo("[^1]:") }] },
    { name: "up by a few blocks", from: [{ from: at("- one"), to: upTo("[^1]:") }], to: [{ from: at("Para"), to: upTo("| 1 | 2 |") }] },
    { name: "down, the old range ending inside a list and a quote", from: [{ from: 0, to: upTo("  - two") }], to: [{ from: at("Title"), to: upTo("> q* end") }] },
    { name: "down, the new range starting among blank lines", from: [{ from: 0, to: upTo("const b") }], to: [{ from: at("todo\n\n\n", 6), to: length }] },
    { name: "to a part that does not meet the old one", from: [{ from: 0, to: upTo("Title") }], to: [{ from: at("```js"), to: length }] },
    { name: "one range split in two around a hidden stretch", from: [{ from: 0, to: length }], to: [{ from: 0, to: upTo("- one") }, { from: at("> quote"), to: length }] },
    { name: "two ranges joined into one", from: [{ from: 0, to: upTo("- one") }, { from: at("> quote"), to: length }], to: [{ from: 0, to: length }] },
    { name: "two ranges moved down together", from: [{ from: 0, to: upTo("Title") }, { from: at("1. first"), to: upTo("const b") }], to: [{ from: at("Para"), to: upTo("- [ ] todo") }, { from: at("> [!warning]"), to: length }] },
    { name: "by too little overlap to keep anything", from: [{ from: 0, to: upTo("Para") }], to: [{ from: at("Para"), to: length }] },
  ];
  const carets: { name: string; from: SelectionRange[]; to: SelectionRange[] }[] = [
    { name: "the caret stays", from: [EditorSelection.cursor(at("const a"))], to: [EditorSelection.cursor(at("const a"))] },
    { name: "the caret moves within what stays visible", from: [EditorSelection.cursor(at("- one"))], to: [EditorSelection.cursor(at("    i*", 5))] },
    { name: "the caret moves into what came into view", from: [EditorSelection.cursor(at("Para"))], to: [EditorSelection.cursor(at("q* end", 4))] },
    { name: "the caret leaves a fenced block", from: [EditorSelection.cursor(at("const b"))], to: [EditorSelection.cursor(at("Title"))] },
  ];

  for (const caret of carets) {
    it.each(scrolls)(`${caret.name}, scrolled $name`, ({ from: oldVisible, to: visible }) => {
      const before = withSelection(caret.from);
      const after = withSelection(caret.to);
      const kept = previewAfterViewport(buildPreview(before, oldVisible), before, oldVisible, after, visible);
      expectSameAsFresh(kept, after, visible, caret.name);
    });
  }

  it("lends what stays visible: all but the first and last block of each overlap", () => {
    // Each kept stretch as its first and last line.
    const kept = (index: number) =>
      keptStretches(base, scrolls[index].from, scrolls[index].to).map(({ from, to }) => [line(from).text, line(to).text]);
    expect(kept(0)).toEqual([["1. first", "---"]]);
    expect(kept(4)).toEqual([]);
    expect(kept(6)).toEqual([
      ["# Heading **bold** ##", "==="],
      ["> [!warning] Careful", "[ref]: https://r"],
    ]);
  });

  // Visible ranges as the editor gives them: whole lines, one range or two around a hidden stretch.
  function randomVisible(random: () => number): { from: number; to: number }[] {
    const cuts = Array.from({ length: 4 }, () => Math.floor(random() * (length + 1))).sort((a, c) => a - c);
    const [a, b, c, d] = cuts.map((pos) => line(pos));
    if (random() < 0.5 || b.number >= c.number) return [{ from: a.from, to: d.to }];
    return [{ from: a.from, to: b.to }, { from: c.from, to: d.to }];
  }

  it("stays equal to a fresh pass over chains of random scrolls and selections, 12 seeds", () => {
    for (let seed = 4000; seed < 4012; seed++) {
      const random = seededRandom(seed);
      const pick = () => Math.floor(random() * (length + 1));
      let visible = randomVisible(random);
      let state = cursor(pick());
      let build = buildPreview(state, visible);
      for (let step = 0; step < 40; step++) {
        const next = random() < 0.5 ? withSelection([EditorSelection.cursor(pick())]) : state;
        const nextVisible = randomVisible(random);
        build = previewAfterViewport(build, state, visible, next, nextVisible);
        state = next;
        visible = nextVisible;
        const label = `seed ${seed} step ${step} caret ${state.selection.main.head} visible ${JSON.stringify(visible)}`;
        expectSameAsFresh(build, state, visible, label);
      }
    }
  });
});

describe("the preview after the parse went further", () => {
  // Long enough to be parsed in chunks; the parse is taken a few thousand units at a time.
  const long = Array.from({ length: 80 }, (_, i) => note.replace("# Heading", `# Heading ${i}`)).join("\n\n");
  const lineOf = (state: EditorState, pos: number) => state.doc.lineAt(Math.min(pos, state.doc.length));

  it("keeps what both trees hold alike and stays equal to a fresh pass, 6 seeds", () => {
    let lent = 0;
    for (let seed = 5000; seed < 5006; seed++) {
      const random = seededRandom(seed);
      let state = previewState(long, { members: [{ name: "Ann Lee", id: "u1" }], parseTo: 6000 });
      const window = (state: EditorState) => {
        // Somewhere in what is parsed, as the viewport of an editor that asked for it.
        const parsed = syntaxTree(state).length;
        const from = lineOf(state, Math.floor(random() * Math.max(1, parsed - 6000))).from;
        return [{ from, to: lineOf(state, from + 2000 + Math.floor(random() * 4000)).to }];
      };
      let visible = window(state);
      let build = buildPreview(state, visible);
      for (let step = 0; step < 12 && syntaxTree(state).length < state.doc.length; step++) {
        ensureSyntaxTree(state, syntaxTree(state).length + 3000 + Math.floor(random() * 6000), 10_000);
        let next = state.update({}).state;
        if (random() < 0.5) next = next.update({ selection: EditorSelection.cursor(Math.floor(random() * syntaxTree(next).length)) }).state;
        const nextVisible = random() < 0.5 ? visible : window(next);
        lent += keptStretches(next, visible, nextVisible, syntaxTree(state)).length;
        build = previewAfterViewport(build, state, visible, next, nextVisible);
        const label = `seed ${seed} step ${step} parsed ${syntaxTree(next).length} caret ${next.selection.main.head} visible ${JSON.stringify(nextVisible)}`;
        expectSameAsFresh(build, next, nextVisible, label);
        state = next;
        visible = nextVisible;
      }
    }
    // The trees share their earlier chunks, so most steps lend something.
    expect(lent).toBeGreaterThan(20);
  });
});
