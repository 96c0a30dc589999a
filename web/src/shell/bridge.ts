// What the shell injects into its pages, read afresh at every use: a test (or a page that
// outlives a navigation) may change it between two calls, so nothing here is cached.

/** An event record as the shell's event facility hands it to a listener. */
export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** The shell framework's global: commands, events and the window's label. */
export interface ShellGlobal {
  readonly windowLabel: string;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<() => unknown>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  /** Adds a handler the shell runs when the window is asked to close; it waits (up to its
   *  limit) for a returned promise before the window goes. Answers the removal. */
  onCloseRequested?(handler: () => unknown): () => void;
}

declare global {
  interface Window {
    __ORVU_SHELL__?: boolean;
    __ORVU__?: ShellGlobal;
  }
}

/** True when the page runs inside the native shell. */
export function inShell(): boolean {
  return typeof window !== "undefined" && window.__ORVU_SHELL__ === true;
}

/** The framework global, or an error saying why there is none. */
export function shellGlobal(): ShellGlobal {
  if (!inShell()) throw new Error("not running inside the Orvu shell");
  const global = window.__ORVU__;
  if (!global) throw new Error("the shell's command bridge is missing");
  return global;
}

/** The label of the window the page runs in ("main" or "settings"), or null outside the shell. */
export function windowLabel(): string | null {
  return inShell() ? (window.__ORVU__?.windowLabel ?? null) : null;
}

/** Sends one command; outside the shell it rejects with an `Error` and sends nothing. */
export function invokeShell<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  let global: ShellGlobal;
  try {
    global = shellGlobal();
  } catch (error) {
    return Promise.reject(error);
  }
  return global.invoke(command, args) as Promise<T>;
}
