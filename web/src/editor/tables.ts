// Table tools: reading a table, writing it with aligned columns, moving between cells with
// Tab, inserting a new table, and writing one cell for the table widget.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { splitTableRow } from "@orvunotes/editor/model";
import { ancestorOfType, type CommandContext, type MarkdownCommand } from "./context";
import { textWidth } from "./line-prefix";

export type Alignment = "left" | "right" | "center" | null;

export interface TableModel {
  from: number;
  to: number;
  prefix: string;
  header: string[];
  align: Alignment[];
  rows: string[][];
}

export interface FormattedTable {
  text: string;
  /** Per row (0 header, 1… body rows): where each cell's content starts and ends in `text`. */
  cellStarts: number[][];
  cellEnds: number[][];
}

const linePrefix = /^(?:[ \t]*>[ \t]?)*[ \t]*/;

function cells(line: string): string[] {
  const rest = line.slice(linePrefix.exec(line)![0].length);
  return splitTableRow(rest).map((cell: string) => cell.trim());
}

function alignmentOf(cell: string): Alignment {
  const t = cell.trim();
  if (t.startsWith(":") && t.endsWith(":") && t.length > 1) return "center";
  if (t.endsWith(":")) return "right";
  if (t.startsWith(":")) return "left";
  return null;
}

export function parseTable(state: EditorState, node: SyntaxNode): TableModel {
  const first = state.doc.lineAt(node.from);
  const last = state.doc.lineAt(node.to);
  const lines: string[] = [];
  for (let n = first.number; n <= last.number; n++) lines.push(state.doc.line(n).text);
  return {
    from: first.from,
    to: last.to,
    prefix: linePrefix.exec(lines[0])![0],
    header: cells(lines[0]),
    align: lines.length > 1 ? cells(lines[1]).map(alignmentOf) : [],
    rows: lines.slice(2).map(cells),
  };
}

function pad(text: string, width: number, align: Alignment): { text: string; before: number } {
  const room = Math.max(0, width - textWidth(text));
  if (align === "right") return { text: " ".repeat(room) + text, before: room };
  if (align === "center") {
    const before = Math.floor(room / 2);
    return { text: " ".repeat(before) + text + " ".repeat(room - before), before };
  }
  return { text: text + " ".repeat(room), before: 0 };
}

function delimiterCell(width: number, align: Alignment): string {
  if (align === "center") return `:${"-".repeat(Math.max(1, width - 2))}:`;
  if (align === "left") return `:${"-".repeat(Math.max(1, width - 1))}`;
  if (align === "right") return `${"-".repeat(Math.max(1, width - 1))}:`;
  return "-".repeat(Math.max(1, width));
}

export function formatTable(table: TableModel): FormattedTable {
  const columns = Math.max(table.header.length, table.align.length, ...table.rows.map((r) => r.length), 1);
  const rows = [table.header, ...table.rows].map((row) => Array.from({ length: columns }, (_, i) => row[i] ?? ""));
  const align = Array.from({ length: columns }, (_, i) => table.align[i] ?? null);
  const widths = align.map((_, col) => Math.max(3, ...rows.map((row) => textWidth(row[col]))));

  const lines: string[] = [];
  const cellStarts: number[][] = [];
  const cellEnds: number[][] = [];
  let offset = 0;
  const emit = (line: string) => {
    lines.push(line);
    offset += line.length + 1;
  };
  rows.forEach((row, index) => {
    let line = `${table.prefix}|`;
    const starts: number[] = [];
    const ends: number[] = [];
    row.forEach((cell, col) => {
      const padded = pad(cell, widths[col], align[col]);
      const start = offset + line.length + 1 + (cell ? padded.before : 0);
      starts.push(start);
      ends.push(start + cell.length);
      line += ` ${padded.text} |`;
    });
    cellStarts.push(starts);
    cellEnds.push(ends);
    emit(line);
    if (index === 0) emit(`${table.prefix}| ${widths.map((w, i) => delimiterCell(w, align[i])).join(" | ")} |`);
  });
  return { text: lines.join("\n"), cellStarts, cellEnds };
}

/** The ranges (within the line) of a table line's cells. */
export function rowCellRanges(line: string): { from: number; to: number }[] {
  const prefixEnd = linePrefix.exec(line)![0].length;
  const pipes: number[] = [];
  let inCode = false;
  for (let i = prefixEnd; i < line.length; i++) {
    const ch = line[i];
    if (ch === "\\") i++;
    else if (ch === "`") inCode = !inCode;
    else if (ch === "|" && !inCode) pipes.push(i);
  }
  const trimmedEnd = line.trimEnd().length;
  if (pipes[0] !== prefixEnd) pipes.unshift(prefixEnd - 1);
  if (pipes[pipes.length - 1] !== trimmedEnd - 1) pipes.push(trimmedEnd);
  const ranges: { from: number; to: number }[] = [];
  for (let i = 0; i + 1 < pipes.length; i++) ranges.push({ from: pipes[i] + 1, to: pipes[i + 1] });
  return ranges;
}

/** The table at the position (either side), or null. */
export function tableAt(context: CommandContext, pos: number): SyntaxNode | null {
  return ancestorOfType(context.tree, pos, "Table", -1) ?? ancestorOfType(context.tree, pos, "Table", 1);
}

/**
 * The cell under a position: the row counted from the table's first line (the delimiter line
 * counts as the header), and the first cell range of the line that contains the position,
 * ends included. Taking the column from the ranges keeps a cursor right after `| ` in its cell.
 */
export function cellAt(state: EditorState, table: SyntaxNode, pos: number): { row: number; col: number } {
  const first = state.doc.lineAt(table.from).number;
  const line = state.doc.lineAt(pos);
  const index = line.number - first;
  const row = index <= 1 ? 0 : index - 1;
  const ranges = rowCellRanges(line.text);
  const at = pos - line.from;
  let col = ranges.findIndex((r) => at >= r.from && at <= r.to);
  if (col < 0) col = ranges.length && at > ranges[ranges.length - 1].to ? ranges.length - 1 : 0;
  return { row, col };
}

function selectCell(formatted: FormattedTable, from: number, row: number, col: number) {
  return EditorSelection.range(from + formatted.cellStarts[row][col], from + formatted.cellEnds[row][col]);
}

/** Tab (+1) and Shift-Tab (-1) between cells; re-aligns the table on the way. */
export function moveTableCell(direction: 1 | -1): MarkdownCommand {
  return (context) => {
    const { state } = context;
    const node = tableAt(context, state.selection.main.head);
    if (!node) return null;
    const table = parseTable(state, node);
    const columns = Math.max(table.header.length, table.align.length, 1);
    const here = cellAt(state, node, state.selection.main.head);
    let row = here.row;
    let col = here.col + direction;
    if (col >= columns) {
      col = 0;
      row++;
    } else if (col < 0) {
      col = columns - 1;
      row--;
    }
    if (row < 0) return { selection: state.selection };
    const rows = table.rows.slice();
    if (row > rows.length) rows.push(Array.from({ length: columns }, () => ""));
    const formatted = formatTable({ ...table, rows });
    return {
      changes: { from: table.from, to: table.to, insert: formatted.text },
      selection: selectCell(formatted, table.from, row, col),
      scrollIntoView: true,
      userEvent: "input.table",
    };
  };
}

/** A new two-column table with one empty row; the cursor goes to the first header cell. */
export function insertTable(state: EditorState): TransactionSpec {
  const formatted = formatTable({ from: 0, to: 0, prefix: "", header: ["", ""], align: [null, null], rows: [["", ""]] });
  const line = state.doc.lineAt(state.selection.main.head);
  if (line.text.trim() === "") {
    return {
      changes: { from: line.from, to: line.to, insert: formatted.text },
      selection: selectCell(formatted, line.from, 0, 0),
      scrollIntoView: true,
    };
  }
  const start = line.to + 2;
  return {
    changes: { from: line.to, insert: `\n\n${formatted.text}` },
    selection: selectCell(formatted, start, 0, 0),
    scrollIntoView: true,
  };
}

/** Writes one cell (row 0 header, 1… body rows) without re-aligning the table. */
export function setTableCell(pos: number, row: number, col: number, text: string): MarkdownCommand {
  return (context) => {
    const { state } = context;
    const node = tableAt(context, pos);
    if (!node) return null;
    const first = state.doc.lineAt(node.from);
    const last = state.doc.lineAt(node.to);
    const number = row === 0 ? first.number : first.number + row + 1;
    if (number > last.number) return null;
    const line = state.doc.line(number);
    const value = text.replace(/\r\n|\r|\n/g, " ").replace(/(^|[^\\])\|/g, "$1\\|").replace(/(^|[^\\])\|/g, "$1\\|").trim();
    const ranges = rowCellRanges(line.text);
    if (col < ranges.length) {
      const r = ranges[col];
      return { changes: { from: line.from + r.from, to: line.from + r.to, insert: ` ${value} ` }, userEvent: "input.table" };
    }
    const trimmed = line.text.trimEnd();
    let insert = trimmed.endsWith("|") ? "" : " |";
    for (let missing = ranges.length; missing < col; missing++) insert += " |";
    insert += ` ${value} |`;
    return { changes: { from: line.from + trimmed.length, insert }, userEvent: "input.table" };
  };
}
