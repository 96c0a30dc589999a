// The compact layout's navigation mirrored into the browser history, so the back button and the
// system back gesture walk back through panes, panels and overlays.
import { useEffect, useRef } from "react";
import type { Pane, UiStore } from "../session/ui-store.ts";

export interface NavEntry {
  readonly pane: Pane;
  readonly panel: boolean;
  readonly overlay: boolean;
}

export type HistoryOp = "push" | "replace" | "back" | "none";

const rank: Record<Pane, number> = { sidebar: 0, list: 1, editor: 2 };
const panes: readonly Pane[] = ["sidebar", "list", "editor"];

export const depthOf = (e: NavEntry) => rank[e.pane] + (e.panel ? 10 : 0) + (e.overlay ? 20 : 0);
export const sameEntry = (a: NavEntry, b: NavEntry) => a.pane === b.pane && a.panel === b.panel && a.overlay === b.overlay;
export const parentPane = (pane: Pane): Pane => (pane === "editor" ? "list" : "sidebar");

export function nextHistoryOp(stack: readonly NavEntry[], entry: NavEntry): { op: HistoryOp; stack: NavEntry[] } {
  if (stack.length === 0) return { op: "replace", stack: [entry] };
  const top = stack[stack.length - 1]!;
  if (sameEntry(top, entry)) return { op: "none", stack: [...stack] };
  const below = stack[stack.length - 2];
  if (below && sameEntry(below, entry)) return { op: "back", stack: stack.slice(0, -1) };
  if (depthOf(entry) > depthOf(top)) return { op: "push", stack: [...stack, entry] };
  return { op: "replace", stack: [...stack.slice(0, -1), entry] };
}

export function readNavState(state: unknown): (NavEntry & { index: number }) | null {
  const nav = (state as { orvuNav?: unknown } | null)?.orvuNav as Record<string, unknown> | undefined;
  if (!nav || typeof nav !== "object") return null;
  const { pane, panel, overlay, index } = nav;
  if (!panes.includes(pane as Pane) || typeof panel !== "boolean" || typeof overlay !== "boolean") return null;
  if (typeof index !== "number" || !Number.isInteger(index) || index < 0) return null;
  return { pane: pane as Pane, panel, overlay, index };
}

const entryOf = (ui: UiStore): NavEntry => {
  const s = ui.getState();
  return { pane: s.pane, panel: s.panel !== null, overlay: s.overlay !== null };
};

const navState = (entry: NavEntry, index: number) => ({ ...(history.state as object | null), orvuNav: { ...entry, index } });

export function useHistorySync(ui: UiStore, compact: boolean): void {
  const stack = useRef<NavEntry[]>([]);
  const restoring = useRef<NavEntry | null>(null);
  useEffect(() => {
    if (!compact) {
      stack.current = [];
      return;
    }
    let last: NavEntry | null = null;
    const record = () => {
      const entry = entryOf(ui);
      if (last && sameEntry(last, entry)) return;
      last = entry;
      if (restoring.current) {
        if (sameEntry(restoring.current, entry)) restoring.current = null;
        return;
      }
      const { op, stack: next } = nextHistoryOp(stack.current, entry);
      stack.current = next;
      const index = next.length - 1;
      if (op === "push") history.pushState(navState(entry, index), "");
      else if (op === "replace") history.replaceState(navState(entry, index), "");
      else if (op === "back") {
        restoring.current = null;
        history.back();
      }
    };
    const onPop = (event: PopStateEvent) => {
      const read = readNavState(event.state);
      const now = ui.getState();
      const target: NavEntry = read
        ? { pane: read.pane, panel: read.panel && now.panel !== null, overlay: read.overlay && now.overlay !== null }
        : { pane: "list", panel: false, overlay: false };
      stack.current = [...stack.current.slice(0, read ? Math.min(read.index, stack.current.length) : 0), target];
      if (!read || !sameEntry(read, target)) history.replaceState(navState(target, stack.current.length - 1), "");
      if (sameEntry(target, entryOf(ui))) return;
      restoring.current = target;
      if (!target.overlay && now.overlay) ui.dispatch({ type: "overlay", overlay: null });
      if (!target.panel && now.panel) ui.dispatch({ type: "panel", panel: null });
      ui.dispatch({ type: "pane", pane: target.pane });
      last = entryOf(ui);
      restoring.current = null;
    };
    record();
    const stop = ui.subscribe(record);
    window.addEventListener("popstate", onPop);
    return () => {
      stop();
      window.removeEventListener("popstate", onPop);
    };
  }, [ui, compact]);
}

export function useBackToParent(ui: UiStore): () => void {
  return () => ui.dispatch({ type: "pane", pane: parentPane(ui.getState().pane) });
}
