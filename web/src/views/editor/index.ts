export * from "./editor-surface.tsx";
export * from "./format-toolbar.tsx";
export * from "./toolbar-items.ts";
export * from "./mounted-editor.ts";
export * from "./find-position.ts";
export * from "./remote-text.ts";
export * from "./surface-memory.ts";
