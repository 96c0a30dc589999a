// Signing out empties this device's notes, unsent changes included: with changes waiting the
// user is asked first. Every place that offers "Sign out" goes through here.
import type { AuthService } from "../auth/auth-service.ts";
import type { NoteStore } from "../store/note-store.ts";
import type { UiStore } from "./ui-store.ts";

export const signOutConfirmTexts = {
  title: "Sign out with unsynced changes?",
  text: "Some changes on this device haven’t synced yet. Signing out removes the notes on this device, and those changes with them.",
  cancel: "Cancel",
  confirm: "Sign out anyway",
} as const;

export interface SignOutServices {
  readonly repo: Pick<NoteStore, "pendingCount">;
  readonly ui: Pick<UiStore, "dispatch">;
  readonly auth: Pick<AuthService, "signOut">;
}

/** Whether signing out asks first: while changes are unsent, or their number is not known. */
export function signOutAsks(pending: number | null): boolean {
  return pending === null || pending > 0;
}

/** Signs out at once, or asks first (the "confirmSignOut" overlay) while changes are unsent. */
export function requestSignOut(services: SignOutServices): void {
  if (signOutAsks(services.repo.pendingCount())) services.ui.dispatch({ type: "overlay", overlay: { kind: "confirmSignOut" } });
  else void services.auth.signOut();
}
