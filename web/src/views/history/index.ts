export * from "./version-labels.ts";
export * from "./diff-decorations.ts";
export * from "./name-version-form.tsx";
export * from "./version-rows.ts";
export * from "./history-rail.tsx";
export * from "./version-preview.tsx";
export * from "./preview-editor.ts";
