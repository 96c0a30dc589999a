// Reading the structural prefix of one Markdown line (indentation, quote marks, list marker,
// task box, heading marks), which is all the editing commands change.

export interface ListMarker {
  kind: "bullet" | "ordered";
  /** `-`, `*`, `+`, or the digits plus the delimiter. */
  marker: string;
  number: number | null;
  delimiter: "." | ")" | null;
}

export interface LinePrefix {
  indent: string;
  quote: string;
  listIndent: string;
  list: ListMarker | null;
  listSpace: string;
  task: { checked: boolean } | null;
  heading: number;
  contentStart: number;
  markerStart: number;
}

const spaces = /^[ \t]*/;
const quoteRun = /^(?:>[ \t]?)*/;
const bullet = /^[-*+](?=[ \t]|$)/;
const ordered = /^(\d{1,9})([.)])(?=[ \t]|$)/;
const taskBox = /^\[([ xX])\](?=[ \t]|$)/;
const headingMarks = /^#{1,6}(?=[ \t]|$)/;

export function parseLinePrefix(text: string): LinePrefix {
  const indent = spaces.exec(text)![0];
  let at = indent.length;
  const quote = quoteRun.exec(text.slice(at))![0];
  at += quote.length;
  const listIndent = spaces.exec(text.slice(at))![0];
  at += listIndent.length;
  const rest = text.slice(at);

  let list: ListMarker | null = null;
  const b = bullet.exec(rest);
  const o = b ? null : ordered.exec(rest);
  if (b) list = { kind: "bullet", marker: b[0], number: null, delimiter: null };
  else if (o) list = { kind: "ordered", marker: o[0], number: Number(o[1]), delimiter: o[2] as "." | ")" };

  if (list) {
    const markerStart = at;
    at += list.marker.length;
    const listSpace = spaces.exec(text.slice(at))![0];
    at += listSpace.length;
    let task: LinePrefix["task"] = null;
    const box = listSpace.length > 0 ? taskBox.exec(text.slice(at)) : null;
    if (box) {
      task = { checked: box[1] !== " " };
      at += 3;
      at += spaces.exec(text.slice(at))![0].length;
    }
    return { indent, quote, listIndent, list, listSpace, task, heading: 0, contentStart: at, markerStart };
  }

  const h = headingMarks.exec(rest);
  if (h) {
    const after = at + h[0].length;
    const contentStart = after + spaces.exec(text.slice(after))![0].length;
    return { indent, quote, listIndent, list: null, listSpace: "", task: null, heading: h[0].length, contentStart, markerStart: -1 };
  }
  return {
    indent,
    quote,
    listIndent,
    list: null,
    listSpace: "",
    task: null,
    heading: 0,
    contentStart: indent.length + quote.length,
    markerStart: -1,
  };
}

/** Column width of a prefix: tabs advance to the next multiple of 4. */
export function columnWidth(text: string): number {
  let width = 0;
  for (const ch of text) width = ch === "\t" ? width + 4 - (width % 4) : width + 1;
  return width;
}

export function prefixIndentWidth(prefix: LinePrefix): number {
  return columnWidth(prefix.indent + prefix.listIndent);
}

export function markerWidth(prefix: LinePrefix): number {
  if (!prefix.list) return 0;
  return prefix.list.marker.length + Math.max(1, prefix.listSpace.length);
}

export function markerText(list: ListMarker, number?: number): string {
  if (list.kind === "bullet") return list.marker;
  return `${number ?? list.number ?? 1}${list.delimiter ?? "."}`;
}

const wide: [number, number][] = [
  [0x1100, 0x115f],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
];

/** Display width: East Asian wide characters take two columns. */
export function textWidth(text: string): number {
  let width = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    width += wide.some(([from, to]) => cp >= from && cp <= to) ? 2 : 1;
  }
  return width;
}

/** True for a thematic break line (after any indentation and quote marks). */
export function isRuleLine(text: string, prefix: LinePrefix = parseLinePrefix(text)): boolean {
  const rest = text.slice(prefix.indent.length + prefix.quote.length);
  return /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/.test(rest);
}
