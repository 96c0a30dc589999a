import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { describe, expect, it } from "vitest";
import { formatTable, insertTable, moveTableCell, rowCellRanges, setTableCell } from "./tables";
import { apply, markedOf, markdownSupport, stateOf } from "./test-support";

describe("formatTable", () => {
  it("pads by alignment and writes delimiter cells of the column width", () => {
    const { text } = formatTable({
      from: 0, to: 0, prefix: "> ",
      header: ["Name", "Qty", "Note"],
      align: ["left", "right", "center"],
      rows: [["apple", "3"], ["fig", "12", "ripe"]],
    });
    expect(text).toBe(
      [
        "> | Name  | Qty | Note |",
        "> | :---- | --: | :--: |",
        "> | apple |   3 |      |",
        "> | fig   |  12 | ripe |",
      ].join("\n"),
    );
  });

  it("counts wide characters twice", () => {
    const { text } = formatTable({ from: 0, to: 0, prefix: "", header: ["漢字", "a"], align: [], rows: [["x", "y"]] });
    expect(text.split("\n")).toEqual(["| 漢字 | a   |", "| ---- | --- |", "| x    | y   |"]);
  });
});

describe("rowCellRanges", () => {
  const cases: [string, string, string[]][] = [
    ["leading and trailing pipes", "| a | b |", [" a ", " b "]],
    ["no outer pipes", "a | b", ["a ", " b"]],
    ["escaped pipe and code span", "| a \\| b | `c|d` |", [" a \\| b ", " `c|d` "]],
    ["quoted table", "> | x | y |", [" x ", " y "]],
  ];
  it.each(cases)("%s", (_name, line, cells) => {
    expect(rowCellRanges(line).map((r) => line.slice(r.from, r.to))).toEqual(cells);
  });
});

describe("Tab and Shift-Tab in tables", () => {
  const table = "| a | b |\n| --- | --- |\n| c | d |";
  const cases: { name: string; doc: string; direction: 1 | -1; expected: string }[] = [
    {
      name: "Tab moves right and re-aligns",
      doc: "| a‸ | b |\n| --- | --- |\n| c | d |",
      direction: 1,
      expected: "| a   | «b»   |\n| --- | --- |\n| c   | d   |",
    },
    {
      name: "Tab in the last cell adds a row",
      doc: `${table.slice(0, -2)}‸ |`,
      direction: 1,
      expected: "| a   | b   |\n| --- | --- |\n| c   | d   |\n| ‸    |     |",
    },
    {
      name: "Shift-Tab wraps to the previous row",
      doc: "| a | b |\n| --- | --- |\n| ‸c | d |",
      direction: -1,
      expected: "| a   | «b»   |\n| --- | --- |\n| c   | d   |",
    },
    {
      name: "Shift-Tab in the first header cell keeps the cursor",
      doc: "| a‸ | b |\n| --- | --- |\n| c | d |",
      direction: -1,
      expected: "| a‸ | b |\n| --- | --- |\n| c | d |",
    },
  ];
  it.each(cases)("$name", ({ doc, direction, expected }) => {
    const result = apply(moveTableCell(direction), doc);
    expect(result.marked).toBe(expected);
  });

  it("returns null outside a table", () => {
    expect(apply(moveTableCell(1), "plain ‸text").marked).toBeNull();
  });

  it("walks every cell of a freshly inserted table with Tab", () => {
    let state = stateOf("‸");
    state = state.update(insertTable(state)).state;
    expect(markedOf(state)).toBe("| ‸    |     |\n| --- | --- |\n|     |     |");
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      const tree = ensureSyntaxTree(state, state.doc.length, 5000)!;
      const spec = moveTableCell(1)({ state, tree })!;
      expect(spec.userEvent).toBe("input.table");
      state = state.update(spec).state;
      const head = state.selection.main.head;
      const line = state.doc.lineAt(head);
      seen.push(`${line.number}:${head - line.from}`);
    }
    // Header cell 2, then body cells 1 and 2, then a new row's first cell.
    expect(seen).toEqual(["1:8", "3:2", "3:8", "4:2"]);
  });

  it("inserts after a non-blank line with a blank line between", () => {
    const state = stateOf("text‸");
    expect(markedOf(state.update(insertTable(state)).state)).toBe("text\n\n| ‸    |     |\n| --- | --- |\n|     |     |");
  });
});

describe("setTableCell", () => {
  const doc = "| a | b |\n| --- | --- |\n| c |";
  const run = (row: number, col: number, text: string) => {
    const state = EditorState.create({ doc, extensions: [markdownSupport()] });
    const tree = ensureSyntaxTree(state, state.doc.length, 5000)!;
    const spec = setTableCell(0, row, col, text)({ state, tree });
    if (spec) expect(spec.userEvent).toBe("input.table");
    return spec ? state.update(spec).state.doc.toString() : null;
  };
  it("replaces an existing cell, escaping pipes and joining lines", () => {
    expect(run(0, 1, "x|y\nz")).toBe("| a | x\\|y z |\n| --- | --- |\n| c |");
  });
  it("appends missing cells to a short row", () => {
    expect(run(1, 2, "new")).toBe("| a | b |\n| --- | --- |\n| c | | new |");
  });
  it("refuses a row past the table", () => {
    expect(run(2, 0, "x")).toBeNull();
  });
});
