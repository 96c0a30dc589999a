// Records the database had not confirmed when the page went away, kept in local storage:
// IndexedDB writes begun as a page unloads are often dropped, local-storage writes are not.
import type { LocalNote } from "./local-note.ts";

/** The local-storage key; its value maps a database name to the records saved for it. */
export const unsavedKey = "orvu.unsaved.v1";

/** The parts of the platform's `Storage` this needs. */
export type UnsavedStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** The page's local storage, or nothing where there is none (or it cannot be reached). */
export function pageStorage(): UnsavedStorage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

function isRecord(value: unknown): value is LocalNote {
  if (typeof value !== "object" || value === null) return false;
  const r = value as Record<string, unknown>;
  return (
    typeof r.key === "string" &&
    typeof r.body === "string" &&
    typeof r.updatedAt === "string" &&
    (r.serverId === null || typeof r.serverId === "string") &&
    typeof r.pending === "object" &&
    r.pending !== null
  );
}

function readAll(storage: UnsavedStorage): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(unsavedKey) ?? "{}");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch (error) {
    console.warn("unsaved notes in local storage could not be read", error);
    return {};
  }
}

/** The records kept for `database`; anything that is not a note record is left out. */
export function readUnsaved(storage: UnsavedStorage, database: string): LocalNote[] {
  const kept = readAll(storage)[database];
  return Array.isArray(kept) ? kept.filter(isRecord) : [];
}

function store(storage: UnsavedStorage, all: Record<string, unknown>): void {
  if (Object.keys(all).length === 0) storage.removeItem(unsavedKey);
  else storage.setItem(unsavedKey, JSON.stringify(all));
}

/**
 * Replaces the records kept for `database` by `notes` (none: removes them). When all of them do
 * not fit, the smaller ones are kept first and a record that does not fit at all is left out:
 * its database write may still land. Answers the number of records kept; never throws.
 */
export function writeUnsaved(storage: UnsavedStorage, database: string, notes: readonly LocalNote[]): number {
  try {
    const all = readAll(storage);
    delete all[database];
    if (notes.length === 0) {
      store(storage, all);
      return 0;
    }
    try {
      store(storage, { ...all, [database]: notes });
      return notes.length;
    } catch {
      // Over the quota: keep as many as fit, smallest first.
    }
    // Growing the kept list one record at a time costs more writes, but only in this rare case.
    const kept: LocalNote[] = [];
    for (const note of [...notes].sort((a, b) => a.body.length - b.body.length)) {
      try {
        store(storage, { ...all, [database]: [...kept, note] });
        kept.push(note);
      } catch {
        // This one and every larger one are left to the database write.
        break;
      }
    }
    if (kept.length === 0) store(storage, all);
    return kept.length;
  } catch (error) {
    console.warn("unsaved notes could not be kept in local storage", error);
    return 0;
  }
}
