export * from "./note-commands.ts";
export * from "./history.ts";
export * from "./page-address.ts";
export * from "./window-commands.ts";
export * from "./app-shell.tsx";
export { UiStore, uiReducer, useUiSelector, initialUiState, type UiState, type UiAction } from "../session/ui-store.ts";
export * from "./window-caption.tsx";
export * from "./settings-catalogue.ts";
export * from "./note-action-entries.ts";
