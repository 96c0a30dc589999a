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
  /**
   * A create of this note that was sent without a known answer (the connection dropped, the
   * answer was not understood, or it was not recorded before the page went away): what it
   * carried and when it left. Absent otherwise. The server may hold the note already.
   */
  readonly createSent?: SentCreate;
}

export interface SentCreate {
  readonly at: string;
  readonly body: string;
  readonly pinned: boolean;
}

export type PendingKey = keyof Pending;

export function hasPending(note: LocalNote): boolean {
  return Object.keys(note.pending).length > 0;
}
