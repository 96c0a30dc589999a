// The server's two operations on a note's shared text: taking in a body that arrived by REST,
// and reading a comment's live positions.
import * as Y from "yjs";

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * The one range that differs between `old` and `next`, by their common start and end, never
 * cutting a surrogate pair: [from, oldEnd) of `old` becomes [from, newEnd) of `next`.
 */
export function differingRange(old: string, next: string): { from: number; oldEnd: number; newEnd: number } | null {
  if (old === next) return null;
  const shorter = Math.min(old.length, next.length);
  let from = 0;
  while (from < shorter && old.charCodeAt(from) === next.charCodeAt(from)) from++;
  let oldEnd = old.length;
  let newEnd = next.length;
  while (oldEnd > from && newEnd > from && old.charCodeAt(oldEnd - 1) === next.charCodeAt(newEnd - 1)) {
    oldEnd--;
    newEnd--;
  }
  if (from > 0 && isHigh(old.charCodeAt(from - 1))) from--;
  if (oldEnd < old.length && isLow(old.charCodeAt(oldEnd))) {
    oldEnd++;
    newEnd++;
  }
  return { from, oldEnd, newEnd };
}

/** Makes the shared text read `next` with one replacement of the range that differs, in one transaction. */
export function replaceText(ytext: Y.Text, next: string, origin?: unknown): void {
  const old = ytext.toString();
  const range = differingRange(old, next);
  if (!range) return;
  const apply = () => {
    if (range.oldEnd > range.from) ytext.delete(range.from, range.oldEnd - range.from);
    if (range.newEnd > range.from) ytext.insert(range.from, next.slice(range.from, range.newEnd));
  };
  if (ytext.doc) ytext.doc.transact(apply, origin);
  else apply();
}

/** A position sent by a client (standard base64 of a Yjs relative position) as an index in `ytext`, or null. */
function indexOf(ytext: Y.Text, encoded: string): number | null {
  const doc = ytext.doc;
  if (!doc || encoded === "") return null;
  try {
    const relative = Y.decodeRelativePosition(new Uint8Array(Buffer.from(encoded, "base64")));
    const absolute = Y.createAbsolutePositionFromRelativePosition(relative, doc);
    return absolute && absolute.type === ytext ? absolute.index : null;
  } catch {
    return null;
  }
}

/** The range a comment's live positions cover now; null unless both resolve and the end lies after the start. */
export function anchorRange(ytext: Y.Text, anchor: { start: string; end: string }): { from: number; to: number } | null {
  const from = indexOf(ytext, anchor.start);
  const to = from === null ? null : indexOf(ytext, anchor.end);
  return from !== null && to !== null && to > from ? { from, to } : null;
}
