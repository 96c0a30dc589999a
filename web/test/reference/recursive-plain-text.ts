// The plain-text renderer as it was before it walked trees with an explicit stack: recursive on
// the tree's depth. Kept as the reference that the stack-based renderer must agree with.
import type { SyntaxNode, Tree } from "@lezer/common";
import { mathText, splitTableRow, textSource } from "../../src/model/accessors";
import { parseMarkdown, type ParserOptions } from "../../src/model/dialect";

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

function inlineBetween(node: SyntaxNode, text: string, from: number, to: number): string {
  let out = "";
  let pos = from;
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.to <= from || child.from >= to) continue;
    out += text.slice(pos, child.from) + renderInline(child, text);
    pos = child.to;
  }
  return trimLines(out + text.slice(pos, to));
}

/** The inline plain text of a node: its text with marks dropped and children rendered. */
export function inlinePlainText(node: SyntaxNode, text: string): string {
  return inlineBetween(node, text, node.from, node.to);
}

function renderInline(node: SyntaxNode, text: string): string {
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
    case "Hashtag":
      return source;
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
    case "Link":
    case "Image": {
      const marks = node.getChildren("LinkMark");
      const open = marks[0];
      const close = marks.find((mark) => text.charCodeAt(mark.from) === 93);
      if (!open || !close) return inlinePlainText(node, text);
      return inlineBetween(node, text, open.to, close.from);
    }
    default:
      return node.firstChild ? inlinePlainText(node, text) : source;
  }
}

// Code pieces split by container marks are joined on separate lines.
function joinLines(pieces: string[]): string {
  let out = "";
  for (const piece of pieces) out += out && !out.endsWith("\n") ? `\n${piece}` : piece;
  return out;
}

function renderBlock(node: SyntaxNode, text: string, options: PlainTextOptions): string {
  const name = node.name;
  if (containers.has(name)) {
    const parts: string[] = [];
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.name === "QuoteMark" || child.name === "ListMark") continue;
      parts.push(renderBlock(child, text, options));
    }
    return parts.join("\n");
  }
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

/** The plain text of one block, trimmed (front matter excluded). */
export function blockPlainText(text: string, node: SyntaxNode): string {
  return renderBlock(node, text, {}).trim();
}

/** The plain text of a whole note. */
export function toPlainText(text: string, options: PlainTextOptions = {}): string {
  const tree = options.tree ?? parseMarkdown(text, options);
  return renderBlock(tree.topNode, text, options).replace(/\n{3,}/g, "\n\n").trim();
}

const titleLimit = 200;

/** The title of a note: the first non-blank line of plain text, at most 200 code points. */
export function noteTitle(text: string, options: PlainTextOptions = {}): string {
  const tree = options.tree ?? parseMarkdown(text, options);
  for (let block = tree.topNode.firstChild; block; block = block.nextSibling) {
    if (block.name === "FrontMatter" || block.name === "LinkReference") continue;
    const line = renderBlock(block, text, options).split("\n").find((l) => l.trim() !== "");
    if (line !== undefined) return Array.from(line.trim()).slice(0, titleLimit).join("");
  }
  return "";
}
