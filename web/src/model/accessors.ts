// Small readers of a node's meaning. None of them parses: they read a node of an existing tree
// against the text it was parsed from (a plain string or the editor's document).
import type { SyntaxNode, SyntaxNodeRef } from "@lezer/common";
import { calloutKinds, highlightColors, type CalloutKind } from "./nodes";

/** What the accessors need of a text: the editor's document has the same shape. */
export interface TextSource {
  readonly length: number;
  sliceString(from: number, to?: number): string;
}

/** Wraps a string as a text source. */
export function textSource(text: string): TextSource {
  return {
    length: text.length,
    sliceString: (from, to = text.length) => text.slice(from, to),
  };
}

type NodeLike = SyntaxNode | SyntaxNodeRef;

function nodeOf(node: NodeLike): SyntaxNode {
  return node.node;
}

function textOf(node: { from: number; to: number }, text: TextSource): string {
  return text.sliceString(node.from, node.to);
}

/** The tag text of a `Hashtag` node, without its `#` marks. */
export function hashtagText(node: NodeLike, text: TextSource): string {
  let tag = textOf(node, text).slice(1);
  if (tag.length > 1 && tag.endsWith("#")) tag = tag.slice(0, -1);
  return tag;
}

/** A tag written back as source: `#tag`, or `#multi word#` when it holds white space. */
export function tagToSource(tag: string): string {
  const bare = tag.trim().replace(/^#+/, "").replace(/#+$/, "");
  return /\s/.test(bare) ? `#${bare}#` : `#${bare}`;
}

/** The colour name of a `Highlight` node; "default" without a known colour emoji. */
export function highlightColorOf(node: NodeLike, text: TextSource): string {
  const color = nodeOf(node).getChild("HighlightColor");
  return (color && highlightColors.get(textOf(color, text))) || "default";
}

/** The kind of a `Callout` or `CalloutHead`; "note" when the mark is missing or unknown. */
export function calloutKind(node: NodeLike, text: TextSource): CalloutKind {
  let head: SyntaxNode | null = nodeOf(node);
  if (head.name === "Callout") head = head.getChild("CalloutHead");
  const mark = head?.getChild("CalloutMark");
  if (!mark) return "note";
  const kind = textOf(mark, text).slice(2, -1).toLowerCase();
  return (calloutKinds as readonly string[]).includes(kind) ? (kind as CalloutKind) : "note";
}

export interface WikiTargetOptions {
  /** "hash" splits a heading only at `#`; otherwise a `/` also separates note and heading. */
  anchor?: string;
}

/** Splits a note-link target into the note and the heading within it. */
export function splitWikiTarget(target: string, options: WikiTargetOptions = {}): { note: string; heading: string | null } {
  const hash = target.indexOf("#");
  if (hash >= 0) {
    const heading = target.slice(hash + 1).trim();
    return { note: target.slice(0, hash).trim(), heading: heading || null };
  }
  const slash = target.lastIndexOf("/");
  if (options.anchor !== "hash" && slash > 0) {
    const heading = target.slice(slash + 1).trim();
    return { note: target.slice(0, slash).trim(), heading: heading || null };
  }
  return { note: target.trim(), heading: null };
}

export interface WikiLinkParts {
  target: string;
  note: string;
  heading: string | null;
  alias: string | null;
}

/** The parts of a `WikiLink` node. */
export function wikiLinkParts(node: NodeLike, text: TextSource, options: WikiTargetOptions = {}): WikiLinkParts {
  const link = nodeOf(node);
  const targetNode = link.getChild("WikiLinkTarget");
  const aliasNode = link.getChild("WikiLinkAlias");
  const target = targetNode ? textOf(targetNode, text) : "";
  return {
    target,
    ...splitWikiTarget(target, options),
    alias: aliasNode ? textOf(aliasNode, text).trim() : null,
  };
}

/** Whether a `Task` (or a node holding one) is checked; null without a marker. */
export function isTaskChecked(node: NodeLike, text: TextSource): boolean | null {
  let task: SyntaxNode | null = nodeOf(node);
  if (task.name !== "Task") task = task.getChild("Task");
  const marker = task?.getChild("TaskMarker");
  if (!marker) return null;
  const box = text.sliceString(marker.from + 1, marker.from + 2);
  return box === "x" || box === "X";
}

/** The lower-cased first word of a code block's info string. */
export function codeInfoLanguage(node: NodeLike, text: TextSource): string | null {
  const info = nodeOf(node).getChild("CodeInfo");
  if (!info) return null;
  const word = textOf(info, text).trim().split(/\s+/)[0];
  return word ? word.toLowerCase() : null;
}

/** The TeX source of an `InlineMath` or `MathBlock`; pieces on different lines keep a line feed
 *  between them, so a block inside a quote or across a blank line keeps its line structure. */
export function mathText(node: NodeLike, text: TextSource): string {
  let result = "";
  let previousEnd = -1;
  for (const piece of nodeOf(node).getChildren("MathText")) {
    if (previousEnd >= 0) {
      const between = text.sliceString(previousEnd, piece.from);
      if (between.includes("\n")) result += "\n";
    }
    result += textOf(piece, text);
    previousEnd = piece.to;
  }
  return result;
}

/** The address of a link, image or autolink (or of a `URL` node itself). */
export function linkUrl(node: NodeLike, text: TextSource): string | null {
  const self = nodeOf(node);
  const url = self.name === "URL" ? self : self.getChild("URL");
  if (!url) return null;
  let address = textOf(url, text);
  if (self.name !== "URL") {
    if (address.startsWith("<")) address = address.slice(1);
    if (address.endsWith(">")) address = address.slice(0, -1);
  }
  return address;
}

/** The cells of one table line, untrimmed; escaped pipes and pipes in code spans stay in cells. */
export function splitTableRow(line: string): string[] {
  let row = line.trim();
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && !row.endsWith("\\|")) row = row.slice(0, -1);
  const cells: string[] = [];
  let cell = "";
  let inCode = false;
  for (let i = 0; i < row.length; i++) {
    const ch = row[i];
    if (ch === "\\" && row[i + 1] === "|") {
      cell += "\\|";
      i++;
    } else if (ch === "`") {
      inCode = !inCode;
      cell += ch;
    } else if (ch === "|" && !inCode) {
      cells.push(cell);
      cell = "";
    } else cell += ch;
  }
  cells.push(cell);
  return cells;
}
