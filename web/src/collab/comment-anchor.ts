import { fromBase64 } from "lib0/buffer";
import * as Y from "yjs";

// lib0 decodes with Buffer in Node, which skips characters it does not know instead of failing.
const standardBase64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function absoluteIndex(ytext: Y.Text, encoded: string): number | null {
  if (!ytext.doc || encoded === "" || !standardBase64.test(encoded)) return null;
  try {
    const position = Y.createAbsolutePositionFromRelativePosition(Y.decodeRelativePosition(fromBase64(encoded)), ytext.doc);
    return position && position.type === ytext ? position.index : null;
  } catch {
    return null;
  }
}

/**
 * The live range of a comment's anchor in the shared text, or null when either position is gone,
 * cannot be decoded, or the end no longer lies after the start (its text was deleted).
 */
export function resolveCommentAnchor(ytext: Y.Text, anchor: { start: string; end: string }): { from: number; to: number } | null {
  const from = absoluteIndex(ytext, anchor.start);
  const to = from === null ? null : absoluteIndex(ytext, anchor.end);
  return from !== null && to !== null && to > from ? { from, to } : null;
}
