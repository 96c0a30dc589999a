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
export { LibraryIndex } from "./library-index";
export { relativeDate, syncAgeText } from "./relative-date";
export {
  foldCase,
  countFolded,
  countMatches,
  highlightMatches,
  excerptAround,
  rowText,
  middleEllipsis,
  type TextSegment,
} from "./text-match";
export { NoteSummaries, noteSummaries, inlineBodyLimit, type SummaryEntry, type SummaryCounters } from "./note-summaries";
export { provisionalSummary, provisionalTitle } from "./provisional-summary";
export { createListFilter, type ListFilterInput, type SummaryLookup } from "./list-filter";
export { useSummaryVersion } from "./use-summaries";
