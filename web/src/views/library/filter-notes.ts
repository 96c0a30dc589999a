// The note list's rows: library, filters and query applied, then sorted.
import type { NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { instant, isShared, libraryFilter, type Library, type ShareCounts } from "./library-filter";
import { noteSummaries, type NoteSummaries } from "./note-summaries";
import { countFolded, foldCase } from "./text-match";

export interface SearchState {
  readonly query: string;
  readonly hasTodos: boolean;
  readonly shared: boolean;
  readonly includeArchived: boolean;
  readonly range: "any" | "week" | "month";
}

export type NoteSort = "modified" | "created" | "title";

export interface ListItem {
  readonly note: LocalNote;
  readonly derived: NoteSummary;
  readonly matches: number;
}

export const defaultSearch: SearchState = { query: "", hasTodos: false, shared: false, includeArchived: false, range: "any" };

const day = 86_400_000;

export function earliestEdit(range: SearchState["range"], now: number): number | null {
  if (range === "week") return now - 7 * day;
  if (range === "month") return now - 31 * day;
  return null;
}

/** Whether a note passes the library and the filters, not counting the query. */
export function passesFilters(
  note: LocalNote,
  summary: NoteSummary,
  library: Library,
  search: SearchState,
  earliest: number | null,
  shareCounts: ShareCounts,
): boolean {
  let member = libraryFilter(note, summary, library);
  if (!member && search.includeArchived && note.archived && !note.trashed && library.kind !== "archive") {
    member = libraryFilter({ ...note, archived: false }, summary, library);
  }
  if (!member) return false;
  if (search.hasTodos && summary.todos.total === 0) return false;
  if (search.shared && !isShared(note, shareCounts)) return false;
  if (earliest !== null && instant(note.updatedAt) < earliest) return false;
  return true;
}

export const titleCollator = new Intl.Collator(undefined, { sensitivity: "base" });

export function displayTitle(summary: Pick<NoteSummary, "title">): string {
  return summary.title === "" ? "Untitled" : summary.title;
}

/** Sorts in place, stable; the items' current order breaks ties. */
export function sortItems(items: ListItem[], sort: NoteSort | string, library: Library): ListItem[] {
  const liftPins = library.kind !== "trash";
  const byField =
    sort === "title"
      ? (a: ListItem, b: ListItem) => titleCollator.compare(displayTitle(a.derived), displayTitle(b.derived))
      : sort === "created"
        ? (a: ListItem, b: ListItem) => instant(b.note.createdAt) - instant(a.note.createdAt)
        : (a: ListItem, b: ListItem) => instant(b.note.updatedAt) - instant(a.note.updatedAt);
  return items.sort((a, b) => {
    if (liftPins && a.note.pinned !== b.note.pinned) return a.note.pinned ? -1 : 1;
    return byField(a, b) || 0;
  });
}

export function filterNotes(
  notes: readonly LocalNote[],
  library: Library,
  search: SearchState,
  sort: NoteSort | string,
  now: number,
  shareCounts: ShareCounts,
  summaries: NoteSummaries = noteSummaries,
): ListItem[] {
  const needle = foldCase(search.query.trim());
  const earliest = earliestEdit(search.range, now);
  const items: ListItem[] = [];
  for (const note of notes) {
    const entry = summaries.entry(note);
    if (!passesFilters(note, entry.summary, library, search, earliest, shareCounts)) continue;
    let matches = 0;
    if (needle !== "") {
      matches = countFolded(entry.folded(), needle);
      if (matches === 0) continue;
    }
    items.push({ note, derived: entry.summary, matches });
  }
  return sortItems(items, sort, library);
}
