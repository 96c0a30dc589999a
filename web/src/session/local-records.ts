// The per-server records the page keeps about accounts in local storage: the signed-in user, the
// last user of each server and a pending account deletion. Every read and write here is allowed
// to fail; a failure reads as nothing and writes nothing.
import { User } from "../api/contract-base.ts";
import { openNoteRepository } from "../store/indexeddb-repository.ts";
import type { NoteRepository } from "../store/repository.ts";

export type RepositoryOpener = (apiBaseUrl: string, accountId: string) => NoteRepository;

export const accountKey = "orvu.account.v1";
export const lastUserKey = "orvu.last-user.v1";
export const accountDeletionKey = "orvu.account-deletion.v1";
export const deletionWindowMs = 1_800_000;

type Entries = Record<string, unknown>;

/** Scheme, host and port of a URL as the platform parses it; the text itself when it does not parse. */
export function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readEntries(key: string): Entries {
  try {
    const text = storage()?.getItem(key);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Entries) : {};
  } catch {
    return {};
  }
}

function writeEntries(key: string, entries: Entries, removeWhenEmpty = false): void {
  try {
    const store = storage();
    if (!store) return;
    if (removeWhenEmpty && Object.keys(entries).length === 0) store.removeItem(key);
    else store.setItem(key, JSON.stringify(entries));
  } catch {
    // A full or refused storage keeps the old record.
  }
}

function updateEntry(key: string, origin: string, value: unknown, removeWhenEmpty = false): void {
  const entries = readEntries(key);
  if (value === undefined) delete entries[origin];
  else entries[origin] = value;
  writeEntries(key, entries, removeWhenEmpty);
}

// --- last user ------------------------------------------------------------------------------

export function readLastUser(apiBaseUrl: string): string | null {
  const value = readEntries(lastUserKey)[originOf(apiBaseUrl)];
  return typeof value === "string" ? value : null;
}

export function writeLastUser(apiBaseUrl: string, id: string): void {
  updateEntry(lastUserKey, originOf(apiBaseUrl), id);
}

export function forgetLastUser(apiBaseUrl: string): void {
  updateEntry(lastUserKey, originOf(apiBaseUrl), undefined);
}

// --- cached account -------------------------------------------------------------------------

export function readCachedAccount(origin: string): { user: User } | null {
  const entry = readEntries(accountKey)[origin];
  if (entry === null || typeof entry !== "object") return null;
  const candidate = "user" in entry ? (entry as { user: unknown }).user : entry;
  const parsed = User.safeParse(candidate);
  return parsed.success ? { user: parsed.data } : null;
}

/** Whether an account is remembered for any server: a sign-in likely stands, so the signed-in app may load early. */
export function hasCachedAccount(): boolean {
  return Object.keys(readEntries(accountKey)).length > 0;
}

export function writeCachedAccount(origin: string, record: { user: User } | null): void {
  updateEntry(accountKey, origin, record ?? undefined);
}

export function forgetCachedAccount(apiBaseUrl: string): void {
  writeCachedAccount(originOf(apiBaseUrl), null);
}

// --- account deletion -----------------------------------------------------------------------

export interface DeletionEntry {
  userId: string;
  startedAt: number;
}

export function accountDeletionUrl(apiBaseUrl: string): string {
  const url = new URL("/account/delete", apiBaseUrl);
  url.searchParams.set("from", "desktop");
  return url.href;
}

export function markAccountDeletion(apiBaseUrl: string, userId: string, now = Date.now()): void {
  updateEntry(accountDeletionKey, originOf(apiBaseUrl), { userId, startedAt: now } satisfies DeletionEntry, true);
}

export function pendingAccountDeletion(apiBaseUrl: string, now = Date.now()): DeletionEntry | null {
  const origin = originOf(apiBaseUrl);
  const entry = readEntries(accountDeletionKey)[origin] as Partial<DeletionEntry> | null | undefined;
  if (!entry || typeof entry !== "object" || typeof entry.startedAt !== "number") return null;
  // A mark dated far in the future means the clock was set back: it is as stale as an old one.
  if (Math.abs(now - entry.startedAt) > deletionWindowMs) {
    updateEntry(accountDeletionKey, origin, undefined, true);
    return null;
  }
  return { userId: String(entry.userId), startedAt: entry.startedAt };
}

export function isDeletionPending(apiBaseUrl: string, userId: string | null, now = Date.now()): boolean {
  const entry = pendingAccountDeletion(apiBaseUrl, now);
  return entry !== null && userId !== null && entry.userId === userId;
}

export function dropOtherDeletion(apiBaseUrl: string, userId: string, now = Date.now()): void {
  const entry = pendingAccountDeletion(apiBaseUrl, now);
  if (entry && entry.userId !== userId) clearAccountDeletion(apiBaseUrl);
}

export function clearAccountDeletion(apiBaseUrl: string): void {
  const entries = readEntries(accountDeletionKey);
  const origin = originOf(apiBaseUrl);
  if (!(origin in entries)) return;
  delete entries[origin];
  writeEntries(accountDeletionKey, entries, true);
}

// --- local notes ----------------------------------------------------------------------------

/** Empties one user's local note database; a failure is dropped. */
export async function emptyNoteDatabase(apiBaseUrl: string, userId: string, open: RepositoryOpener = openNoteRepository): Promise<void> {
  const repo = open(apiBaseUrl, userId);
  try {
    await repo.clear();
  } catch {
    // Nothing to do: the database stays as it was.
  } finally {
    await (repo as { close?: () => Promise<void> }).close?.().catch(() => undefined);
  }
}

/** Whether a user's local database holds changes the server has not confirmed. */
export async function holdsUnsentChanges(apiBaseUrl: string, userId: string, open: RepositoryOpener = openNoteRepository): Promise<boolean> {
  const repo = open(apiBaseUrl, userId);
  try {
    const notes = await repo.loadAll();
    return notes.some((note) => note.serverId === null || note.createSent !== undefined || Object.keys(note.pending).length > 0);
  } catch {
    // Unreadable: assume the worst, so nothing is thrown away unseen.
    return true;
  } finally {
    await (repo as { close?: () => Promise<void> }).close?.().catch(() => undefined);
  }
}

export async function clearAccountCache(apiBaseUrl: string): Promise<void> {
  const last = readLastUser(apiBaseUrl);
  if (last !== null) await emptyNoteDatabase(apiBaseUrl, last);
  forgetLastUser(apiBaseUrl);
  forgetCachedAccount(apiBaseUrl);
}

/**
 * What a chosen sign-out leaves behind when it is learnt after the session services were taken
 * down: the last user's notes emptied and the cached account forgotten, as their own clearing
 * does. The last user stays named, so a later sign-in of someone else still looks at that database.
 */
export async function clearSignedOutAccount(apiBaseUrl: string, open: RepositoryOpener = openNoteRepository): Promise<void> {
  const last = readLastUser(apiBaseUrl);
  if (last !== null) await emptyNoteDatabase(apiBaseUrl, last, open);
  forgetCachedAccount(apiBaseUrl);
}
