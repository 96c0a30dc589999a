// Cleaning pasted text: line breaks, invisible characters, tab-separated tables, bullets
// from word processors, and the quote prefix of the line pasted into.
import { EditorSelection, type TransactionSpec } from "@codemirror/state";
import { inCodeBlock, type MarkdownCommand } from "./context";
import { parseLinePrefix } from "./line-prefix";
import { formatTable } from "./tables";

export interface PasteOptions {
  inCode: boolean;
  quotePrefix: string;
  atLineStart: boolean;
}

// U+200C and U+200D are kept: they join emoji sequences and carry meaning in Persian and
// Indic scripts. Zero-width space, word joiner and the byte-order mark are dropped.
const invisible = /[\u200B\u2060\uFEFF]/g;
const controls = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/g;

function asTable(text: string): string | null {
  const lines = text.split("\n").filter((line) => line.trim() !== "");
  if (lines.length < 2) return null;
  const rows = lines.map((line) => line.split("\t").map((cell) => cell.trim().replace(/\|/g, "\\|")));
  const count = rows[0].length;
  if (count < 2 || rows.some((row) => row.length !== count)) return null;
  return formatTable({ from: 0, to: 0, prefix: "", header: rows[0], align: [], rows: rows.slice(1) }).text;
}

export function cleanPaste(text: string, options: PasteOptions): string {
  let out = text.replace(/\r\n|\r|\u2028|\u2029/g, "\n").replace(invisible, "").replace(controls, "");
  if (options.inCode) return out;
  const table = options.atLineStart ? asTable(out) : null;
  if (table !== null) out = table;
  else {
    out = out
      .replace(/\u00A0/g, " ")
      .split("\n")
      .map((line) => line.replace(/^(\s*)[•◦▪‣]\s+/, "$1- ").replace(/\s+$/, ""))
      .join("\n");
  }
  if (options.quotePrefix) out = out.split("\n").map((line, i) => (i === 0 ? line : options.quotePrefix + line)).join("\n");
  return out;
}

export function pasteCommand(text: string): MarkdownCommand {
  return (context) => {
    const { state } = context;
    const spec = state.changeByRange((range) => {
      const line = state.doc.lineAt(range.from);
      const prefix = parseLinePrefix(line.text);
      const options: PasteOptions = {
        inCode: inCodeBlock(context, range.from),
        quotePrefix: prefix.quote ? prefix.indent + prefix.quote : "",
        atLineStart: range.from - line.from <= prefix.contentStart && line.text.slice(prefix.contentStart).trim() === "",
      };
      const insert = cleanPaste(text, options);
      return {
        changes: { from: range.from, to: range.to, insert },
        range: EditorSelection.cursor(range.from + insert.length),
      };
    });
    return { ...spec, userEvent: "input.paste", scrollIntoView: true } satisfies TransactionSpec;
  };
}
