// The tag tree's visible rows and where its keys move the focus.
import type { LocalNote } from "../../store";
import { tagKey } from "../../model";
import type { TagNode } from "../library";

export interface TagRow {
  readonly node: TagNode;
  readonly key: string;
  readonly depth: number;
  readonly parent: number | null;
  readonly expanded: boolean;
}

export function visibleTagRows(nodes: readonly TagNode[], expandedTags: readonly string[]): TagRow[] {
  const open = new Set(expandedTags.map(tagKey));
  const rows: TagRow[] = [];
  const walk = (level: readonly TagNode[], depth: number, parent: number | null) => {
    for (const node of level) {
      const key = tagKey(node.path);
      const expanded = node.children.length > 0 && open.has(key);
      const index = rows.length;
      rows.push({ node, key, depth, parent, expanded });
      if (expanded) walk(node.children, depth + 1, index);
    }
  };
  walk(nodes, 0, null);
  return rows;
}

export type TagKeyResult = { focus: number } | { toggle: number } | { open: number } | null;

/** What a key does on the row at `index`; null for keys the tree leaves alone. */
export function tagTreeKey(rows: readonly TagRow[], index: number, key: string): TagKeyResult {
  const row = rows[index];
  if (!row) return null;
  const parentNode = row.node.children.length > 0;
  switch (key) {
    case "ArrowDown":
      return { focus: Math.min(rows.length - 1, index + 1) };
    case "ArrowUp":
      return { focus: Math.max(0, index - 1) };
    case "Home":
      return { focus: 0 };
    case "End":
      return { focus: rows.length - 1 };
    case "ArrowRight":
      if (!parentNode) return { focus: index };
      return row.expanded ? { focus: index + 1 } : { toggle: index };
    case "ArrowLeft":
      if (row.expanded) return { toggle: index };
      return { focus: row.parent ?? index };
    case "Enter":
    case " ":
      return { open: index };
    default:
      return null;
  }
}

/** The one row in the tab order: the last focused, else the selected tag's, else the first. */
export function tabStop(rows: readonly TagRow[], lastFocused: string | null, selected: string | null): number {
  const find = (key: string | null) => (key === null ? -1 : rows.findIndex((row) => row.key === key));
  const last = find(lastFocused);
  if (last >= 0) return last;
  const chosen = find(selected);
  return chosen >= 0 ? chosen : 0;
}

export function tagRowName(node: TagNode): string {
  return `${node.path}, ${node.total} ${node.total === 1 ? "note" : "notes"}`;
}

/** A collapsed parent shows its subtree's total, any other row its own count; 0 shows nothing. */
export function tagRowNumber(row: TagRow): number {
  return row.node.children.length > 0 && !row.expanded ? row.node.total : row.node.count;
}

/** What the tag tree is built from, per note: its key and its tags while it counts, else null. */
export type TagInputs = readonly (string | readonly string[] | null)[];

export function tagInputs(notes: readonly LocalNote[], summaryOf: (note: LocalNote) => { readonly tags: readonly string[] }): TagInputs {
  const inputs: (string | readonly string[] | null)[] = [];
  for (const note of notes) inputs.push(note.key, note.trashed || note.archived || note.pending.delete ? null : summaryOf(note).tags);
  return inputs;
}

function sameTags(a: string | readonly string[] | null, b: string | readonly string[] | null): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a === "string" || typeof b === "string" || a.length !== b.length) return false;
  return a.every((tag, at) => tag === b[at]);
}

/** Same notes in the same order with the same tags (an edit that keeps them keeps the tree). */
export function sameTagInputs(a: TagInputs, b: TagInputs): boolean {
  if (a.length !== b.length) return false;
  for (let at = 0; at < a.length; at++) if (!sameTags(a[at], b[at])) return false;
  return true;
}
