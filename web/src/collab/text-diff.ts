// Brings a shared text to a new content with one minimal change, so concurrent edits elsewhere
// in the text survive and undo history stays small.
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

export function applyTextDiff(ytext: Y.Text, next: string, origin?: unknown): void {
  const old = ytext.toString();
  const range = changedRange(old, next);
  if (!range) return;
  const apply = () => {
    if (range.oldEnd > range.from) ytext.delete(range.from, range.oldEnd - range.from);
    if (range.newEnd > range.from) ytext.insert(range.from, next.slice(range.from, range.newEnd));
  };
  if (ytext.doc) ytext.doc.transact(apply, origin);
  else apply();
}
