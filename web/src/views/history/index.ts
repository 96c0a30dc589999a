export * from "./version-labels.ts";
export * from "./diff-decorations.ts";
