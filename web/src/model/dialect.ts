// The note dialect: CommonMark with the GFM set plus the application's own syntax, as
// @lezer/markdown extensions, and the two parser instances built from it.
import type { Tree } from "@lezer/common";
import { tags } from "@lezer/highlight";
import {
  GFM,
  parser as baseParser,
  type BlockContext,
  type DelimiterType,
  type Element,
  type InlineContext,
  type LeafBlock,
  type LeafBlockParser,
  type Line,
  type MarkdownConfig,
  type MarkdownParser,
} from "@lezer/markdown";
import {
  codePointAt,
  codePointBefore,
  isLetter,
  isMarkdownSpace,
  isNumber,
  isPunctuation,
  isSpaceOrNone,
} from "./chars";
import { calloutKinds, highlightColors } from "./nodes";
import { guardNesting } from "./nesting-guard";
import { linkEnd } from "./link-end";

// Can a delimiter run from `from` to `to` open or close, by the emphasis-like flanking rule?
function flanking(text: string, from: number, to: number): { open: boolean; close: boolean } {
  const before = codePointBefore(text, from);
  const after = codePointAt(text, to);
  const open = !isSpaceOrNone(after) && (!isPunctuation(after) || isSpaceOrNone(before) || isPunctuation(before));
  const close = !isSpaceOrNone(before) && (!isPunctuation(before) || isSpaceOrNone(after) || isPunctuation(after));
  return { open, close };
}

const HighlightDelim: DelimiterType = { resolve: "Highlight", mark: "HighlightMark" };
const UnderlineTagDelim: DelimiterType = { resolve: "Underline", mark: "UnderlineMark" };
const UnderlineTildeDelim: DelimiterType = { resolve: "Underline", mark: "UnderlineMark" };

function parseHighlight(cx: InlineContext, next: number, pos: number): number {
  if (next !== 61 /* = */ || cx.char(pos + 1) !== 61 || cx.char(pos + 2) === 61) return -1;
  const rel = pos - cx.offset;
  if (rel > 0 && cx.text.charCodeAt(rel - 1) === 61) return -1;
  const { open, close } = flanking(cx.text, rel, rel + 2);
  const end = cx.addDelimiter(HighlightDelim, pos, pos + 2, open, close);
  if (open && !close && highlightColors.has(cx.slice(pos + 2, pos + 4))) {
    return cx.addElement(cx.elt("HighlightColor", pos + 2, pos + 4));
  }
  return end;
}

function parseUnderlineTag(cx: InlineContext, next: number, pos: number): number {
  if (next !== 60 /* < */) return -1;
  const closing = cx.char(pos + 1) === 47; /* / */
  const at = closing ? pos + 2 : pos + 1;
  if ((cx.char(at) | 32) !== 117 /* u */ || cx.char(at + 1) !== 62 /* > */) return -1;
  return cx.addDelimiter(UnderlineTagDelim, pos, at + 2, !closing, closing);
}

function parseUnderlineTilde(cx: InlineContext, next: number, pos: number): number {
  if (next !== 126 /* ~ */ || cx.char(pos + 1) === 126) return -1;
  const rel = pos - cx.offset;
  if (rel > 0 && cx.text.charCodeAt(rel - 1) === 126) return -1;
  const { open, close } = flanking(cx.text, rel, rel + 1);
  return cx.addDelimiter(UnderlineTildeDelim, pos, pos + 1, open, close);
}

const asciiTagTerminator = new Uint8Array(128);
for (const c of "#,;\"()[]{}<>*`|\\=~$ \t\n\r") asciiTagTerminator[c.charCodeAt(0)] = 1;

function isTagTerminator(code: number): boolean {
  return code < 128 ? code < 0 || asciiTagTerminator[code] === 1 : code === 0xa0 || code === 0x3000;
}

const closedTagLimit = 256;

function allDigits(text: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i);
    if (code < 48 || code > 57) return false;
  }
  return true;
}

// Trailing units an open hashtag drops: . ! ? : ' / _
function isTagTrailer(code: number): boolean {
  return code === 46 || code === 33 || code === 63 || code === 58 || code === 39 || code === 47 || code === 95;
}

function parseHashtag(cx: InlineContext, next: number, pos: number): number {
  if (next !== 35 /* # */) return -1;
  const text = cx.text;
  const rel = pos - cx.offset;
  const before = codePointBefore(text, rel);
  if (isLetter(before) || isNumber(before) || before === 38 || before === 35 || before === 47 || before === 92) return -1;
  const first = rel + 1 < text.length ? text.charCodeAt(rel + 1) : -1;
  if (isTagTerminator(first)) return -1;
  // Closed form: `#multi word#`, spaces allowed but no other terminator.
  const limit = Math.min(text.length, rel + 1 + closedTagLimit);
  for (let i = rel + 1; i < limit; i++) {
    const code = text.charCodeAt(i);
    if (code === 35) {
      if (text.charCodeAt(i - 1) === 32 || allDigits(text, rel + 1, i)) break;
      return cx.addElement(
        cx.elt("Hashtag", pos, cx.offset + i + 1, [
          cx.elt("HashtagMark", pos, pos + 1),
          cx.elt("HashtagMark", cx.offset + i, cx.offset + i + 1),
        ]),
      );
    }
    if (code !== 32 && isTagTerminator(code)) break;
  }
  let end = rel + 1;
  while (end < text.length && !isTagTerminator(text.charCodeAt(end))) end++;
  while (end > rel + 1 && isTagTrailer(text.charCodeAt(end - 1))) end--;
  if (end === rel + 1 || allDigits(text, rel + 1, end)) return -1;
  return cx.addElement(cx.elt("Hashtag", pos, cx.offset + end, [cx.elt("HashtagMark", pos, pos + 1)]));
}

const mentionLimit = 64;

// Units before an `@` that make it no mention: _ . @ / : backslash -
function isMentionBlocker(code: number): boolean {
  return code === 95 || code === 46 || code === 64 || code === 47 || code === 58 || code === 92 || code === 45;
}

function parseMention(cx: InlineContext, next: number, pos: number): number {
  if (next !== 64 /* @ */) return -1;
  const text = cx.text;
  const rel = pos - cx.offset;
  const before = codePointBefore(text, rel);
  if (isLetter(before) || isNumber(before) || isMentionBlocker(before)) return -1;
  if (!isLetter(codePointAt(text, rel + 1))) return -1;
  let end = rel + 1;
  const limit = Math.min(text.length, rel + 1 + mentionLimit);
  while (end < limit) {
    const cp = codePointAt(text, end);
    const size = cp > 0xffff ? 2 : 1;
    if (end + size > limit) break;
    if (!(isLetter(cp) || isNumber(cp) || cp === 95 || cp === 46 || cp === 39 || cp === 45)) break;
    end += size;
  }
  for (let code = text.charCodeAt(end - 1); code === 46 || code === 39 || code === 45; code = text.charCodeAt(end - 1)) end--;
  return cx.addElement(cx.elt("Mention", pos, cx.offset + end, [cx.elt("MentionMark", pos, pos + 1)]));
}

function parseWikiLink(cx: InlineContext, next: number, pos: number): number {
  let start = pos;
  if (next === 33 /* ! */) start = pos + 1;
  else if (next !== 91) return -1;
  if (cx.char(start) !== 91 || cx.char(start + 1) !== 91) return -1;
  let pipe = -1;
  let close = -1;
  for (let i = start + 2; i < cx.end; i++) {
    const code = cx.char(i);
    if (code === 10 || code === 13) return -1;
    if (code === 91 && cx.char(i + 1) === 91) return -1;
    if (code === 124 && pipe < 0) pipe = i;
    else if (code === 93 && cx.char(i + 1) === 93) {
      close = i;
      break;
    }
  }
  if (close < 0) return -1;
  const targetEnd = pipe < 0 ? close : pipe;
  if (cx.slice(start + 2, targetEnd).trim() === "") return -1;
  const children: Element[] = [cx.elt("WikiLinkMark", start, start + 2), cx.elt("WikiLinkTarget", start + 2, targetEnd)];
  if (pipe >= 0) {
    children.push(cx.elt("WikiLinkMark", pipe, pipe + 1));
    if (pipe + 1 < close) children.push(cx.elt("WikiLinkAlias", pipe + 1, close));
  }
  children.push(cx.elt("WikiLinkMark", close, close + 2));
  return cx.addElement(cx.elt("WikiLink", start, close + 2, children));
}

function parseFootnoteReference(cx: InlineContext, next: number, pos: number): number {
  if (next !== 91 || cx.char(pos + 1) !== 94 /* ^ */) return -1;
  let i = pos + 2;
  for (; i < cx.end; i++) {
    const code = cx.char(i);
    if (code === 93) break;
    if (code === 91 || isMarkdownSpace(code)) return -1;
  }
  if (i >= cx.end || i === pos + 2) return -1;
  return cx.addElement(
    cx.elt("FootnoteReference", pos, i + 1, [
      cx.elt("FootnoteMark", pos, pos + 2),
      cx.elt("FootnoteLabel", pos + 2, i),
      cx.elt("FootnoteMark", i, i + 1),
    ]),
  );
}

// Per inline text, the stretch of the last scan that found no closing `$`: from its opening `$`
// to where it gave up. A scan reads or skips every unit in order, and the unit after a `$` is
// always read, so the scan from any later `$` in that stretch is the rest of that scan and fails
// alike. A line of many openers and no closer thus costs one pass instead of one per opener.
const unclosedMath = new WeakMap<InlineContext, { from: number; to: number }>();

function parseInlineMath(cx: InlineContext, next: number, pos: number): number {
  if (next !== 36 /* $ */ || cx.char(pos + 1) === 36) return -1;
  if (pos > cx.offset && cx.char(pos - 1) === 36) return -1;
  const first = cx.char(pos + 1);
  if (first < 0 || isMarkdownSpace(first)) return -1;
  const unclosed = unclosedMath.get(cx);
  if (unclosed && pos >= unclosed.from && pos < unclosed.to) return -1;
  let i = pos + 1;
  for (; i < cx.end; i++) {
    const code = cx.char(i);
    if (code === 10) break;
    if (code === 92) {
      i++;
      continue;
    }
    if (code !== 36) continue;
    if (cx.char(i + 1) === 36) break;
    const after = cx.char(i + 1);
    if (isMarkdownSpace(cx.char(i - 1)) || (after >= 48 && after <= 57)) continue;
    return cx.addElement(
      cx.elt("InlineMath", pos, i + 1, [
        cx.elt("MathMark", pos, pos + 1),
        cx.elt("MathText", pos + 1, i),
        cx.elt("MathMark", i, i + 1),
      ]),
    );
  }
  unclosedMath.set(cx, { from: pos, to: i });
  return -1;
}

// Per inline text: the last search for a comment's end, from where and what it found (-1: none).
// An unclosed comment would otherwise send every later `<!--` of the paragraph to its end again.
const commentEnds = new WeakMap<InlineContext, { from: number; at: number }>();

function commentEnd(cx: InlineContext, from: number): number {
  const last = commentEnds.get(cx);
  if (last && from >= last.from && (last.at < 0 || from <= last.at)) return last.at;
  const at = cx.text.indexOf("-->", from);
  commentEnds.set(cx, { from, at });
  return at;
}

const jsonSpace = /\s/;

function parseMetadataComment(cx: InlineContext, next: number, pos: number): number {
  if (next !== 60 || cx.char(pos + 1) !== 33 || cx.char(pos + 2) !== 45 || cx.char(pos + 3) !== 45) return -1;
  const text = cx.text;
  const rel = pos - cx.offset;
  const close = commentEnd(cx, rel + 4);
  if (close < 0) return -1;
  // `<!--`, white space, a `{`…`}` text, white space, `-->`: read from both ends, so that a
  // comment that is no metadata costs no more than its white space.
  let open = rel + 4;
  while (open < close && jsonSpace.test(text[open])) open++;
  let end = close;
  while (end > open && jsonSpace.test(text[end - 1])) end--;
  if (text.charCodeAt(open) !== 123 /* { */ || end - 1 <= open || text.charCodeAt(end - 1) !== 125 /* } */) return -1;
  let value: unknown;
  try {
    value = JSON.parse(text.slice(open, end));
  } catch {
    return -1;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return -1;
  return cx.addElement(cx.elt("MetadataComment", pos, cx.offset + close + 3));
}

// Lezer keeps these on its block context and lines; the public types leave them out.
interface LineInternals {
  depth: number;
}
interface ContextInternals {
  stack: readonly unknown[];
}
function stillInside(cx: BlockContext, line: Line): boolean {
  return (line as unknown as LineInternals).depth >= (cx as unknown as ContextInternals).stack.length;
}

const trailingBlank = /^\s*$/;

function isMathFence(line: Line): boolean {
  return (
    line.next === 36 && line.text.charCodeAt(line.pos + 1) === 36 && trailingBlank.test(line.text.slice(line.pos + 2))
  );
}

function parseMathBlock(cx: BlockContext, line: Line): boolean {
  if (!isMathFence(line)) return false;
  const from = cx.lineStart + line.pos;
  const children: Element[] = [cx.elt("MathMark", from, from + 2)];
  // The last MathText is kept open so that the next line can join it.
  let text: { from: number; to: number } | null = null;
  const flushText = () => {
    if (text) children.push(cx.elt("MathText", text.from, text.to));
    text = null;
  };
  let end = -1;
  while (cx.nextLine() && stillInside(cx, line)) {
    if (line.markers.length) {
      flushText();
      children.push(...line.markers);
    }
    if (isMathFence(line)) {
      flushText();
      const mark = cx.lineStart + line.pos;
      children.push(cx.elt("MathMark", mark, mark + 2));
      end = mark + 2;
      cx.nextLine();
      break;
    }
    const textFrom = cx.lineStart + line.basePos;
    const textTo = cx.lineStart + line.text.length;
    if (textFrom >= textTo) continue;
    if (text && text.to === cx.lineStart - 1) text.to = textTo;
    else {
      flushText();
      text = { from: textFrom, to: textTo };
    }
  }
  flushText();
  if (end < 0) end = Math.max(from + 2, cx.prevLineEnd());
  cx.addElement(cx.elt("MathBlock", from, end, children));
  return true;
}

const frontMatterOpen = /^---\s*$/;
const frontMatterClose = /^(?:---|\.\.\.)\s*$/;
const frontMatterKeyLine = /^\s*[A-Za-z0-9_"'-][^:]*:(?:\s|$)/;

function parseFrontMatter(cx: BlockContext, line: Line): boolean {
  if (cx.lineStart !== 0 || line.pos !== 0 || line.basePos !== 0 || cx.depth !== 1) return false;
  if (!frontMatterOpen.test(line.text)) return false;
  const second = cx.peekLine();
  if (!frontMatterKeyLine.test(second) && !frontMatterOpen.test(second)) return false;
  const children: Element[] = [cx.elt("FrontMatterMark", 0, 3)];
  let contentFrom = -1;
  let contentTo = -1;
  let end = -1;
  while (cx.nextLine()) {
    if (frontMatterClose.test(line.text)) {
      if (contentFrom >= 0) children.push(cx.elt("FrontMatterContent", contentFrom, contentTo));
      children.push(cx.elt("FrontMatterMark", cx.lineStart, cx.lineStart + 3));
      end = cx.lineStart + 3;
      cx.nextLine();
      break;
    }
    if (contentFrom < 0) contentFrom = cx.lineStart;
    contentTo = cx.lineStart + line.text.length;
  }
  if (end < 0) {
    if (contentFrom >= 0) children.push(cx.elt("FrontMatterContent", contentFrom, contentTo));
    end = Math.max(3, contentTo);
  }
  cx.addElement(cx.elt("FrontMatter", 0, end, children));
  return true;
}

const calloutMark = /\[!([A-Za-z]+)\]/y;

function quoteSkip(line: Line): number {
  const after = line.text.charCodeAt(line.pos + 1);
  return after === 32 || after === 9 ? 2 : 1;
}

function parseCallout(cx: BlockContext, line: Line): boolean | null {
  if (line.next !== 62 /* > */) return false;
  const markAt = line.pos + quoteSkip(line);
  if (line.text.charCodeAt(markAt) !== 91 /* [ */) return false;
  calloutMark.lastIndex = markAt;
  const match = calloutMark.exec(line.text);
  if (!match) return false;
  const kind = calloutKinds.indexOf(match[1].toLowerCase() as (typeof calloutKinds)[number]);
  if (kind < 0) return false;
  const start = cx.lineStart;
  cx.startComposite("Callout", line.pos, kind + 1);
  cx.addElement(cx.elt("QuoteMark", start + line.pos, start + line.pos + 1));
  const markEnd = markAt + match[0].length;
  let titleFrom = markEnd;
  while (titleFrom < line.text.length && isMarkdownSpace(line.text.charCodeAt(titleFrom))) titleFrom++;
  let lineEnd = line.text.length;
  while (lineEnd > markEnd && /\s/.test(line.text[lineEnd - 1])) lineEnd--;
  const children: Element[] = [cx.elt("CalloutMark", start + markAt, start + markEnd)];
  if (titleFrom < lineEnd) {
    const title = line.text.slice(titleFrom, lineEnd);
    children.push(cx.elt("CalloutTitle", start + titleFrom, start + lineEnd, cx.parser.parseInline(title, start + titleFrom)));
  }
  cx.addElement(cx.elt("CalloutHead", start + markAt, start + Math.max(markEnd, lineEnd), children));
  // The head takes the whole first line; nothing else parses on it.
  line.moveBase(line.text.length);
  return null;
}

function continueCallout(cx: BlockContext, line: Line): boolean {
  if (line.next !== 62) return false;
  line.addMarker(cx.elt("QuoteMark", cx.lineStart + line.pos, cx.lineStart + line.pos + 1));
  line.moveBase(line.pos + quoteSkip(line));
  return true;
}

const footnoteStart = /^\[\^[^\]\s[]+\]:/;

class FootnoteDefinitionParser implements LeafBlockParser {
  constructor(private readonly labelEnd: number) {}
  // The paragraph is ours: without this the link reference parser reads `[^1]: a` as a
  // definition of the label `^1` and completes it on the next line, before `finish` runs.
  // This parser comes first, so dropping the others ends the caller's walk over them.
  nextLine(_cx: BlockContext, _line: Line, leaf: LeafBlock): boolean {
    if (leaf.parsers.length > 1) leaf.parsers.splice(0, leaf.parsers.length, this);
    return false;
  }
  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    const start = leaf.start;
    const bodyFrom = this.labelEnd + 2;
    cx.addLeafElement(
      leaf,
      cx.elt("FootnoteDefinition", start, start + leaf.content.length, [
        cx.elt("FootnoteMark", start, start + 2),
        cx.elt("FootnoteLabel", start + 2, start + this.labelEnd),
        cx.elt("FootnoteMark", start + this.labelEnd, start + bodyFrom),
        ...cx.parser.parseInline(leaf.content.slice(bodyFrom), start + bodyFrom),
      ]),
    );
    return true;
  }
}

type InlineParse = (cx: InlineContext, next: number, pos: number) => number;

interface DialectInlineParser {
  name: string;
  before?: string;
  after?: string;
  /** Every character at which `parse` can succeed. */
  triggers: string;
  parse: InlineParse;
}

const dialectInline: readonly DialectInlineParser[] = [
  { name: "MetadataComment", before: "HTMLTag", triggers: "<", parse: parseMetadataComment },
  { name: "UnderlineTag", before: "HTMLTag", triggers: "<", parse: parseUnderlineTag },
  { name: "Hashtag", before: "Emphasis", triggers: "#", parse: parseHashtag },
  { name: "Mention", before: "Emphasis", triggers: "@", parse: parseMention },
  { name: "InlineMath", before: "Emphasis", triggers: "$", parse: parseInlineMath },
  { name: "Highlight", after: "Emphasis", triggers: "=", parse: parseHighlight },
  { name: "WikiLink", before: "Link", triggers: "[!", parse: parseWikiLink },
  { name: "FootnoteReference", before: "Link", triggers: "[", parse: parseFootnoteReference },
];

/** The dialect's own nodes and parsers, configured on top of the GFM set. */
export const markdownDialect: MarkdownConfig = {
  defineNodes: [
    { name: "Highlight" },
    { name: "HighlightMark", style: tags.processingInstruction },
    { name: "HighlightColor" },
    { name: "Underline" },
    { name: "UnderlineMark", style: tags.processingInstruction },
    { name: "Hashtag", style: tags.labelName },
    { name: "HashtagMark", style: tags.processingInstruction },
    { name: "Mention", style: tags.special(tags.labelName) },
    { name: "MentionMark", style: tags.processingInstruction },
    { name: "WikiLink", style: tags.link },
    { name: "WikiLinkMark", style: tags.processingInstruction },
    { name: "WikiLinkTarget", style: tags.url },
    { name: "WikiLinkAlias" },
    { name: "Callout", block: true, composite: continueCallout },
    { name: "CalloutHead", block: true },
    { name: "CalloutMark", style: tags.processingInstruction },
    { name: "CalloutTitle", style: tags.heading },
    { name: "InlineMath" },
    { name: "MathBlock", block: true },
    { name: "MathMark", style: tags.processingInstruction },
    { name: "MathText", style: tags.special(tags.string) },
    { name: "FootnoteReference" },
    { name: "FootnoteDefinition", block: true },
    { name: "FootnoteMark", style: tags.processingInstruction },
    { name: "FootnoteLabel", style: tags.labelName },
    { name: "FrontMatter", block: true },
    { name: "FrontMatterMark", style: tags.processingInstruction },
    { name: "FrontMatterContent", style: tags.meta },
    { name: "MetadataComment", style: tags.comment },
  ],
  parseBlock: [
    { name: "MathBlock", before: "FencedCode", parse: parseMathBlock },
    { name: "Callout", before: "Blockquote", parse: parseCallout },
    { name: "FrontMatter", before: "HorizontalRule", parse: parseFrontMatter },
    {
      name: "FootnoteDefinition",
      before: "LinkReference",
      leaf(_cx, leaf) {
        if (leaf.content.charCodeAt(0) !== 91 /* [ */) return null;
        const match = footnoteStart.exec(leaf.content);
        return match ? new FootnoteDefinitionParser(match[0].length - 2) : null;
      },
      // Definitions written one per line stay separate definitions.
      endLeaf: (_cx, line, leaf) =>
        leaf.parsers[0] instanceof FootnoteDefinitionParser && footnoteStart.test(line.text.slice(line.pos)),
    },
  ],
  parseInline: dialectInline.map(({ name, before, after, parse }) => ({ name, before, after, parse })),
};

const underlineTilde: DialectInlineParser = { name: "UnderlineTilde", after: "Emphasis", triggers: "~", parse: parseUnderlineTilde };

// Lezer calls every inline parser at every character of a paragraph, so each parser in the list
// costs a call per character even when it returns at once; eight of them made the dialect a third
// slower than plain GFM. The shared instances therefore reach the same parsers through one entry
// at the head of the list that looks them up by the character. The trees stay those of the
// ordered list above because each parser starts only at its trigger characters, and no library
// parser ahead of it in that list starts at any of them (Escape, Entity, InlineCode, HTMLTag,
// Emphasis, Strikethrough and HardBreak start at backslash, &, backtick, <, _ or *, ~, and
// backslash or space).
function dispatchByCharacter(parsers: readonly DialectInlineParser[]): InlineParse {
  const byCode: (readonly InlineParse[] | null)[] = new Array(128).fill(null);
  for (const parser of parsers) {
    for (const trigger of parser.triggers) {
      const code = trigger.charCodeAt(0);
      byCode[code] = [...(byCode[code] ?? []), parser.parse];
    }
  }
  return (cx, next, pos) => {
    if (next < 0 || next > 127) return -1;
    const candidates = byCode[next];
    if (candidates === null) return -1;
    for (let i = 0; i < candidates.length; i++) {
      const end = candidates[i](cx, next, pos);
      if (end >= 0) return end;
    }
    return -1;
  };
}

function dispatchingDialect(parsers: readonly DialectInlineParser[]): MarkdownConfig {
  return {
    defineNodes: markdownDialect.defineNodes,
    parseBlock: markdownDialect.parseBlock,
    parseInline: [{ name: "NoteSyntax", before: "Escape", parse: dispatchByCharacter(parsers) }],
  };
}

export interface ParserOptions {
  /** Also read `~text~` as underline (notes written for that convention). */
  bearCompat?: boolean;
}

const gfmParser = baseParser.configure([GFM, { parseInline: [{ name: "LinkEnd", parse: linkEnd }] }]);
const standardParser = gfmParser.configure(dispatchingDialect(dialectInline));
const compatParser = gfmParser.configure(dispatchingDialect([...dialectInline, underlineTilde]));

/** The dialect with its parsers in one ordered list each, as `markdownDialect` configures them:
 *  what the shared instances must parse like. Built anew on each call; for tests. */
export function referenceMarkdownParser(options: ParserOptions = {}): MarkdownParser {
  const reference = gfmParser.configure(markdownDialect);
  if (!options.bearCompat) return reference;
  const { name, after, parse } = underlineTilde;
  return reference.configure({ parseInline: [{ name, after, parse }] });
}

/** The shared parser instance for the options. */
export function markdownParser(options: ParserOptions = {}): MarkdownParser {
  return options.bearCompat ? compatParser : standardParser;
}

// Every inline parser of the shared instances (the dialect's behind their one entry).
export const inlineParserNames = [
  "NoteSyntax", "Escape", "Entity", "InlineCode", "HTMLTag", "Emphasis", "HardBreak", "Link", "Image", "LinkEnd",
  "Autolink", "Strikethrough",
];
let marklessParser: MarkdownParser | undefined;

/** Parses a whole note text, nested no deeper than `guardNesting` lets it. Marks nested deeper
 *  than the parser's own recursion goes (it builds their nodes recursively and throws
 *  RangeError) would make every reader of the note fail; such a note is read with its blocks
 *  only, its inline text left as written. */
export function parseMarkdown(text: string, options: ParserOptions = {}): Tree {
  const guarded = guardNesting(text);
  try {
    return markdownParser(options).parse(guarded);
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
    marklessParser ??= standardParser.configure({ remove: inlineParserNames });
    return marklessParser.parse(guarded);
  }
}
