// The view state of one window: one small store every view reads and changes through actions.
// It lives here, beside the session services that make it, so every view area can reach it.
import { useSyncExternalStore } from "react";

export type LibraryKind = "notes" | "todo" | "inbox" | "archive" | "trash" | "tag";
export type Library = { kind: Exclude<LibraryKind, "tag"> } | { kind: "tag"; tag: string };
export type Pane = "sidebar" | "list" | "editor";

export interface SearchState {
  readonly query: string;
  readonly hasTodos: boolean;
  readonly shared: boolean;
  readonly includeArchived: boolean;
  readonly range: "any" | "week" | "month";
}

export type Overlay =
  | { kind: "palette" }
  | { kind: "settings"; section: string }
  | { kind: "confirmDelete"; key: string }
  | { kind: "confirmSignOut" }
  | { kind: "share"; key: string };

export type Panel = { kind: "comments"; threadId: string | null; draft: unknown } | { kind: "history"; versionId: string | null };

export type Notice = { kind: string; id: number; [field: string]: unknown };
export type NoticeInput = { kind: string; [field: string]: unknown };

export interface UiState {
  readonly library: Library;
  readonly selectedKey: string | null;
  readonly search: SearchState;
  readonly searchFocus: number;
  readonly editorFocus: number;
  readonly find: string | null;
  readonly overlay: Overlay | null;
  readonly panel: Panel | null;
  readonly command: { name: string; n: number } | null;
  readonly notice: Notice | null;
  readonly expandedTags: readonly string[];
  readonly pane: Pane;
}

export type UiAction =
  | { type: "library"; library: Library }
  | { type: "select"; key: string | null; open?: boolean }
  | { type: "pane"; pane: Pane }
  | { type: "search"; patch: Partial<SearchState> }
  | { type: "clearSearch" }
  | { type: "focusSearch" }
  | { type: "focusEditor" }
  | { type: "find"; query: string | null }
  | { type: "overlay"; overlay: Overlay | null }
  | { type: "panel"; panel: Panel | null }
  | { type: "command"; name: string }
  | { type: "notice"; notice: NoticeInput | null }
  | { type: "toggleTag"; tag: string; expanded?: boolean };

export const defaultSearch: SearchState = Object.freeze({ query: "", hasTodos: false, shared: false, includeArchived: false, range: "any" });

export const initialUiState: UiState = Object.freeze({
  library: { kind: "notes" },
  selectedKey: null,
  search: defaultSearch,
  searchFocus: 0,
  editorFocus: 0,
  find: null,
  overlay: null,
  panel: null,
  command: null,
  notice: null,
  expandedTags: [],
  pane: "list",
} satisfies UiState);

// One counter for the page, so every notice, even a repeated one, is a new one.
let noticeCounter = 0;

/** The ancestors of a tag path: a/b/c → a, a/b. */
export function tagAncestors(tag: string): string[] {
  const parts = tag.split("/");
  return parts.slice(1).map((_, i) => parts.slice(0, i + 1).join("/"));
}

function withPane(state: UiState, pane: Pane): UiState {
  return state.pane === pane ? state : { ...state, pane };
}

export function uiReducer(state: UiState, action: UiAction): UiState {
  switch (action.type) {
    case "library": {
      let expandedTags = state.expandedTags;
      if (action.library.kind === "tag") {
        const missing = tagAncestors(action.library.tag).filter((path) => !expandedTags.includes(path));
        if (missing.length > 0) expandedTags = [...expandedTags, ...missing];
      }
      return { ...state, library: action.library, expandedTags, find: null, pane: "list" };
    }
    case "select": {
      const pane = action.open === true && action.key !== null ? "editor" : state.pane;
      if (action.key === state.selectedKey) return withPane(state, pane);
      let panel = state.panel;
      if (panel?.kind === "comments") panel = { kind: "comments", threadId: null, draft: null };
      else if (panel?.kind === "history") panel = { kind: "history", versionId: null };
      return { ...state, selectedKey: action.key, panel, pane };
    }
    case "pane":
      return withPane(state, action.pane);
    case "search":
      return { ...state, search: { ...state.search, ...action.patch } };
    case "clearSearch":
      return { ...state, search: defaultSearch, find: null };
    case "focusSearch":
      return { ...state, searchFocus: state.searchFocus + 1 };
    case "focusEditor":
      return { ...state, editorFocus: state.editorFocus + 1, pane: "editor" };
    case "find":
      return state.find === action.query ? state : { ...state, find: action.query };
    case "overlay":
      return { ...state, overlay: action.overlay };
    case "panel":
      return { ...state, panel: action.panel };
    case "command":
      return { ...state, command: { name: action.name, n: (state.command?.n ?? 0) + 1 }, pane: "editor" };
    case "notice":
      return { ...state, notice: action.notice ? { ...action.notice, id: ++noticeCounter } : null };
    case "toggleTag": {
      const current = state.expandedTags.includes(action.tag);
      const wanted = action.expanded ?? !current;
      if (wanted === current) return state;
      return { ...state, expandedTags: wanted ? [...state.expandedTags, action.tag] : state.expandedTags.filter((t) => t !== action.tag) };
    }
  }
}

export class UiStore {
  private state: UiState;
  private readonly listeners = new Set<() => void>();

  constructor(initial: UiState = initialUiState) {
    this.state = initial;
  }

  getState = (): UiState => this.state;

  dispatch = (action: UiAction): void => {
    const next = uiReducer(this.state, action);
    if (next === this.state) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
}

export function useUiSelector<T>(store: UiStore, selector: (state: UiState) => T): T {
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}
