// The sidebar's and note list's pure functions, also used by other views.
export {
  sameLibrary,
  instant,
  libraryFilter,
  isUnread,
  isShared,
  libraryCounts,
  libraryLabel,
  type Library,
  type LibraryKind,
  type LibraryCounts,
  type ShareCounts,
} from "./library-filter";
export {
  filterNotes,
  passesFilters,
  sortItems,
  earliestEdit,
  displayTitle,
  titleCollator,
  defaultSearch,
  type SearchState,
  type NoteSort,
  type ListItem,
} from "./filter-notes";
export { buildTagTree, type TagNode, type TagSort } from "./tag-tree";
export { relativeDate, syncAgeText } from "./relative-date";
export {
  foldCase,
  countFolded,
  countMatches,
  highlightMatches,
  excerptAround,
  middleEllipsis,
  type TextSegment,
} from "./text-match";
export { NoteSummaries, noteSummaries, type SummaryEntry, type SummaryCounters } from "./note-summaries";
