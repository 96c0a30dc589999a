// The one road by which the page saves what it holds before it goes away: a reload, a tab or
// browser closing, or a close request of the desktop shell's window.
//
// Handlers of the "commit" phase hand what the views still hold to the stores (an editor's
// uncommitted typing); handlers of the "flush" phase then save the stores' unconfirmed work
// somewhere that survives the exit. Every commit handler runs before the first flush handler.
//
// The browser does not wait for anything begun in `beforeunload` or `pagehide`, so a handler
// must do its saving synchronously (local storage survives; an IndexedDB write begun there is
// often lost). Only the shell's close request waits for the promises the handlers return, up
// to the shell's limit, before the window goes.

import type { ShellGlobal } from "./bridge.ts";

export type PageExitPhase = "commit" | "flush";

/** Runs at exit; a returned promise is awaited only by the shell's close request. */
export type PageExitHandler = () => unknown;

export interface PageExitOptions {
  readonly phase: PageExitPhase;
}

interface Registration {
  readonly handler: PageExitHandler;
  readonly phase: PageExitPhase;
}

const registrations = new Set<Registration>();
let detach: (() => void) | null = null;

function runPhase(phase: PageExitPhase, results: unknown[]): void {
  for (const registration of [...registrations]) {
    if (registration.phase !== phase) continue;
    // One failing handler must not keep the others from saving.
    try {
      results.push(registration.handler());
    } catch (error) {
      console.error("a page-exit handler failed", error);
    }
  }
}

/** Hands what the views still hold to the stores (the commit phase alone), for a reader of the
 *  stores that must see the latest typing, such as the export. */
export function commitViews(): void {
  runPhase("commit", []);
}

/** Runs every handler, commit ones first; answers once the returned promises have settled. */
export function runPageExit(): Promise<void> {
  const results: unknown[] = [];
  runPhase("commit", results);
  runPhase("flush", results);
  return Promise.allSettled(results).then(() => undefined);
}

function onExitEvent(): void {
  void runPageExit();
}

function attach(): () => void {
  window.addEventListener("beforeunload", onExitEvent);
  window.addEventListener("pagehide", onExitEvent);
  let stopShell: (() => void) | null = null;
  const shell: ShellGlobal | undefined = window.__ORVU__;
  if (typeof shell?.onCloseRequested === "function") stopShell = shell.onCloseRequested(runPageExit);
  return () => {
    window.removeEventListener("beforeunload", onExitEvent);
    window.removeEventListener("pagehide", onExitEvent);
    stopShell?.();
  };
}

/**
 * Registers `handler` to run when the page goes away, in its phase; answers the function that
 * removes it. The page's events are listened to only while a handler is registered.
 */
export function onPageExit(handler: PageExitHandler, options: PageExitOptions): () => void {
  const registration: Registration = { handler, phase: options.phase };
  registrations.add(registration);
  if (!detach && typeof window !== "undefined") detach = attach();
  return () => {
    registrations.delete(registration);
    if (registrations.size === 0 && detach) {
      detach();
      detach = null;
    }
  };
}
