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

/** Yjs' own walk to the item a moved or restored position now sits on. */
function followRedone(store: Y.Doc["store"], id: Y.ID): { item: Y.AbstractStruct; diff: number } {
  let next: Y.ID | null = id;
  let diff = 0;
  let item: Y.AbstractStruct;
  do {
    if (diff > 0) next = Y.createID(next.client, next.clock + diff);
    item = Y.getItem(store, next);
    diff = next.clock - item.id.clock;
    next = item instanceof Y.Item ? item.redone : null;
  } while (next !== null);
  return { item, diff };
}

type Decoded = number | null | { item: Y.Item; own: number };

/**
 * `resolveCommentAnchor` for many anchors against one state of the shared text. Yjs finds a
 * position's index by walking every item to its left, which on a long, much-edited text costs
 * milliseconds per position; here one walk counts the offsets of all the items the anchors sit on.
 */
export function resolveCommentAnchors(
  ytext: Y.Text,
  anchors: readonly { start: string; end: string }[],
): ({ from: number; to: number } | null)[] {
  const doc = ytext.doc;
  const decode = (encoded: string): Decoded => {
    if (!doc || encoded === "" || !standardBase64.test(encoded)) return null;
    try {
      const position = Y.decodeRelativePosition(fromBase64(encoded));
      const id = position.item;
      if (id === null) return absoluteIndex(ytext, encoded);
      if (Y.getState(doc.store, id.client) <= id.clock) return null;
      const { item, diff } = followRedone(doc.store, id);
      if (!(item instanceof Y.Item) || item.parent !== ytext) return null;
      if (ytext._item !== null && ytext._item.deleted) return 0;
      return { item, own: item.deleted || !item.countable ? 0 : diff + (position.assoc >= 0 ? 0 : 1) };
    } catch {
      return null;
    }
  };
  const decoded = anchors.map((anchor) => [decode(anchor.start), decode(anchor.end)] as const);
  const wanted = new Set<Y.Item>();
  for (const pair of decoded) for (const end of pair) if (end !== null && typeof end === "object") wanted.add(end.item);
  const offsets = new Map<Y.Item, number>();
  let at = 0;
  for (let n = ytext._start; n !== null && offsets.size < wanted.size; n = n.right) {
    if (wanted.has(n)) offsets.set(n, at);
    if (!n.deleted && n.countable) at += n.length;
  }
  const index = (end: Decoded) => (end === null || typeof end === "number" ? end : end.own + (offsets.get(end.item) ?? 0));
  return decoded.map(([start, end]) => {
    const from = index(start);
    const to = from === null ? null : index(end);
    return from !== null && to !== null && to > from ? { from, to } : null;
  });
}
