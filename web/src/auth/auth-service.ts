// The interface both sign-in services offer: boot picks one, the API client takes tokens from
// it and reports refusals to it, the session services re-read it.
import type { AuthCallback } from "./callback.ts";
import type { AuthState } from "./auth-state.ts";

export interface AuthService {
  readonly kind: "native" | "dev";
  getState(): AuthState;
  subscribe(listener: (state: AuthState) => void): () => void;
  /** Reads the stored session; the state leaves "loading". */
  init(): Promise<void>;
  signIn(): Promise<void>;
  /** Abandons a sign-in in the browser. */
  cancel(): void;
  handleCallback(callback: AuthCallback): Promise<void>;
  /** Ends the session at the user's request. */
  signOut(): Promise<void>;
  /** A valid access token, refreshed when needed; null when signed out. */
  getToken(): Promise<string | null>;
  /**
   * Ends the session after the server refused it. Given the token the refused request carried,
   * only while that is still the session's token: a request sent before a new sign-in or a
   * refresh says nothing about the session held since.
   */
  invalidate(refusedToken?: string | null): void;
  /** Re-reads the stored session (another window may have changed it). */
  resync(): Promise<void>;
}

/**
 * `auth` as the views see it: the same service, with `beforeSignOut` told of a sign-out the user
 * makes through it. Every call goes to `auth` itself, so whatever a call changes is the one
 * service's state, whichever record it came through.
 */
export function withSignOutHook(auth: AuthService, beforeSignOut: () => void): AuthService {
  return {
    kind: auth.kind,
    getState: () => auth.getState(),
    subscribe: (listener) => auth.subscribe(listener),
    init: () => auth.init(),
    signIn: () => auth.signIn(),
    cancel: () => auth.cancel(),
    handleCallback: (callback) => auth.handleCallback(callback),
    signOut: () => {
      beforeSignOut();
      return auth.signOut();
    },
    getToken: () => auth.getToken(),
    invalidate: (refusedToken) => auth.invalidate(refusedToken),
    resync: () => auth.resync(),
  };
}
