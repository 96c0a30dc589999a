// The observable sign-in state shared by both sign-in services, and the small holder it lives in.

/** What a sign-in service is doing; "signedOut" may carry the text the sign-in screen shows. */
export type AuthState =
  | { status: "loading" }
  | { status: "signedOut"; error?: string }
  | { status: "awaitingBrowser"; url: string; opened: boolean }
  | { status: "signedIn" };

export type AuthStatus = AuthState["status"];

export interface StateHolder<T> {
  get(): T;
  set(value: T): void;
  /** Calls `listener` after every `set`, also when the value is equal; answers the remover. */
  subscribe(listener: (value: T) => void): () => void;
}

export function createStateHolder<T>(initial: T): StateHolder<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => value,
    set(next) {
      value = next;
      for (const listener of [...listeners]) listener(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}
