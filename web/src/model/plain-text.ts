// The plain text of a note: what lists, titles, counts and exports read instead of Markdown.
import type { SyntaxNode, Tree } from "@lezer/common";
import { mathText, splitTableRow, textSource } from "./accessors";
import { parseMarkdown, type ParserOptions } from "./dialect";
import { guardNesting } from "./nesting-guard";

export interface PlainTextOptions extends ParserOptions {
  /** A tree of the same text, used instead of parsing again. */
  tree?: Tree;
  /** Keep the front matter's content in the plain text. */
  includeFrontMatter?: boolean;
}

const containers = new Set(["Document", "Blockquote", "Callout", "BulletList", "OrderedList", "ListItem"]);
const droppedBlocks = new Set(["HorizontalRule", "HTMLBlock", "CommentBlock", "LinkReference"]);
const silentInline = new Set([
  "HTMLTag", "Comment", "MetadataComment", "LinkTitle", "LinkLabel", "HighlightColor", "TaskMarker", "TableDelimiter",
]);
// An address inside these is written by the label around it; a bare autolinked address is content.
const linkParents = new Set(["Link", "Image", "Autolink"]);

const namedEntities: Record<string, string> = {
  amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0", copy: "©", reg: "®", trade: "™",
  hellip: "…", mdash: "—", ndash: "–",
};

function decodeEntity(source: string): string {
  const body = source.slice(1, -1);
  if (body.startsWith("#")) {
    const hex = body[1] === "x" || body[1] === "X";
    const digits = body.slice(hex ? 2 : 1);
    if (!(hex ? /^[0-9a-f]+$/i : /^[0-9]+$/).test(digits)) return source;
    const code = parseInt(digits, hex ? 16 : 10);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : source;
  }
  return namedEntities[body] ?? source;
}

function trimLines(text: string): string {
  return text.includes("\n") ? text.split("\n").map((line) => line.trim()).join("\n") : text.trim();
}

// One node whose inline content is being rendered: the text so far, where the source text
// resumes, and the next child to render.
interface InlineFrame {
  node: SyntaxNode;
  from: number;
  to: number;
  out: string;
  pos: number;
  child: SyntaxNode | null;
}

// The first child from `child` on that overlaps from..to.
function overlapping(child: SyntaxNode | null, from: number, to: number): SyntaxNode | null {
  while (child && (child.to <= from || child.from >= to)) child = child.nextSibling;
  return child;
}

function inlineFrame(node: SyntaxNode, from: number, to: number): InlineFrame {
  return { node, from, to, out: "", pos: from, child: overlapping(node.firstChild, from, to) };
}

// The range of a child whose rendering is its own inline content, or null when it renders to a
// text of its own (see `leafInline`).
function nestedRange(node: SyntaxNode, text: string): { from: number; to: number } | null {
  const name = node.name;
  if (silentInline.has(name) || name.endsWith("Mark")) return null;
  switch (name) {
    case "URL":
    case "Escape":
    case "HardBreak":
    case "Entity":
    case "Hashtag":
    case "InlineMath":
    case "InlineCode":
    case "Autolink":
    case "WikiLink":
      return null;
    case "Link":
    case "Image": {
      const marks = node.getChildren("LinkMark");
      const open = marks[0];
      const close = marks.find((mark) => text.charCodeAt(mark.from) === 93);
      return !open || !close ? { from: node.from, to: node.to } : { from: open.to, to: close.from };
    }
    default:
      return node.firstChild ? { from: node.from, to: node.to } : null;
  }
}

function leafInline(node: SyntaxNode, text: string): string {
  const name = node.name;
  if (silentInline.has(name) || name.endsWith("Mark")) return "";
  const source = text.slice(node.from, node.to);
  switch (name) {
    case "URL":
      return node.parent && linkParents.has(node.parent.name) ? "" : source;
    case "Escape":
      return source.slice(1);
    case "HardBreak":
      return "\n";
    case "Entity":
      return decodeEntity(source);
    case "InlineMath":
      return mathText(node, textSource(text));
    case "InlineCode":
      return source.replace(/^`+/, "").replace(/`+$/, "").trim();
    case "Autolink":
      return source.slice(1, -1);
    case "WikiLink": {
      const alias = node.getChild("WikiLinkAlias");
      const aliasText = alias ? text.slice(alias.from, alias.to).trim() : "";
      if (aliasText) return aliasText;
      const target = node.getChild("WikiLinkTarget");
      return target ? text.slice(target.from, target.to).trim() : "";
    }
    default:
      return source;
  }
}

// The source text between the node's children and each child's rendering, every line trimmed;
// nested nodes likewise. An explicit stack instead of recursion: a note can nest marks deeper
// than the call stack goes.
function inlineBetween(node: SyntaxNode, text: string, from: number, to: number): string {
  const stack: InlineFrame[] = [];
  let frame = inlineFrame(node, from, to);
  for (;;) {
    const child = frame.child;
    if (child === null) {
      const result = trimLines(frame.out + text.slice(frame.pos, frame.to));
      const parent = stack.pop();
      if (parent === undefined) return result;
      const done = parent.child as SyntaxNode;
      parent.out += result;
      parent.pos = done.to;
      parent.child = overlapping(done.nextSibling, parent.from, parent.to);
      frame = parent;
      continue;
    }
    frame.out += text.slice(frame.pos, child.from);
    const range = nestedRange(child, text);
    if (range !== null) {
      stack.push(frame);
      frame = inlineFrame(child, range.from, range.to);
      continue;
    }
    frame.out += leafInline(child, text);
    frame.pos = child.to;
    frame.child = overlapping(child.nextSibling, frame.from, frame.to);
  }
}

/** The inline plain text of a node: its text with marks dropped and children rendered. */
export function inlinePlainText(node: SyntaxNode, text: string): string {
  return inlineBetween(node, text, node.from, node.to);
}

// Code pieces split by container marks are joined on separate lines.
function joinLines(pieces: string[]): string {
  let out = "";
  for (const piece of pieces) out += out && !out.endsWith("\n") ? `\n${piece}` : piece;
  return out;
}

function leafBlock(node: SyntaxNode, text: string, options: PlainTextOptions): string {
  const name = node.name;
  if (droppedBlocks.has(name)) return "";
  switch (name) {
    case "FrontMatter":
      return options.includeFrontMatter
        ? node.getChildren("FrontMatterContent").map((c) => text.slice(c.from, c.to)).join("\n")
        : "";
    case "FencedCode":
    case "CodeBlock":
      return joinLines(node.getChildren("CodeText").map((c) => text.slice(c.from, c.to)));
    case "MathBlock":
      return joinLines(node.getChildren("MathText").map((c) => text.slice(c.from, c.to)));
    case "Table": {
      const rows: string[] = [];
      for (let row = node.firstChild; row; row = row.nextSibling) {
        if (row.name !== "TableHeader" && row.name !== "TableRow") continue;
        rows.push(row.getChildren("TableCell").map((cell) => inlinePlainText(cell, text)).join("\t"));
      }
      return rows.length ? rows.join("\n") : splitTableRow(text.slice(node.from, node.to)).join("\t");
    }
    case "CalloutHead": {
      const title = node.getChild("CalloutTitle");
      return title ? inlinePlainText(title, text) : "";
    }
    default:
      return inlinePlainText(node, text);
  }
}

function nextBlock(child: SyntaxNode | null): SyntaxNode | null {
  while (child && (child.name === "QuoteMark" || child.name === "ListMark")) child = child.nextSibling;
  return child;
}

// A container being rendered: its children's texts so far and the child being rendered.
interface BlockFrame {
  parts: string[];
  child: SyntaxNode | null;
}

// Containers give their child blocks' texts, one a line; the walk keeps its own stack, since
// quotes and lists nest as deep as a note's text goes.
function renderBlock(node: SyntaxNode, text: string, options: PlainTextOptions): string {
  if (!containers.has(node.name)) return leafBlock(node, text, options);
  const stack: BlockFrame[] = [];
  let frame: BlockFrame = { parts: [], child: nextBlock(node.firstChild) };
  for (;;) {
    const child = frame.child;
    if (child === null) {
      const result = frame.parts.join("\n");
      const parent = stack.pop();
      if (parent === undefined) return result;
      parent.parts.push(result);
      parent.child = nextBlock((parent.child as SyntaxNode).nextSibling);
      frame = parent;
      continue;
    }
    if (containers.has(child.name)) {
      stack.push(frame);
      frame = { parts: [], child: nextBlock(child.firstChild) };
      continue;
    }
    frame.parts.push(leafBlock(child, text, options));
    frame.child = nextBlock(child.nextSibling);
  }
}

/** The plain text of one block, trimmed (front matter excluded). */
export function blockPlainText(text: string, node: SyntaxNode): string {
  return renderBlock(node, text, {}).trim();
}

/** The plain text of a whole note. */
export function toPlainText(note: string, options: PlainTextOptions = {}): string {
  // Read as the parsers are given it (their trees describe that text).
  const text = guardNesting(note);
  const tree = options.tree ?? parseMarkdown(text, options);
  return renderBlock(tree.topNode, text, options).replace(/\n{3,}/g, "\n\n").trim();
}

const titleLimit = 200;

/** The title of a note: the first non-blank line of plain text, at most 200 code points. */
export function noteTitle(note: string, options: PlainTextOptions = {}): string {
  const text = guardNesting(note);
  const tree = options.tree ?? parseMarkdown(text, options);
  for (let block = tree.topNode.firstChild; block; block = block.nextSibling) {
    if (block.name === "FrontMatter" || block.name === "LinkReference") continue;
    const line = renderBlock(block, text, options).split("\n").find((l) => l.trim() !== "");
    if (line !== undefined) return Array.from(line.trim()).slice(0, titleLimit).join("");
  }
  return "";
}
