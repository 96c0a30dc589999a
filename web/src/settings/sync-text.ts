// What the Sync pane says about the sync summary.
import type { SyncSummary } from "../session/settings-services.ts";
import { signOutAsks } from "../session/sign-out-guard.ts";
import { syncAgeText } from "../views/library/relative-date.ts";

export function syncStatusText(summary: SyncSummary | null, now: number): string {
  if (!summary) return "Checking…";
  const { phase, error, lastSyncedAt } = summary.status;
  switch (phase) {
    case "offline":
      return "Offline. Edits are saved here and sync when you reconnect.";
    case "error":
      return `Paused: ${error || "the server had a problem"}. Orvu retries on its own.`;
    case "signedOut":
      return "Signed out. Sign in to sync.";
    case "syncing":
      return "Syncing…";
    default:
      return syncAgeText(lastSyncedAt ?? null, now);
  }
}

export function deviceLine(summary: SyncSummary | null): string {
  const count = summary?.notesOnDevice ?? 0;
  const stuck = summary?.status.stuck ?? 0;
  // Notes the server refused wait for the user, not for the next sync: told apart.
  const waiting = (summary?.status.pending ?? 0) - stuck;
  return `${count} ${count === 1 ? "note" : "notes"} available offline${waiting > 0 ? `, ${waiting} waiting to sync` : ""}${stuck > 0 ? `, ${stuck} can’t sync` : ""}.`;
}

/** Signing out should ask first unless the summary says everything has synced. */
export function signOutNeedsConfirm(summary: SyncSummary | null): boolean {
  return signOutAsks(summary?.status.pending ?? null);
}
