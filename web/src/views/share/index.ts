export * from "./share-rules.ts";
export * from "./role-menu.tsx";
export * from "./share-dialog.tsx";
export * from "./share-overlay.tsx";
