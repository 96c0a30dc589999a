// When the notes of an account are wiped from this device.
import type { AuthState } from "../auth/auth-state.ts";

/**
 * Only a chosen sign-out clears the cache (or any sign-out while the account is being deleted):
 * a session the server ended keeps the notes, unsent ones included.
 */
export function shouldClearCache(state: AuthState, deletionPending: boolean, chosen = true): boolean {
  if (state.status !== "signedOut") return false;
  // `chosen`: the sign-out was made in this window or announced as one by the other; a store
  // emptied behind this window's back (a refusal elsewhere) is no choice of the user's.
  return (state.error === undefined && chosen) || deletionPending;
}
