// The palette's small fuzzy matcher: substrings first, then subsequences, with keyword bonuses
// that let typed words reach an item whose label does not hold them.
import { foldCase } from "../library/text-match";

export interface FuzzyMatch {
  readonly score: number;
  /** [start, end) ranges of the label to show in bold. */
  readonly ranges: readonly (readonly [number, number])[];
}

export interface PaletteMatch extends FuzzyMatch {
  readonly strong: boolean;
}

// Keywords and strong matches need at least this many typed characters.
const minKeywordQuery = 3;

/** White space as `\s` has it, by code unit: asked for every character of every title a
 *  query is matched against, where a regular expression costs more than the match. */
function isSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff
  );
}

function isWordStart(text: string, at: number): boolean {
  if (at === 0) return true;
  const code = text.charCodeAt(at - 1);
  // "/", "#", "-", "(" or white space.
  return code === 0x2f || code === 0x23 || code === 0x2d || code === 0x28 || isSpace(code);
}

let lastChars: { readonly q: string; readonly chars: readonly string[] } = { q: "", chars: [] };

/** The query's characters (whole code points) but white space, as a subsequence match looks
 *  for them: made once per query, not once per title. */
function subsequenceChars(q: string): readonly string[] {
  if (lastChars.q !== q) lastChars = { q, chars: [...q].filter((ch) => !(ch.length === 1 && isSpace(ch.charCodeAt(0)))) };
  return lastChars.chars;
}

/** The score of an already trimmed, lower-cased query in a text whose fold is `folded`, or null
 *  when it does not match; the bold ranges go to `ranges` when one is given. Without it nothing
 *  is made: what the palette asks of every note title on each keystroke. */
function scoreText(text: string, folded: string, q: string, ranges: [number, number][] | null): number | null {
  if (q === "") return 0;
  const at = folded.indexOf(q);
  if (at >= 0) {
    ranges?.push([at, at + q.length]);
    return 1000 - at + (isWordStart(text, at) ? 500 : 0) - text.length;
  }
  let count = 0;
  let sum = 0;
  let from = 0;
  for (const ch of subsequenceChars(q)) {
    const found = folded.indexOf(ch, from);
    if (found < 0) return null;
    // A find just after the previous one extends its range.
    if (count > 0 && found === from) {
      if (ranges) ranges[count - 1]![1] = found + ch.length;
    } else {
      ranges?.push([found, found + ch.length]);
      count++;
    }
    sum += isWordStart(text, found) ? 30 : 10;
    from = found + ch.length;
  }
  return sum - 15 * count - text.length;
}

function matchFolded(text: string, folded: string, q: string): FuzzyMatch | null {
  const ranges: [number, number][] = [];
  const score = scoreText(text, folded, q, ranges);
  return score === null ? null : { score, ranges };
}

/** What `scoreFoldedLabel` would score, or null, without making the match. */
export function scoreFoldedTitle(label: string, folded: string, q: string): number | null {
  return scoreText(label, folded, q, null);
}

export function fuzzyMatch(text: string, query: string): FuzzyMatch | null {
  return matchFolded(text, foldCase(text), foldCase(query.trim()));
}

export function scorePaletteMatch(label: string, keywords: readonly string[] | undefined, query: string): PaletteMatch | null {
  return scoreFolded(label, foldCase(label), keywords, foldCase(query.trim()));
}

/** `scorePaletteMatch` without keywords, for a label folded beforehand and a query already
 *  trimmed and folded: what the palette asks of every note title on each keystroke. */
export function scoreFoldedLabel(label: string, folded: string, q: string): PaletteMatch | null {
  return scoreFolded(label, folded, undefined, q);
}

function scoreFolded(label: string, folded: string, keywords: readonly string[] | undefined, q: string): PaletteMatch | null {
  const m = matchFolded(label, folded, q);
  const long = q.length >= minKeywordQuery;
  const range = m?.ranges.length === 1 ? m.ranges[0]! : null;
  const strongLabel = long && range !== null && range[1] - range[0] === q.length && isWordStart(label, range[0]);
  let keyword: number | null = null;
  if (long && keywords) {
    for (const word of keywords) {
      const score = word === q ? 1450 - label.length : word.startsWith(q) || word.split(" ").some((part) => part.startsWith(q)) ? 1350 - label.length : null;
      if (score !== null && (keyword === null || score > keyword)) keyword = score;
    }
  }
  if (keyword !== null && (m === null || keyword > m.score)) return { score: keyword, ranges: [], strong: true };
  return m ? { ...m, strong: strongLabel || keyword !== null } : null;
}

export interface TextPiece {
  readonly text: string;
  readonly hit: boolean;
}

/** The text cut into plain and bold pieces, in order, covering all of it. */
export function highlightSegments(text: string, ranges: readonly (readonly [number, number])[]): TextPiece[] {
  const pieces: TextPiece[] = [];
  let at = 0;
  for (const [start, end] of [...ranges].sort((a, b) => a[0] - b[0])) {
    const from = Math.max(start, at);
    const to = Math.min(end, text.length);
    if (from >= to) continue;
    if (from > at) pieces.push({ text: text.slice(at, from), hit: false });
    pieces.push({ text: text.slice(from, to), hit: true });
    at = to;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), hit: false });
  return pieces;
}
