// The shortcut snapshot for views: the window's store through a provider, or the defaults.
import { createContext, createElement, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { ShortcutPlatform } from "./chord.ts";
import { buildShortcutSnapshot, type ShortcutSnapshot } from "./snapshot.ts";

/** What views need of a shortcut store. */
export interface ShortcutSource {
  get(): ShortcutSnapshot;
  subscribe(listener: () => void): () => void;
}

function pagePlatform(): ShortcutPlatform {
  const text = typeof navigator === "undefined" ? "" : navigator.platform || navigator.userAgent || "";
  return /Mac|iPhone|iPad/.test(text) ? "mac" : "other";
}

let defaults: ShortcutSource | null = null;

// Without a provider (a test page, a lone component) views show the default keys.
function defaultSource(): ShortcutSource {
  if (!defaults) {
    const { snapshot } = buildShortcutSnapshot(pagePlatform(), true, { overrides: new Map(), unknown: new Map(), readOnly: false });
    defaults = { get: () => snapshot, subscribe: () => () => {} };
  }
  return defaults;
}

const ShortcutsContext = createContext<ShortcutSource | null>(null);

export function ShortcutsProvider(props: { store: ShortcutSource; children?: ReactNode }) {
  return createElement(ShortcutsContext.Provider, { value: props.store }, props.children);
}

/** The current shortcut snapshot; views re-render when it changes. */
export function useShortcuts(): ShortcutSnapshot {
  const source = useContext(ShortcutsContext) ?? defaultSource();
  return useSyncExternalStore(source.subscribe, source.get, source.get);
}
