export { TagTree, type TagTreeProps } from "./tag-tree";
export { visibleTagRows, tagTreeKey, tabStop, tagRowName, tagRowNumber, type TagRow, type TagKeyResult } from "./tag-rows";
export { Sidebar, SyncFooter } from "./sidebar";
