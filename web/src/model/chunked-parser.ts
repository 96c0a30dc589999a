// Parses long notes as a row of independent chunks cut after blank lines, so that the editor
// parses a long note in small steps and re-parses only the chunks an edit touched.
import {
  NodeProp,
  NodeType,
  Parser,
  Tree,
  type Input,
  type NodeSet,
  TreeFragment,
  type PartialParse,
} from "@lezer/common";
import type { MarkdownParser } from "@lezer/markdown";
import { inlineParserNames } from "./dialect";
import { guardNesting } from "./nesting-guard";

export const chunkingThreshold = 32768;
export const minimumFreshChunk = 4096;
const lookBack = 64;
const scanWindow = 16384;
const lookAhead = 8;
// A fresh chunk longer than this is parsed in steps, as far as needed.
const bigChunk = 65536;

const openEndedBlocks = new Set([
  "FencedCode", "CodeBlock", "MathBlock", "HTMLBlock", "CommentBlock", "FrontMatter", "ProcessingInstructionBlock",
]);

interface ChunkInfo {
  /** The chunk's span in the document. Its node ends where its last block ends, not after the
   *  blank lines that follow: the wrapped parser's incremental parse may take a whole chunk
   *  node and expects the next line to start just after it. */
  length: number;
  /** The chunk's last block may continue past its end (only possible for a chunk that was
   *  parsed up to the end of the document). Such a chunk may be reused only as the last one. */
  runsPast: boolean;
}

// Marks the anonymous node of each chunk, so that a tree can be recognised as chunked.
const chunkProp = new NodeProp<ChunkInfo>({ perNode: true });

/** Work done by chunked parses since the parser was made: for benchmarks and tests. */
export interface ChunkCounters {
  freshChunks: number;
  reusedChunks: number;
  parsedUnits: number;
  longestStepUnits: number;
}

interface Chunk {
  from: number;
  node: Tree;
}

/** A fresh chunk being parsed: its span, its (guarded) text and the wrapped parser's parse. */
interface FreshChunk {
  from: number;
  end: number;
  text: string;
  parse: PartialParse;
  /** Units parsed for this chunk so far, earlier tries included. */
  units: number;
  fallback: Tree | null;
}

interface Candidate {
  from: number;
  to: number;
  node: Tree;
  checkStart: boolean;
  checkEnd: boolean;
}

const letterStart = /^\p{L}/u;
const headingStart = /^#{1,6}[ \t]/;
const blankLine = /^\s*$/;

/** Whether a document may be cut at `pos`: just after a blank line that fits the look-back,
 *  before a letter or an ATX heading. */
export function isSafeCut(input: Input, pos: number): boolean {
  if (pos <= 0 || pos >= input.length) return false;
  const before = input.read(Math.max(0, pos - lookBack), pos);
  if (before.charCodeAt(before.length - 1) !== 10) return false;
  const previous = before.lastIndexOf("\n", before.length - 2);
  if (previous < 0 || !blankLine.test(before.slice(previous + 1, before.length - 1))) return false;
  const after = input.read(pos, Math.min(input.length, pos + lookAhead));
  return letterStart.test(after) || headingStart.test(after);
}

/** `isSafeCut` at the end of a blank-line match of a window of the text (the match starting at
 *  `matchAt`, ending at `local`), read from the window where it holds what the check reads. */
function safeCutInWindow(input: Input, text: string, windowFrom: number, matchAt: number, local: number): boolean {
  const cut = windowFrom + local;
  if (cut <= 0 || cut >= input.length) return false;
  // The match is a line feed, blanks and a line feed: the blank line must fit the look-back.
  if (matchAt < local - lookBack) return false;
  if (local + lookAhead > text.length && windowFrom + text.length < input.length) return isSafeCut(input, cut);
  const after = text.slice(local, local + lookAhead);
  return letterStart.test(after) || headingStart.test(after);
}

/** The first safe cut at or after `start`, or the document length. */
export function findChunkCut(input: Input, start: number): number {
  const length = input.length;
  const blank = /\n[ \t\r]*\n/g;
  for (let scan = Math.max(1, start); scan < length; ) {
    const windowFrom = Math.max(0, scan - lookBack);
    const windowTo = Math.min(length, scan + scanWindow);
    const text = input.read(windowFrom, windowTo);
    blank.lastIndex = 0;
    for (let match = blank.exec(text); match; match = blank.exec(text)) {
      const local = match.index + match[0].length;
      const cut = windowFrom + local;
      if (cut >= start && safeCutInWindow(input, text, windowFrom, match.index, local)) return cut;
      // Resume at the second line feed: blank lines may overlap.
      blank.lastIndex = match.index + match[0].length - 1;
    }
    if (windowTo >= length) break;
    scan = windowTo;
  }
  return length;
}

function lastNonSpace(text: string): number {
  let i = text.length - 1;
  while (i >= 0 && /\s/.test(text[i])) i--;
  return i;
}

/** Whether the last block of a chunk parsed from `text` may continue past the chunk's end. */
function runsPastCut(tree: Tree, text: string): boolean {
  const last = tree.topNode.lastChild;
  if (!last) return false;
  if (last.to <= lastNonSpace(text)) return false;
  return openEndedBlocks.has(last.name) || last.to === text.length;
}

/** The old trees' unchanged stretches inside `from`-`to`, placed for a parse of that text alone,
 *  so that an edited chunk re-parses only the blocks near the edit. A stretch cut off by the
 *  chunk's end is marked open there: its last block may have continued past the cut. */
function chunkFragments(fragments: readonly TreeFragment[], from: number, to: number): TreeFragment[] {
  const local: TreeFragment[] = [];
  for (const fragment of fragments) {
    const start = Math.max(fragment.from, from);
    const end = Math.min(fragment.to, to);
    if (start >= end) continue;
    local.push(
      new TreeFragment(
        start - from,
        end - from,
        fragment.tree,
        fragment.offset + from,
        fragment.openStart || start > fragment.from,
        fragment.openEnd || end < fragment.to,
      ),
    );
  }
  return local;
}

/** Wraps the note parser: long documents are parsed in chunks, shorter ones whole; either is
 *  parsed nested no deeper than `guardNesting` lets it. */
export class ChunkedMarkdownParser extends Parser {
  readonly nodeSet: NodeSet;
  readonly documentType: NodeType;
  readonly counters: ChunkCounters = { freshChunks: 0, reusedChunks: 0, parsedUnits: 0, longestStepUnits: 0 };
  private markless: MarkdownParser | undefined;

  constructor(readonly inner: MarkdownParser) {
    super();
    this.nodeSet = inner.nodeSet;
    const documentType = inner.nodeSet.types.find((type) => type.name === "Document");
    if (!documentType) throw new Error("Markdown parser has no Document node type");
    this.documentType = documentType;
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    if (ranges.length !== 1 || ranges[0].from !== 0 || ranges[0].to !== input.length) {
      return this.inner.createParse(input, fragments, ranges);
    }
    if (input.length < chunkingThreshold) return new WholeParse(this, input, fragments, ranges);
    return new ChunkedParse(this, input, fragments);
  }

  /** The wrapped parser without inline parsers, for text whose marks nest deeper than the
   *  parser's recursion goes (it throws RangeError on them). */
  marklessParser(): MarkdownParser {
    return (this.markless ??= this.inner.configure({ remove: inlineParserNames }));
  }
}

/** A short document's parse: the wrapped parser's own incremental one over the guarded text,
 *  falling back to a parse without inline marks when the marks nest too deep. */
class WholeParse implements PartialParse {
  private readonly text: string;
  private readonly parse: PartialParse;
  private fallback: Tree | null = null;

  constructor(
    private readonly parser: ChunkedMarkdownParser,
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ) {
    const text = input.read(0, input.length);
    this.text = guardNesting(text);
    this.parse = this.text === text ? parser.inner.createParse(input, fragments, ranges) : parser.inner.startParse(this.text, fragments, ranges);
  }

  get parsedPos(): number {
    return this.fallback ? this.text.length : this.parse.parsedPos;
  }

  get stoppedAt(): number | null {
    return this.parse.stoppedAt;
  }

  stopAt(pos: number): void {
    this.parse.stopAt(pos);
  }

  advance(): Tree | null {
    if (this.fallback) return this.fallback;
    try {
      return this.parse.advance();
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      return (this.fallback = this.parser.marklessParser().parse(this.text));
    }
  }
}

/** One chunked parse in progress. */
export class ChunkedParse implements PartialParse {
  readonly chunks: Chunk[] = [];
  pos = 0;
  stoppedAt: number | null = null;
  private readonly candidates: Candidate[] = [];
  private candidateIndex = 0;
  private fresh: FreshChunk | null = null;

  constructor(
    private readonly parser: ChunkedMarkdownParser,
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
  ) {
    for (const fragment of fragments) this.collectCandidates(fragment);
    this.candidates.sort((a, b) => a.from - b.from);
  }

  get parsedPos(): number {
    return this.pos;
  }

  stopAt(pos: number): void {
    if (this.stoppedAt !== null && this.stoppedAt < pos) throw new RangeError("Can't move stoppedAt forward");
    this.stoppedAt = pos;
  }

  advance(): Tree | null {
    const length = this.input.length;
    const target = this.stoppedAt === null ? length : Math.min(this.stoppedAt, length);
    while (this.pos < target) {
      if (!this.fresh) {
        if (this.reuseCandidate()) continue;
        this.fresh = this.freshChunk(this.pos, this.freshChunkEnd(this.pos), 0);
      }
      if (!this.stepFreshChunk(target)) return null;
      if (this.pos < target) return null;
    }
    return this.finish();
  }

  private collectCandidates(fragment: TreeFragment): void {
    const tree = fragment.tree;
    if (tree.type !== this.parser.documentType) return;
    for (let i = 0; i < tree.children.length; i++) {
      const node = tree.children[i];
      const info = node instanceof Tree ? node.prop(chunkProp) : undefined;
      if (!info) continue;
      const from = tree.positions[i] - fragment.offset;
      const to = from + info.length;
      const startsInside = from === 0 ? fragment.from === 0 : from - 2 >= fragment.from;
      if (!startsInside || to > fragment.to) continue;
      this.candidates.push({
        from,
        to,
        node: node as Tree,
        checkStart: from > 0 && (from - lookBack < fragment.from || from + lookAhead > fragment.to),
        checkEnd: to - lookBack < fragment.from || to + lookAhead > fragment.to,
      });
    }
  }

  private nextCandidate(): Candidate | null {
    while (this.candidateIndex < this.candidates.length && this.candidates[this.candidateIndex].from < this.pos) {
      this.candidateIndex++;
    }
    return this.candidates[this.candidateIndex] ?? null;
  }

  // The first old chunk that starts after `pos`; one starting at `pos` has just failed reuse.
  private candidateAfter(pos: number): Candidate | null {
    let i = this.candidateIndex;
    while (i < this.candidates.length && this.candidates[i].from <= pos) i++;
    return this.candidates[i] ?? null;
  }

  private reuseCandidate(): boolean {
    const candidate = this.nextCandidate();
    if (!candidate || candidate.from !== this.pos) return false;
    const length = this.input.length;
    const startOk = candidate.from === 0 || !candidate.checkStart || isSafeCut(this.input, candidate.from);
    let endOk: boolean;
    if (candidate.to === length) endOk = true;
    else if (candidate.node.prop(chunkProp)!.runsPast) endOk = false;
    else endOk = candidate.checkEnd ? isSafeCut(this.input, candidate.to) : candidate.to < length;
    if (!startOk || !endOk) return false;
    this.chunks.push({ from: candidate.from, node: candidate.node });
    this.pos = candidate.to;
    this.candidateIndex++;
    this.parser.counters.reusedChunks++;
    return true;
  }

  // Where the fresh chunk at `pos` ends: at the next old chunk when it may be taken next, else
  // at the first safe cut past the minimum.
  private freshChunkEnd(from: number): number {
    const next = this.candidateAfter(from);
    return next && next.from - from <= scanWindow && isSafeCut(this.input, next.from)
      ? next.from
      : findChunkCut(this.input, from + minimumFreshChunk);
  }

  private freshChunk(from: number, end: number, units: number): FreshChunk {
    const text = guardNesting(this.input.read(from, end));
    const parse = this.parser.inner.startParse(text, chunkFragments(this.fragments, from, end));
    return { from, end, text, parse, units: units + text.length, fallback: null };
  }

  private advanceFresh(fresh: FreshChunk): Tree | null {
    if (fresh.fallback) return fresh.fallback;
    try {
      return fresh.parse.advance();
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      return (fresh.fallback = this.parser.marklessParser().parse(fresh.text));
    }
  }

  /** Parses the fresh chunk on: a chunk up to `bigChunk` units at once, a longer one (a text
   *  with no safe cut for that long) a step at a time and only up to `target`, as the wrapped
   *  parser parses a whole document. Whether the chunk is done. */
  private stepFreshChunk(target: number): boolean {
    const fresh = this.fresh!;
    const big = fresh.text.length > bigChunk;
    if (big) {
      const stop = target - fresh.from;
      if (stop < fresh.text.length && (fresh.parse.stoppedAt === null || stop < fresh.parse.stoppedAt)) fresh.parse.stopAt(stop);
    }
    let tree = this.advanceFresh(fresh);
    while (!tree && !big) tree = this.advanceFresh(fresh);
    if (!tree) return false;
    this.fresh = null;
    const { from, end, text } = fresh;
    const length = this.input.length;
    const partial = tree.length < text.length;
    const atEnd = end >= length;
    const runsPast = !partial && runsPastCut(tree, text);
    if (!partial && !atEnd && runsPast) {
      // Grow geometrically: a block left open near the top of a long note must not cost one
      // re-parse per cut.
      this.fresh = this.freshChunk(from, findChunkCut(this.input, Math.max(end + 1, from + 2 * (end - from))), fresh.units);
      return false;
    }
    // A chunk parsed only up to where the editor needed it is reused as the last one alone: the
    // next parse goes on from its start, the wrapped parser reusing its blocks.
    const info: ChunkInfo = { length: partial ? tree.length : text.length, runsPast: partial || (atEnd && runsPast) };
    const last = tree.children.length - 1;
    const contentEnd = last < 0 ? 0 : tree.positions[last] + tree.children[last].length;
    const node = new Tree(NodeType.none, tree.children, tree.positions, contentEnd, [[chunkProp, info]]);
    this.chunks.push({ from, node });
    this.pos = from + info.length;
    const counters = this.parser.counters;
    counters.freshChunks++;
    counters.parsedUnits += fresh.units;
    counters.longestStepUnits = Math.max(counters.longestStepUnits, fresh.units);
    return true;
  }

  private finish(): Tree {
    return new Tree(
      this.parser.documentType,
      this.chunks.map((chunk) => chunk.node),
      this.chunks.map((chunk) => chunk.from),
      this.pos,
    );
  }
}
