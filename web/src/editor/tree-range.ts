// A walk over the part of a syntax tree that reaches into a stretch of the document.
import type { SyntaxNodeRef, Tree, TreeCursor } from "@lezer/common";

function children(cursor: TreeCursor, from: number, to: number, enter: (node: SyntaxNodeRef) => boolean | void): void {
  // The first child that ends at or after `from`; the ones after it until one starts past `to`.
  if (!cursor.childAfter(from - 1)) return;
  do {
    if (cursor.from > to) break;
    if (enter(cursor) !== false) children(cursor, from, to, enter);
  } while (cursor.nextSibling());
  cursor.parent();
}

/**
 * Calls `enter` for every node that reaches into `from`–`to` (ends included), parents first,
 * and visits a node's children unless `enter` answered false: the walk of
 * `tree.iterate({ from, to, enter })`, but each level is entered at `from` and left after
 * `to`, where `iterate` steps through every sibling on the way (on a long note, through every
 * chunk, twice for each walk).
 */
export function iterateRange(tree: Tree, from: number, to: number, enter: (node: SyntaxNodeRef) => boolean | void): void {
  const cursor = tree.cursor();
  if (cursor.from > to || cursor.to < from || enter(cursor) === false) return;
  children(cursor, from, to, enter);
}

/** A stretch of the document, ends included. */
export type Stretch = { from: number; to: number };

/** Sorted, with touching and overlapping stretches joined. */
export function mergeStretches(stretches: readonly Stretch[]): Stretch[] {
  const merged: Stretch[] = [];
  for (const s of [...stretches].sort((a, c) => a.from - c.from)) {
    const last = merged[merged.length - 1];
    if (last && s.from <= last.to + 1) last.to = Math.max(last.to, s.to);
    else merged.push({ ...s });
  }
  return merged;
}

/**
 * Where two syntax trees of one text hold the very same top-level subtrees (the chunks of a
 * long note, or the blocks of a short one): a parse that went further keeps what it had.
 */
export function sameSubtrees(before: Tree, after: Tree): Stretch[] {
  if (before === after) return [{ from: 0, to: after.length }];
  const old = new Map<number, unknown>();
  before.children.forEach((child, i) => old.set(before.positions[i], child));
  const same: Stretch[] = [];
  after.children.forEach((child, i) => {
    const from = after.positions[i];
    if (old.get(from) === child) same.push({ from, to: from + child.length });
  });
  return mergeStretches(same);
}
