// The server's two operations on a note's shared text: taking in a body that arrived by REST,
// and reading a comment's live positions.
import * as Y from "yjs";

/** The text as runs of white space and runs of everything else (words): never inside a surrogate pair. */
const runsOf = (text: string) => text.match(/\s+|\S+/g) ?? [];
const isSpace = (run: string | undefined) => run !== undefined && /^\s/.test(run);

/**
 * The one replacement that turns `old` into `next`: [from, oldEnd) of `old` becomes `text`.
 * It covers the words between the two texts' common runs, and the white space on both sides of
 * them, so the new text brings its own separators: a word someone else deletes at the same time
 * next to the change, with the space before or after it, never takes the space between two words
 * with it, and words never join (at worst two spaces meet).
 */
export function replacement(old: string, next: string): { from: number; oldEnd: number; text: string } | null {
  if (old === next) return null;
  const a = runsOf(old);
  const b = runsOf(next);
  let i = 0;
  let from = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) from += a[i++].length;
  let j = a.length;
  let k = b.length;
  let oldEnd = old.length;
  let newEnd = next.length;
  while (j > i && k > i && a[j - 1] === b[k - 1]) {
    oldEnd -= a[--j].length;
    newEnd -= b[--k].length;
  }
  if (i > 0 && !isSpace(a[i]) && !isSpace(b[i]) && isSpace(a[i - 1])) from -= a[i - 1].length;
  if (j < a.length && !isSpace(a[j - 1]) && !isSpace(b[k - 1]) && isSpace(a[j])) {
    oldEnd += a[j].length;
    newEnd += a[j].length;
  }
  return { from, oldEnd, text: next.slice(from, newEnd) };
}

/**
 * Makes the shared text read `next` with one replacement (see `replacement`) in one transaction.
 * The new text goes in after the old range, so text typed at the same time at the end of a word
 * the change removes stays apart from the word that follows.
 */
export function replaceText(ytext: Y.Text, next: string, origin?: unknown): void {
  const change = replacement(ytext.toString(), next);
  if (!change) return;
  const { from, oldEnd, text } = change;
  const apply = () => {
    if (text) ytext.insert(oldEnd, text);
    if (oldEnd > from) ytext.delete(from, oldEnd - from);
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
