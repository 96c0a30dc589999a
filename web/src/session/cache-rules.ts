// When the notes of an account are wiped from this device.
import type { AuthState } from "../auth/auth-state.ts";

/**
 * Only a chosen sign-out clears the cache (or any sign-out while the account is being deleted):
 * a session the server ended keeps the notes, unsent ones included.
 *
 * `chosen`, when the caller knows: the sign-out was made in this window or announced as one by
 * the other (true), or the store was emptied behind this window's back (false). A chosen one
 * clears even when this window also met its token refused: the sign-out revoked it at the
 * server, so a request of this window's may be refused before it re-reads the session. Without
 * that knowledge the state's error decides.
 */
export function shouldClearCache(state: AuthState, deletionPending: boolean, chosen?: boolean): boolean {
  if (state.status !== "signedOut") return false;
  if (deletionPending) return true;
  return chosen ?? state.error === undefined;
}
