// Which library a note belongs to, the sidebar's counts and the libraries' names.
import { tagKey, tagMatches, type NoteSummary } from "../../model";
import type { LocalNote } from "../../store";

export type LibraryKind = "notes" | "todo" | "inbox" | "archive" | "trash" | "tag";
export type Library = { kind: Exclude<LibraryKind, "tag"> } | { kind: "tag"; tag: string };

export interface LibraryCounts {
  notes: number;
  todo: number;
  inboxUnread: number;
  archive: number;
  trash: number;
}

/** Share counts by note key, as the share-people cache holds them. */
export type ShareCounts = ReadonlyMap<string, number>;

type Summary = Pick<NoteSummary, "tags" | "todos">;

export function sameLibrary(a: Library, b: Library): boolean {
  if (a.kind !== b.kind) return false;
  return a.kind !== "tag" || b.kind !== "tag" || tagKey(a.tag) === tagKey(b.tag);
}

/** An ISO timestamp as an instant; texts of different precision ("…05Z", "…05.300Z") compare
 *  wrongly as text. An unreadable time sorts first. */
export function instant(timestamp: string | null): number {
  if (timestamp === null) return Number.NEGATIVE_INFINITY;
  const ms = Date.parse(timestamp);
  return Number.isNaN(ms) ? Number.NEGATIVE_INFINITY : ms;
}

export function libraryFilter(note: LocalNote, summary: Summary, library: Library): boolean {
  if (note.pending.delete) return false;
  switch (library.kind) {
    case "trash":
      return note.trashed;
    case "notes":
      return !note.trashed && !note.archived;
    case "todo":
      return !note.trashed && !note.archived && summary.todos.total > summary.todos.done;
    case "inbox":
      return !note.trashed && note.sharedWithMe;
    case "archive":
      return !note.trashed && note.archived;
    case "tag":
      return !note.trashed && !note.archived && tagMatches(summary.tags, library.tag);
  }
}

export function isUnread(note: LocalNote): boolean {
  return note.sharedWithMe && (note.openedAt === null || instant(note.openedAt) < instant(note.updatedAt));
}

export function isShared(note: LocalNote, shareCounts: ShareCounts): boolean {
  return note.sharedWithMe || !note.ownerIsYou || (shareCounts.get(note.key) ?? 0) > 0;
}

export function libraryCounts(
  notes: readonly LocalNote[],
  summaryOf: (note: LocalNote) => Summary,
): LibraryCounts {
  const counts: LibraryCounts = { notes: 0, todo: 0, inboxUnread: 0, archive: 0, trash: 0 };
  for (const note of notes) {
    if (note.pending.delete) continue;
    if (note.trashed) {
      counts.trash++;
      continue;
    }
    if (isUnread(note)) counts.inboxUnread++;
    if (note.archived) {
      counts.archive++;
      continue;
    }
    counts.notes++;
    const { todos } = summaryOf(note);
    if (todos.total > todos.done) counts.todo++;
  }
  return counts;
}

const labels = { notes: "Notes", todo: "Todo", inbox: "Inbox", archive: "Archive", trash: "Trash" } as const;

export function libraryLabel(library: Library): string {
  if (library.kind !== "tag") return labels[library.kind];
  const segments = library.tag.split("/").filter((segment) => segment !== "");
  return segments[segments.length - 1] ?? library.tag;
}
