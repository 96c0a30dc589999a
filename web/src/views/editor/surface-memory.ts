// What every editor surface remembers of a note between its mounts, for the page's life:
// text not yet handed to the store, whether the editor had the focus, selection and scroll.
import type { StateEffect } from "@codemirror/state";

export interface UnsentText {
  base: string;
  local: string;
}

export interface ViewMemory {
  anchor: number;
  head: number;
  scrollTop: number;
  /** The scroll as the line at the top and its offset: a fresh editor lays out the lines above
   *  it from estimates, so the same `scrollTop` would show other lines. */
  scroll?: StateEffect<unknown>;
}

export const unsentTexts = new Map<string, UnsentText>();
export const refocusKeys = new Set<string>();
export const viewMemory = new Map<string, ViewMemory>();

/** Editors taken off the page whose taking apart waits for a later frame. */
const pendingTeardowns = new Set<() => void>();

/** Takes the editor apart after the next frame has been drawn. */
export function deferTeardown(teardown: () => void): void {
  const run = () => {
    if (!pendingTeardowns.delete(run)) return;
    teardown();
  };
  pendingTeardowns.add(run);
  requestAnimationFrame(() => setTimeout(run, 0));
}

/** Takes apart at once every editor still waiting (tests, before their page goes away). */
export function finishPendingTeardowns(): void {
  for (const run of [...pendingTeardowns]) run();
}

/** Forgets everything (tests). */
export function clearSurfaceMemory(): void {
  unsentTexts.clear();
  refocusKeys.clear();
  viewMemory.clear();
}
