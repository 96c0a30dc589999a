// Builders shared by the store, sync and peer tests.
import type { Note } from "../api/contract.ts";
import type { LocalNote } from "./local-note.ts";
import { MemoryNoteRepository } from "./repository.ts";

export const ids = {
  a: "0b6f4c1e-2d3a-4f5b-8c7d-9e0a1b2c3d4e",
  b: "1c7a5d2f-3e4b-4a6c-9d8e-0f1a2b3c4d5f",
  c: "2d8b6e3a-4f5c-4b7d-ae9f-1a2b3c4d5e6a",
  owner: "3e9c7f4b-5a6d-4c8e-bfa0-2b3c4d5e6f7b",
};

/** A server note with sensible defaults. */
export function serverNote(fields: Partial<Note> = {}): Note {
  return {
    id: ids.a,
    ownerId: ids.owner,
    owner: { name: "Ada", isYou: true },
    title: "t",
    body: "server",
    tags: [],
    pinned: false,
    archived: false,
    trashed: false,
    archivedAt: null,
    trashedAt: null,
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    revision: 1,
    contentHash: "h",
    role: "owner",
    ...fields,
  };
}

/** A stored record of a note the server knows, in step unless `fields` says otherwise. */
export function localNote(fields: Partial<LocalNote> = {}): LocalNote {
  return {
    key: "k1",
    serverId: ids.a,
    body: "base",
    pinned: false,
    archived: false,
    trashed: false,
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    trashedAt: null,
    revision: 1,
    baseBody: "base",
    role: "owner",
    ownerName: "Ada",
    ownerIsYou: true,
    sharedWithMe: false,
    openedAt: null,
    pending: {},
    ...fields,
  };
}

/** A memory repository that logs every write and can be told to fail or to hold its writes. */
export class RecordingRepository extends MemoryNoteRepository {
  log: string[] = [];
  failPuts = false;
  private held: (() => void)[] = [];
  hold = false;

  override async put(note: LocalNote): Promise<void> {
    this.log.push(`put ${note.key} ${JSON.stringify(note.body)}${note.pinned ? " pinned" : ""}`);
    if (this.hold) await new Promise<void>((resolve) => this.held.push(resolve));
    if (this.failPuts) throw new Error("disk full");
    return super.put(note);
  }
  override async delete(key: string): Promise<void> {
    this.log.push(`delete ${key}`);
    return super.delete(key);
  }
  override async clear(): Promise<void> {
    this.log.push("clear");
    return super.clear();
  }
  release(): void {
    this.hold = false;
    for (const resolve of this.held.splice(0)) resolve();
  }
}

/** A local storage in memory; with `quota`, a write past that many characters throws as a full one does. */
export class MemoryStorage {
  readonly items = new Map<string, string>();
  quota = Infinity;

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    let used = key.length + value.length;
    for (const [k, v] of this.items) if (k !== key) used += k.length + v.length;
    if (used > this.quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
}
