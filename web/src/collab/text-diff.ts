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

/**
 * The edits, in order and each at a position of the text as it stands after the ones before,
 * that turn `old` into `next` while keeping every character the two share. Replacing one wide
 * range instead would delete and retype the unchanged text inside it: a concurrent insert there
 * would end up inside another word, and a concurrent delete there would be undone.
 */
export function textEdits(old: string, next: string): TextEdit[] {
  const range = changedRange(old, next);
  if (!range) return [];
  const a = old.slice(range.from, range.oldEnd);
  const b = next.slice(range.from, range.newEnd);
  if (a === "" || b === "") return [{ at: range.from, delete: a.length, insert: b }];
  const mapped = units(a, b);
  const edits: TextEdit[] = [];
  let at = range.from;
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
