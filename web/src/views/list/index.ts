export { NoteList, automaticSelection, searchScan } from "./note-list";
export { NoteCell, HighlightedText, noteCellName, type NoteCellProps } from "./note-cell";
export { EmptyState, emptyStateOf, type EmptyStateProps } from "./empty-state";
