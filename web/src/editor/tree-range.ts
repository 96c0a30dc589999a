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
