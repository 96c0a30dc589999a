// Brings a shared text to a new content with a minimal change, so concurrent edits elsewhere in
// the text survive and undo history stays small.
import DiffMatchPatch from "diff-match-patch";
import type * as Y from "yjs";

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** The changed range between two texts: [from, oldEnd) of `old` becomes [from, newEnd) of `next`. */
export function changedRange(old: string, next: string): { from: number; oldEnd: number; newEnd: number } | null {
  if (old === next) return null;
  let from = 0;
  const shorter = Math.min(old.length, next.length);
  while (from < shorter && old.charCodeAt(from) === next.charCodeAt(from)) from++;
  let oldEnd = old.length;
  let newEnd = next.length;
  while (oldEnd > from && newEnd > from && old.charCodeAt(oldEnd - 1) === next.charCodeAt(newEnd - 1)) {
    oldEnd--;
    newEnd--;
  }
  // Never split a surrogate pair: widen the range over the half it would cut.
  if (from > 0 && isHigh(old.charCodeAt(from - 1))) from--;
  if (oldEnd < old.length && isLow(old.charCodeAt(oldEnd)) && newEnd < next.length) {
    oldEnd++;
    newEnd++;
  }
  return { from, oldEnd, newEnd };
}

export type TextEdit = { at: number; delete: number; insert: string };

const differ = new DiffMatchPatch();
// Past this the diff gives up on finer hunks and answers coarser ones, still exact.
differ.Diff_Timeout = 0.25;

/**
 * Stands each code point of both texts in for one UTF-16 unit, so the character diff can never
 * cut a surrogate pair; answers the stand-ins and each stand-in's length in the real text.
 */
function units(a: string, b: string): { a: string; b: string; width: (char: string) => number } {
  if (!/[\ud800-\udfff]/.test(a + b)) return { a, b, width: () => 1 };
  const codes = new Map<string, string>();
  const widths = new Map<string, number>();
  const used = new Set(a + b);
  let spare = 0xe000;
  const map = (text: string) => {
    let out = "";
    for (const point of text) {
      if (point.length === 1) {
        out += point;
        continue;
      }
      let code = codes.get(point);
      if (code === undefined) {
        while (used.has(String.fromCharCode(spare))) spare++;
        code = String.fromCharCode(spare++);
        codes.set(point, code);
        widths.set(code, point.length);
      }
      out += code;
    }
    return out;
  };
  return { a: map(a), b: map(b), width: (char) => widths.get(char) ?? 1 };
}

/** A word with the white space before it (or white space at the end): the unit a change keeps or replaces. */
const tokenPattern = /\s*\S+|\s+$/gy;
const isSpace = (text: string, at: number) => /\s/.test(text[at] ?? "");

/** Whether a word starts its token at `at`: the start, the end, or white space after a word. */
const boundary = (text: string, at: number) => at === 0 || at === text.length || (!isSpace(text, at - 1) && isSpace(text, at));

function tokens(text: string): string[] {
  tokenPattern.lastIndex = 0;
  return text.match(tokenPattern) ?? [];
}

/** Past this many different words in a changed range the texts are replaced as one range. */
const tokenLimit = 0xffff;

/** Each token as one UTF-16 unit, the same unit for equal tokens; null past the limit. */
function tokenCodes(a: string[], b: string[]): [string, string] | null {
  const codes = new Map<string, string>();
  const code = (token: string) => {
    let unit = codes.get(token);
    if (unit === undefined) {
      if (codes.size >= tokenLimit) return null;
      unit = String.fromCharCode(codes.size);
      codes.set(token, unit);
    }
    return unit;
  };
  let x = "";
  let y = "";
  for (const token of a) {
    const unit = code(token);
    if (unit === null) return null;
    x += unit;
  }
  for (const token of b) {
    const unit = code(token);
    if (unit === null) return null;
    y += unit;
  }
  return [x, y];
}

/** The character edits within one replaced word (`at` is where it starts). */
function characterEdits(at: number, a: string, b: string, edits: TextEdit[]): void {
  if (a === "" || b === "") return void edits.push({ at, delete: a.length, insert: b });
  const mapped = units(a, b);
  let nextAt = 0;
  const length = (text: string) => [...text].reduce((sum, char) => sum + mapped.width(char), 0);
  for (const [op, text] of differ.diff_main(mapped.a, mapped.b, false)) {
    const size = length(text);
    if (op === DiffMatchPatch.DIFF_EQUAL) {
      at += size;
      nextAt += size;
      continue;
    }
    const last = edits.at(-1);
    const current = last && last.at + last.insert.length === at ? last : { at, delete: 0, insert: "" };
    if (current !== last) edits.push(current);
    if (op === DiffMatchPatch.DIFF_DELETE) current.delete += size;
    else {
      current.insert += b.slice(nextAt, nextAt + size);
      at += size;
      nextAt += size;
    }
  }
}

/**
 * The edits, in order and each at a position of the text as it stands after the ones before,
 * that turn `old` into `next` while keeping every word the two share. Replacing one wide range
 * instead would delete and retype the unchanged text inside it: a concurrent insert there would
 * end up inside another word, and a concurrent delete there would be undone. What is kept is
 * always whole words with the white space before them, or letters of a word changed into one
 * other word: kept letters of one word put into the middle of others (a diff by characters
 * finds "start c0w0" inside "start c0w7 c0w4 c0w0") let a writer who deletes that word at the
 * same time delete letters of the others instead.
 */
export function textEdits(old: string, next: string): TextEdit[] {
  const range = changedRange(old, next);
  if (!range) return [];
  let { from, oldEnd, newEnd } = range;
  // Out to whole words, the same in both texts: the kept text around them is shared.
  while (from > 0 && !(boundary(old, from) && boundary(next, from))) from--;
  while (oldEnd < old.length && !(boundary(old, oldEnd) && boundary(next, newEnd))) {
    oldEnd++;
    newEnd++;
  }
  const a = old.slice(from, oldEnd);
  const b = next.slice(from, newEnd);
  const edits: TextEdit[] = [];
  if (a === "" || b === "") return [{ at: from, delete: a.length, insert: b }];
  const ta = tokens(a);
  const tb = tokens(b);
  const coded = tokenCodes(ta, tb);
  if (!coded) return [{ at: from, delete: a.length, insert: b }];
  let at = from;
  let ia = 0;
  let ib = 0;
  let removed: string[] = [];
  let added: string[] = [];
  const flush = () => {
    if (removed.length === 1 && added.length === 1) characterEdits(at, removed[0], added[0], edits);
    else if (removed.length > 0 || added.length > 0) {
      const last = edits.at(-1);
      const insert = added.join("");
      const size = removed.reduce((sum, token) => sum + token.length, 0);
      if (last && last.at + last.insert.length === at) (last.delete += size), (last.insert += insert);
      else edits.push({ at, delete: size, insert });
    }
    at += added.reduce((sum, token) => sum + token.length, 0);
    removed = [];
    added = [];
  };
  for (const [op, codes] of differ.diff_main(coded[0], coded[1], false)) {
    if (op === DiffMatchPatch.DIFF_EQUAL) {
      flush();
      for (let k = 0; k < codes.length; k++) at += ta[ia++].length;
      ib += codes.length;
    } else if (op === DiffMatchPatch.DIFF_DELETE) removed.push(...ta.slice(ia, (ia += codes.length)));
    else added.push(...tb.slice(ib, (ib += codes.length)));
  }
  flush();
  return edits;
}

export function applyTextDiff(ytext: Y.Text, next: string, origin?: unknown): void {
  const edits = textEdits(ytext.toString(), next);
  if (edits.length === 0) return;
  const apply = () => {
    for (const edit of edits) {
      if (edit.delete > 0) ytext.delete(edit.at, edit.delete);
      if (edit.insert) ytext.insert(edit.at, edit.insert);
    }
  };
  if (ytext.doc) ytext.doc.transact(apply, origin);
  else apply();
}
