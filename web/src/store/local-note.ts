import type { NoteRole } from "../api/contract.ts";

/** The unsent local changes of a note; a flag that is not pending is absent, never false. */
export interface Pending {
  readonly body?: true;
  readonly pinned?: true;
  readonly archived?: true;
  readonly trash?: "trash" | "restore";
  readonly delete?: true;
}

/** One note as kept on this device. Records are immutable: a change makes a new one. */
export interface LocalNote {
  readonly key: string;
  readonly serverId: string | null;
  readonly body: string;
  readonly pinned: boolean;
  readonly archived: boolean;
  readonly trashed: boolean;
  readonly createdAt: string;
  readonly updatedAt: string;
  readonly trashedAt: string | null;
  readonly revision: number | null;
  readonly baseBody: string | null;
  readonly role: NoteRole;
  readonly ownerName: string;
  readonly ownerIsYou: boolean;
  readonly sharedWithMe: boolean;
  readonly openedAt: string | null;
  readonly pending: Pending;
}

export type PendingKey = keyof Pending;

export function hasPending(note: LocalNote): boolean {
  return Object.keys(note.pending).length > 0;
}
