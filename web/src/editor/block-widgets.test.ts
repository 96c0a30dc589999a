// The block-widget field builds again only the blocks a caret move or a further parse can
// change: whatever it keeps must be what a whole build of the new state gives.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type EditorState } from "@codemirror/state";
import type { Decoration } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../model/test-support";
import { blockWidgetField, buildBlockWidgets, setWidgetWindow } from "./block-widgets";
import { TableWidget } from "./table-widget";
import { orderedLines, previewState } from "./preview-test-support";

const section = (i: number) =>
  [
    `# Part ${i}`,
    "",
    "Some words before the table.",
    "",
    "| a | b |",
    "| --- | --- |",
    `| ${i} | x |`,
    "",
    "$$",
    `x^${i}`,
    "$$",
    "",
    "- an item",
    "",
    "  | in | list |",
    "  | --- | --- |",
    "  | 1 | 2 |",
    "",
    "> | quoted | table |",
    "> | --- | --- |",
    "> | 3 | 4 |",
    "",
    "```mermaid",
    `graph TD; A${i}-->B${i}`,
    "```",
    "",
    "Closing words of the part.",
  ].join("\n");

// Long enough to be parsed in chunks.
const long = Array.from({ length: 80 }, (_, i) => section(i)).join("\n\n");
// Several windows long.
const longer = Array.from({ length: 400 }, (_, i) => section(i)).join("\n\n");

function widgets(state: EditorState): Map<number, unknown> {
  const out = new Map<number, unknown>();
  state.field(blockWidgetField).decorations.between(0, state.doc.length, (_from, to, value: Decoration) => {
    out.set(to, value.spec.widget);
  });
  return out;
}

function expectSameAsWhole(state: EditorState, label: string) {
  const { window, decorations } = state.field(blockWidgetField);
  expect(orderedLines(state, decorations), label).toEqual(orderedLines(state, buildBlockWidgets(state, window)));
}

describe("the block widgets after a caret move or a further parse", () => {
  it("equal a whole build and keep the widgets of untouched blocks, 4 seeds", () => {
    let kept = 0;
    let parsed = 0;
    for (let seed = 7100; seed < 7104; seed++) {
      const random = seededRandom(seed);
      let state = previewState(long, { parseTo: 5000 });
      state = state.update({ effects: setWidgetWindow.of({ from: 0, to: state.doc.length }) }).state;
      // The caret lands in a table, a formula or a diagram often, or anywhere in what is parsed.
      const blockStarts = [...long.matchAll(/\n(\| a|\$\$|  \| in|> \| quoted|```mermaid)/g)].map((m) => m.index + 1);
      const somewhere = () => {
        if (random() < 0.3) return Math.floor(random() * syntaxTree(state).length);
        const start = blockStarts[Math.floor(random() * blockStarts.length)];
        return Math.min(state.doc.length, start + Math.floor(random() * 24) - 2);
      };
      for (let step = 0; step < 30; step++) {
        const before = widgets(state);
        const further = random() < 0.3 && syntaxTree(state).length < state.doc.length;
        if (further) {
          ensureSyntaxTree(state, syntaxTree(state).length + 2000 + Math.floor(random() * 5000), 10_000);
          parsed++;
        }
        const head = somewhere();
        const pick = random();
        const selection =
          pick < 0.7
            ? EditorSelection.cursor(head)
            : pick < 0.85
              ? EditorSelection.range(head, Math.min(state.doc.length, head + Math.floor(random() * 60)))
              : // Several ranges, each deciding its own blocks.
                EditorSelection.create([EditorSelection.cursor(head), EditorSelection.cursor(somewhere()), EditorSelection.range(somewhere(), somewhere())]);
        const next = further && random() < 0.5 ? state.update({}).state : state.update({ selection }).state;
        const label = `seed ${seed} step ${step} parsed ${syntaxTree(next).length} selection ${JSON.stringify(next.selection.main)}`;
        expectSameAsWhole(next, label);
        const after = widgets(next);
        // Blocks the step did not change keep their very widget.
        for (const [to, widget] of after) if (before.get(to) === widget) kept++;
        state = next;
      }
    }
    expect(parsed).toBeGreaterThan(12);
    expect(kept).toBeGreaterThan(500);
  });

  it("equal a whole build after window moves and keep the widgets of blocks in both windows, 4 seeds", () => {
    for (let seed = 7200; seed < 7204; seed++) {
      const random = seededRandom(seed);
      let state = previewState(longer);
      const length = state.doc.length;
      let overlapping = 0;
      for (let step = 0; step < 30; step++) {
        const was = state.field(blockWidgetField).window;
        // Mostly a scroll's worth away (the old and new window overlap), sometimes far.
        const centre = random() < 0.8 ? (was.from + was.to) / 2 + (random() - 0.5) * 30000 : random() * length;
        const half = 2000 + random() * 20000;
        const window = { from: Math.max(0, Math.floor(centre - half)), to: Math.min(length, Math.floor(centre + half)) };
        if (random() < 0.3) state = state.update({ selection: EditorSelection.cursor(Math.floor(random() * length)) }).state;
        const before = widgets(state);
        const next = state.update({ effects: setWidgetWindow.of(window) }).state;
        expectSameAsWhole(next, `seed ${seed} step ${step} window ${JSON.stringify(window)} from ${JSON.stringify(was)}`);
        // A block reaching into both windows keeps its very widget.
        const after = widgets(next);
        const shared = [...after].filter(([to]) => before.has(to) && to > Math.max(was.from, window.from) + 200 && to < Math.min(was.to, window.to) - 200);
        if (shared.length) overlapping++;
        for (const [to, widget] of shared) expect(widget, `seed ${seed} step ${step} block ending at ${to}`).toBe(before.get(to));
        state = next;
      }
      expect(overlapping, `seed ${seed}`).toBeGreaterThan(10);
    }
  });

  const table = "| a | b |\n| --- | --- |\n| c | d |";
  const note = `intro\n\n${table}\n\n$$\nx^2\n$$\n\n${table.replace("c", "e")}\n\nend`;
  const moves = [
    { name: "into the first table", to: note.indexOf("| c") + 3, rebuilt: ["first table"] },
    { name: "onto the formula's first line", to: note.indexOf("$$"), rebuilt: ["formula"] },
    { name: "into the last table", to: note.indexOf("| e") + 3, rebuilt: ["last table"] },
    { name: "within the intro", to: 2, rebuilt: [] },
  ];
  const ends = { "first table": note.indexOf(table) + table.length, formula: note.indexOf("$$\n\n") + 2, "last table": note.lastIndexOf("|") + 1 };

  it.each(moves)("a caret move $name builds only the blocks it enters", ({ to, rebuilt }) => {
    const state = previewState(`${note.slice(0, 1)}‸${note.slice(1)}`);
    const next = state.update({ selection: EditorSelection.cursor(to) }).state;
    expectSameAsWhole(next, `caret at ${to}`);
    const before = widgets(state);
    const after = widgets(next);
    for (const [name, end] of Object.entries(ends)) {
      if (rebuilt.includes(name)) continue;
      expect(after.get(end), name).toBe(before.get(end));
    }
  });
});

describe("a table the user types", () => {
  const header = "| Item | Cost |\n| --- | -";
  const hasTable = (state: EditorState) => [...widgets(state).values()].some((w) => w instanceof TableWidget);
  const typed = (state: EditorState, insert: string, userEvent = "input.type") => {
    const at = state.selection.main.head;
    return state.update({ changes: { from: at, insert }, selection: EditorSelection.cursor(at + insert.length), userEvent }).state;
  };
  const moved = (state: EditorState, to: number) => state.update({ selection: EditorSelection.cursor(to), userEvent: "select" }).state;
  const start = () => previewState(`intro\n\n${header}‸`);
  const cases: { name: string; steps: (state: EditorState) => EditorState; widget: boolean }[] = [
    { name: "stays text while its last row is typed at its end", steps: (s) => typed(s, "-- |"), widget: false },
    { name: "stays text after a line break typed at its end", steps: (s) => typed(typed(s, "-- |"), "\n"), widget: false },
    { name: "stays text while the next row is typed", steps: (s) => typed(typed(typed(s, "-- |"), "\n"), "| Pen"), widget: false },
    { name: "stays text after a deletion at its end", steps: (s) => typed(s, "-- |").update({ changes: { from: s.doc.length + 3, to: s.doc.length + 4 }, userEvent: "delete.backward" }).state, widget: false },
    { name: "is a widget once typing went past it", steps: (s) => typed(typed(typed(s, "-- |"), "\n"), "\n"), widget: true },
    { name: "is a widget once the caret left by a move", steps: (s) => moved(typed(s, "-- |"), 2), widget: true },
    { name: "is a widget with the caret merely moved to its end", steps: (s) => moved(moved(typed(s, "-- |"), 2), s.doc.length + 4), widget: true },
    { name: "is a widget after a change from elsewhere with the caret put there", steps: (s) => typed(s, "-- |", "remote"), widget: true },
  ];
  it.each(cases)("$name", ({ steps, widget }) => {
    const state = steps(start());
    expect(hasTable(state)).toBe(widget);
    expectSameAsWhole(state, state.doc.toString());
  });
});
