// The observable, persisted table of notes on this device. Changes are visible at once, are
// written to the local database shortly after, and stay marked pending until the server has
// acknowledged them.
import type { Note, NoteSummary } from "../api/contract.ts";
import { hasPending, type LocalNote, type Pending, type PendingKey, type SentCreate } from "./local-note.ts";
import type { NoteRepository } from "./repository.ts";
import { pageStorage, readUnsaved, writeUnsaved, type UnsavedStorage } from "./unsaved-records.ts";

export interface NoteSnapshot {
  readonly version: number;
  readonly notes: readonly LocalNote[];
}

type PersistMode = "debounced" | "now";
type PendingPatch = { -readonly [K in keyof Pending]?: Pending[K] | undefined };
type TrashOp = "trash" | "restore";

// A debounced write starts this long after the last change and waits for nothing else: what a
// crash of the page can take is this much typing plus the write. (A long record stays off the
// key's frame because the write worker is sent only what changed.)
const persistDelayMs = 300;
const firstRetryMs = 1_000;
const maxRetryMs = 60_000;

/** The deadline an idle callback gets: what is left of the idle period, and whether it came late. */
export interface IdleDeadline {
  timeRemaining(): number;
  readonly didTimeout: boolean;
}

/** Calls `callback` once the page is idle, or after `timeoutMs` at the latest; returns the canceller. */
export type IdleScheduler = (callback: (deadline: IdleDeadline) => void, timeoutMs: number) => () => void;

/** The page's idle callbacks, or nothing where it has none (Node, some web views). */
export function pageIdleScheduler(): IdleScheduler | undefined {
  if (typeof requestIdleCallback !== "function" || typeof cancelIdleCallback !== "function") return undefined;
  return (callback, timeout) => {
    const id = requestIdleCallback(callback, { timeout });
    return () => cancelIdleCallback(id);
  };
}

/** A write waiting on its timer. */
interface WaitingWrite {
  cancel(): void;
}

/** The cause of a failed write in the user's words; the platform's own message stays in `cause`. */
export function saveFailureReason(cause: unknown): string {
  const name = typeof cause === "object" && cause !== null && "name" in cause ? String((cause as Error).name) : "";
  const message = typeof cause === "object" && cause !== null && "message" in cause ? String((cause as Error).message) : String(cause);
  if (name === "QuotaExceededError") return "the browser refused to store more";
  if (/\b(disk|space|full)\b/i.test(message)) return "the disk is full";
  if (name === "VersionError" || name === "InvalidStateError") return "the notes database was closed";
  return "the notes database failed";
}

/** Notes could not be written to the device's database; the message is the one views show. */
export class SaveError extends Error {
  override readonly name = "SaveError";
  override readonly cause: unknown;

  constructor(cause: unknown) {
    super(`Notes can’t be saved on this device: ${saveFailureReason(cause)}.`);
    this.cause = cause;
  }
}

/** Lays `patch` over `pending`; an undefined value removes the key. */
function withPending(pending: Pending, patch: PendingPatch): Pending {
  const next: Record<string, unknown> = { ...pending };
  for (const [k, v] of Object.entries(patch)) {
    if (v === undefined) delete next[k];
    else next[k] = v;
  }
  return next as Pending;
}

export class NoteStore {
  private readonly repository: NoteRepository;
  private readonly now: () => Date;
  private readonly byKey = new Map<string, LocalNote>();
  // Server id → keys holding it, so `byServerId` needs no scan. Nearly always one key: a plain
  // string then, as a set for each of thousands of notes would cost more than the note's own
  // record.
  private readonly serverIndex = new Map<string, string | Set<string>>();
  private snapshot: NoteSnapshot = { version: 0, notes: [] };
  // The snapshot is made when read: copying every note at each change would make a pull of
  // many notes quadratic.
  private snapshotStale = false;
  private version = 0;
  private batchDepth = 0;
  private serverBatchDepth = 0;
  private serverPublication = false;
  // A change inside the running batch that was not the server's.
  private waitingFromDevice = false;
  private emitWaiting = false;
  // Keys changed inside a batch, written together once it ends.
  private readonly batchWrites = new Set<string>();
  // A waiting write shared by several keys, with the keys still waiting on it.
  private readonly writeGroups = new Map<WaitingWrite, Set<string>>();
  private readonly listeners = new Set<() => void>();
  private readonly localListeners = new Set<() => void>();
  private readonly remoteBodyListeners = new Set<(key: string, body: string) => void>();
  private readonly live = new Set<string>();
  private readonly persistTimers = new Map<string, WaitingWrite>();
  private readonly persisting = new Set<Promise<boolean>>();
  // Keys whose record in memory (or its removal) the database has not confirmed yet.
  private readonly unconfirmed = new Set<string>();
  // The last failure of each key whose latest write failed; such a key is retried with backoff.
  private readonly failures = new Map<string, unknown>();
  private readonly retryDelays = new Map<string, number>();
  private readonly retrying = new Set<string>();
  private readonly saveListeners = new Set<() => void>();
  private readonly storage: UnsavedStorage | undefined;
  // After the exit step (or a load whose taken-back records are not written yet), the records
  // in local storage follow what the database still lacks.
  private keepingUnsaved = false;
  // Keys of notes the server never saw that were deleted forever, until the sync engine asks:
  // a create already on its way must then be undone on the server.
  private readonly deletedUnsent = new Set<string>();
  private resets = 0;

  /**
   * `storage` keeps what the database had not confirmed at exit or while it fails (default the
   * page's local storage).
   */
  constructor(repository: NoteRepository, now: () => Date = () => new Date(), options: { storage?: UnsavedStorage | null } = {}) {
    this.repository = repository;
    this.now = now;
    this.storage = options.storage === undefined ? pageStorage() : (options.storage ?? undefined);
  }

  // --- reading ------------------------------------------------------------------------------

  /**
   * Reads every record of the database, then takes back the records kept at the last exit
   * (unless the database holds a later change of that note) and writes them to the database.
   */
  async load(): Promise<void> {
    const notes = await this.repository.loadAll();
    for (const note of notes) this.put(note);
    const name = this.repository.name;
    const kept = this.storage && name ? readUnsaved(this.storage, name) : [];
    const writes: Promise<boolean>[] = [];
    for (const note of kept) {
      const stored = this.byKey.get(note.key);
      if (stored && Date.parse(stored.updatedAt) > Date.parse(note.updatedAt)) continue;
      this.put(note);
      this.unconfirmed.add(note.key);
      writes.push(this.write(note.key));
    }
    this.emit();
    if (kept.length === 0) return;
    // Removed only once the database holds them; until then they follow its confirmations.
    this.keepingUnsaved = true;
    await Promise.all(writes);
    this.keepUnsaved();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): NoteSnapshot => {
    if (this.snapshotStale) {
      this.snapshot = { version: this.version, notes: [...this.byKey.values()] };
      this.snapshotStale = false;
    }
    return this.snapshot;
  };

  /**
   * Runs `change` (synchronous) as one change: subscribers hear of it once at the end, and the
   * records it changed are written to the database together. Reads inside see every change.
   */
  batch<T>(change: () => T, options: { fromServer?: boolean } = {}): T {
    this.batchDepth++;
    if (options.fromServer) this.serverBatchDepth++;
    try {
      return change();
    } finally {
      if (options.fromServer) this.serverBatchDepth--;
      if (--this.batchDepth === 0) this.endBatch();
    }
  }

  /**
   * While subscribers are being called: whether the change they hear of is only what the server
   * said (a batch marked `fromServer`: a page of a pull). Views may show such a change a little
   * later; one made on the device they show at once.
   */
  get publishingFromServer(): boolean {
    return this.serverPublication;
  }

  onLocalChange(listener: () => void): () => void {
    this.localListeners.add(listener);
    return () => this.localListeners.delete(listener);
  }

  onRemoteBody(listener: (key: string, body: string) => void): () => void {
    this.remoteBodyListeners.add(listener);
    return () => this.remoteBodyListeners.delete(listener);
  }

  get(key: string): LocalNote | undefined {
    return this.byKey.get(key);
  }

  /** The first record in insertion order that carries this server id. */
  byServerId(serverId: string): LocalNote | undefined {
    const keys = this.serverIndex.get(serverId);
    if (keys === undefined) return undefined;
    if (typeof keys === "string") return this.byKey.get(keys);
    if (keys.size === 0) return undefined;
    // Records keep their first place in `byKey` when replaced, so its order is insertion order;
    // a server id held by several keys is rare enough to look for there.
    for (const [key, note] of this.byKey) if (keys.has(key)) return note;
    return undefined;
  }

  /**
   * Grows by one at every `reset`: work begun before it (a sync run) compares it to tell that the
   * records it was working on belong to a session that has ended.
   */
  get generation(): number {
    return this.resets;
  }

  all(): readonly LocalNote[] {
    return this.getSnapshot().notes;
  }

  /**
   * Why the database is failing, while a write of some note has failed and not yet succeeded on
   * a retry; null while every write lands.
   */
  saveFailure(): SaveError | null {
    let last: unknown;
    let any = false;
    for (const error of this.failures.values()) {
      last = error;
      any = true;
    }
    return any ? new SaveError(last) : null;
  }

  /** Called whenever `saveFailure` changes; returns the remover. */
  onSaveState(listener: () => void): () => void {
    this.saveListeners.add(listener);
    return () => this.saveListeners.delete(listener);
  }

  /**
   * The record of `key` once the database holds it (written now when it does not yet), or
   * nothing when the note is gone. Fails with `SaveError` when the write fails. What is sent to
   * the server is taken from here, so nothing leaves the device that the device has not kept.
   */
  async stored(key: string): Promise<LocalNote | undefined> {
    for (;;) {
      const note = this.byKey.get(key);
      if (!this.unconfirmed.has(key)) return note;
      if (!(await this.write(key))) throw new SaveError(this.failures.get(key));
      // Changed while being written (a live mirror, a note leaving live editing with a new
      // base): the older record would be sent against a revision and base it no longer has.
      if (this.byKey.get(key) === note) return note;
    }
  }

  pendingCount(): number {
    let count = 0;
    for (const note of this.byKey.values()) if (hasPending(note)) count++;
    return count;
  }

  // --- local changes ------------------------------------------------------------------------

  create(body = "", options: { pinned?: boolean } = {}): LocalNote {
    const at = this.now().toISOString();
    const note: LocalNote = {
      key: crypto.randomUUID(),
      serverId: null,
      body,
      pinned: options.pinned ?? false,
      archived: false,
      trashed: false,
      createdAt: at,
      updatedAt: at,
      trashedAt: null,
      revision: null,
      baseBody: null,
      role: "owner",
      ownerName: "",
      ownerIsYou: true,
      sharedWithMe: false,
      openedAt: at,
      pending: { body: true },
    };
    this.set(note, "now");
    this.localChanged();
    return note;
  }

  update(key: string, fields: Partial<LocalNote>, pending: PendingPatch = {}): LocalNote | undefined {
    const old = this.byKey.get(key);
    if (!old) return undefined;
    const note: LocalNote = { ...old, ...fields, key, pending: withPending(old.pending, pending) };
    this.set(note);
    this.localChanged();
    return note;
  }

  editBody(key: string, text: string): void {
    const note = this.byKey.get(key);
    if (!note || note.body === text || note.role === "viewer" || note.role === "commenter") return;
    this.update(key, { body: text, updatedAt: this.now().toISOString() }, { body: true });
  }

  setPinned(key: string, value: boolean): void {
    this.update(key, { pinned: value }, { pinned: true });
  }

  setArchived(key: string, value: boolean): void {
    this.update(key, { archived: value }, { archived: true });
  }

  trash(key: string): void {
    this.update(key, { trashed: true, trashedAt: this.now().toISOString() }, { trash: "trash" });
  }

  restore(key: string): void {
    this.update(key, { trashed: false, trashedAt: null }, { trash: "restore" });
  }

  deleteForever(key: string): void {
    const note = this.byKey.get(key);
    if (!note) return;
    // A create whose answer was lost may have made the note on the server: the sync engine
    // looks for it and deletes it there, or finds none and removes the record.
    if (note.serverId !== null || note.createSent) {
      this.update(key, {}, { delete: true });
      return;
    }
    this.drop(key);
    this.deletedUnsent.add(key);
    this.schedulePersist(key, "now");
    this.emit(true);
  }

  /**
   * Answers (once) whether the note under `key` was deleted forever before the server knew it.
   * Unlike a record that is merely gone, this never holds after `reset`.
   */
  takeDeletedForever(key: string): boolean {
    return this.deletedUnsent.delete(key);
  }

  markOpened(key: string): void {
    const note = this.byKey.get(key);
    if (!note) return;
    this.set({ ...note, openedAt: this.now().toISOString() });
    this.emit(true);
  }

  // --- live session -------------------------------------------------------------------------

  setLive(key: string, on: boolean): void {
    if (on) this.live.add(key);
    else this.live.delete(key);
  }

  isLive(key: string): boolean {
    return this.live.has(key);
  }

  liveBody(key: string, text: string, pending: boolean): void {
    const note = this.byKey.get(key);
    if (!note) return;
    if (note.body === text && (note.pending.body === true) === pending) return;
    const fields: Partial<LocalNote> =
      note.body === text ? {} : { body: text, updatedAt: this.now().toISOString() };
    this.set({ ...note, ...fields, pending: withPending(note.pending, { body: pending ? true : undefined }) });
    // Whether the note waits to be sent changed: the counts of what waits follow it at once.
    if ((note.pending.body === true) !== pending) this.localChanged();
    else this.emit(true);
  }

  // --- server side --------------------------------------------------------------------------

  serverUpsert(server: Note, options: { sharedWithMe?: boolean } = {}): LocalNote {
    const local = this.byServerId(server.id);
    const pending = local?.pending ?? {};
    const live = local !== undefined && this.live.has(local.key);
    const bodyPending = local !== undefined && pending.body === true;
    const keepBody = live || bodyPending;
    const remoteBodyChanged = local !== undefined && !keepBody && local.body !== server.body;
    // An unsent edit must keep the revision it was made on: taking the server's here would let
    // the next push overwrite the other device's text without a conflict. A live note's text is
    // carried by the live document, so it follows the server.
    const keepBase = local !== undefined && bodyPending && !live;
    const note: LocalNote = {
      key: local?.key ?? this.freeKey(server.id),
      serverId: server.id,
      body: keepBody ? local!.body : server.body,
      pinned: local && pending.pinned ? local.pinned : server.pinned,
      archived: local && pending.archived ? local.archived : server.archived,
      trashed: local && pending.trash ? local.trashed : server.trashed,
      trashedAt: local && pending.trash ? local.trashedAt : server.trashedAt,
      createdAt: server.createdAt,
      updatedAt: keepBody ? local!.updatedAt : server.updatedAt,
      revision: keepBase ? local!.revision : server.revision,
      baseBody: keepBase ? local!.baseBody : server.body,
      role: server.role,
      ownerName: server.owner.name,
      ownerIsYou: server.owner.isYou,
      sharedWithMe: options.sharedWithMe ?? local?.sharedWithMe ?? !server.owner.isYou,
      openedAt: local?.openedAt ?? null,
      pending,
    };
    this.set(note);
    this.emit();
    if (remoteBodyChanged) this.remoteBody(note.key, note.body);
    return note;
  }

  /** Merges a listed summary; answers whether the full note must be fetched. */
  serverSummary(summary: NoteSummary, options: { sharedWithMe?: boolean } = {}): boolean {
    const local = this.byServerId(summary.id);
    if (!local) return true;
    const pending = local.pending;
    const pinned = pending.pinned ? local.pinned : summary.pinned;
    const archived = pending.archived ? local.archived : summary.archived;
    const trashed = pending.trash ? local.trashed : summary.trashed;
    const trashedAt = pending.trash ? local.trashedAt : summary.trashedAt;
    const sharedWithMe = options.sharedWithMe ?? local.sharedWithMe;
    // Compared field by field before any copy is made: a pull lists every note every 30 s, and
    // nearly all of them are unchanged.
    const changed =
      pinned !== local.pinned ||
      archived !== local.archived ||
      trashed !== local.trashed ||
      trashedAt !== local.trashedAt ||
      summary.role !== local.role ||
      summary.owner.name !== local.ownerName ||
      summary.owner.isYou !== local.ownerIsYou ||
      sharedWithMe !== local.sharedWithMe;
    if (changed) {
      this.set({ ...local, pinned, archived, trashed, trashedAt, role: summary.role, ownerName: summary.owner.name, ownerIsYou: summary.owner.isYou, sharedWithMe });
      this.emit();
    }
    return local.revision === null || summary.revision > local.revision;
  }

  /**
   * Records that a create of the note went out whose answer is not known (or, with null, that
   * its outcome is settled). Not a local change: nothing new is to be sent.
   */
  markCreateSent(key: string, sent: SentCreate | null): void {
    const note = this.byKey.get(key);
    if (!note) return;
    const { createSent: _old, ...rest } = note;
    this.set(sent ? { ...rest, createSent: sent } : rest);
    this.emit();
  }

  /**
   * Records that the server accepted the listed pending fields. `sentFlags` are the flag values
   * the request carried (default: the answer's); a flag changed again meanwhile stays pending.
   */
  acknowledge(
    key: string,
    server: Note | undefined,
    fields: readonly PendingKey[],
    sentBody?: string,
    trashOp?: TrashOp,
    sentFlags: { pinned?: boolean; archived?: boolean } = {},
  ): void {
    const note = this.byKey.get(key);
    if (!note) return;
    const patch: PendingPatch = {};
    for (const field of fields) {
      if (field === "trash") {
        if (trashOp === undefined || trashOp === note.pending.trash) patch.trash = undefined;
      } else if (field === "pinned" || field === "archived") {
        const sent = sentFlags[field] ?? server?.[field];
        if (sent === undefined || sent === note[field]) patch[field] = undefined;
      } else {
        patch[field] = undefined;
      }
    }
    if (sentBody !== undefined && note.body !== sentBody) patch.body = true;
    let fromServer: Partial<LocalNote> = {};
    if (server) {
      const bodyAcknowledged = sentBody !== undefined || fields.includes("body");
      // An answer to a flags-only request may carry a body this device has not merged yet;
      // moving the revision past it would let the next body push overwrite it unseen.
      const unseenBody = !bodyAcknowledged && server.body !== note.baseBody;
      fromServer = {
        serverId: server.id,
        revision: unseenBody ? note.revision : server.revision,
        createdAt: server.createdAt,
        role: server.role,
        ownerName: server.owner.name,
        ownerIsYou: server.owner.isYou,
        baseBody: bodyAcknowledged ? server.body : note.baseBody,
      };
    }
    // A note the server answered for has been created, whatever was said of an earlier create.
    const { createSent: _settled, ...rest } = note;
    this.set({ ...(server ? rest : note), ...fromServer, pending: withPending(note.pending, patch) });
    this.emit();
  }

  replaceBody(key: string, text: string, next: { revision: number | null; baseBody: string | null; pending: boolean }): void {
    const note = this.byKey.get(key);
    if (!note) return;
    this.set({
      ...note,
      body: text,
      revision: next.revision,
      baseBody: next.baseBody,
      pending: withPending(note.pending, { body: next.pending ? true : undefined }),
    });
    this.emit();
    this.remoteBody(key, text);
  }

  remove(key: string): void {
    if (!this.byKey.has(key)) return;
    this.drop(key);
    this.schedulePersist(key, "now");
    this.emit();
  }

  // --- persistence and teardown -------------------------------------------------------------

  /**
   * Starts every waiting write (retries of failed ones included) and waits until every write,
   * also one scheduled meanwhile, has settled. Fails with `SaveError` when a write failed and
   * has not succeeded since.
   */
  async flush(): Promise<void> {
    let first = true;
    for (;;) {
      // A retry scheduled by a failure during this flush waits for its backoff.
      this.writeMany([...this.persistTimers.keys()].filter((key) => first || !this.retrying.has(key)));
      first = false;
      if (this.persisting.size === 0) break;
      await Promise.allSettled([...this.persisting]);
    }
    const failure = this.saveFailure();
    if (failure) throw failure;
  }

  /**
   * The step for a page about to go away: starts `flush`, and at once keeps every record the
   * database has not confirmed in local storage, which survives where such writes may not.
   */
  exitStep(): void {
    this.flush().catch(() => {
      // Reported through `saveFailure`; the records are kept below.
    });
    this.keepingUnsaved = true;
    this.keepUnsaved();
  }

  async reset(): Promise<void> {
    this.resets++;
    for (const waiting of this.persistTimers.values()) waiting.cancel();
    this.persistTimers.clear();
    this.writeGroups.clear();
    this.batchWrites.clear();
    this.unconfirmed.clear();
    this.retryDelays.clear();
    this.retrying.clear();
    const failed = this.failures.size > 0;
    this.failures.clear();
    if (failed) this.saveStateChanged();
    this.keepingUnsaved = false;
    const name = this.repository.name;
    if (this.storage && name) writeUnsaved(this.storage, name, []);
    this.byKey.clear();
    this.deletedUnsent.clear();
    this.serverIndex.clear();
    // A write already running must not land after the clear and bring a note back.
    await Promise.allSettled([...this.persisting]);
    await this.repository.clear();
    this.emit();
  }

  // --- internal steps -----------------------------------------------------------------------

  /** Publishes; `fromDevice` says the change was the device's own even inside a server batch. */
  private emit(fromDevice = false): void {
    this.snapshotStale = true;
    if (this.batchDepth > 0) {
      this.emitWaiting = true;
      if (fromDevice || this.serverBatchDepth === 0) this.waitingFromDevice = true;
      return;
    }
    this.publish(false);
  }

  private publish(fromServer: boolean): void {
    this.version++;
    const outer = this.serverPublication;
    this.serverPublication = fromServer;
    try {
      for (const listener of [...this.listeners]) listener();
    } finally {
      this.serverPublication = outer;
    }
  }

  private endBatch(): void {
    if (this.batchWrites.size > 0) {
      const keys = [...this.batchWrites];
      this.batchWrites.clear();
      this.waitToWrite(keys, persistDelayMs);
    }
    if (this.emitWaiting) {
      const fromServer = !this.waitingFromDevice;
      this.emitWaiting = this.waitingFromDevice = false;
      this.snapshotStale = true;
      this.publish(fromServer);
    }
  }

  private localChanged(): void {
    this.emit(true);
    for (const listener of [...this.localListeners]) listener();
  }

  private remoteBody(key: string, body: string): void {
    for (const listener of [...this.remoteBodyListeners]) listener(key, body);
  }

  /**
   * The key for a note first seen from the server: its id, unless a record of this device already
   * holds that key (a note kept as a new one after its server copy went away).
   */
  private freeKey(serverId: string): string {
    return this.byKey.has(serverId) ? crypto.randomUUID() : serverId;
  }

  private set(note: LocalNote, mode: PersistMode = "debounced"): void {
    this.put(note);
    this.schedulePersist(note.key, mode);
  }

  /** Puts a record in memory and keeps the server-id index in step. */
  private put(note: LocalNote): void {
    const old = this.byKey.get(note.key);
    if (old && old.serverId !== note.serverId && old.serverId !== null) this.unindex(old.serverId, note.key);
    this.byKey.set(note.key, note);
    if (note.serverId !== null) {
      const keys = this.serverIndex.get(note.serverId);
      if (keys === undefined) this.serverIndex.set(note.serverId, note.key);
      else if (typeof keys !== "string") keys.add(note.key);
      else if (keys !== note.key) this.serverIndex.set(note.serverId, new Set([keys, note.key]));
    }
  }

  private drop(key: string): void {
    const old = this.byKey.get(key);
    if (!old) return;
    this.byKey.delete(key);
    if (old.serverId !== null) this.unindex(old.serverId, key);
  }

  private unindex(serverId: string, key: string): void {
    const keys = this.serverIndex.get(serverId);
    if (keys === undefined) return;
    if (typeof keys === "string") {
      if (keys === key) this.serverIndex.delete(serverId);
      return;
    }
    keys.delete(key);
    if (keys.size === 0) this.serverIndex.delete(serverId);
    else if (keys.size === 1) this.serverIndex.set(serverId, keys.values().next().value as string);
  }

  private schedulePersist(key: string, mode: PersistMode = "debounced"): void {
    this.unconfirmed.add(key);
    this.cancelWaiting(key);
    if (mode === "now") this.write(key);
    else if (this.batchDepth > 0) this.batchWrites.add(key);
    else this.waitToWrite([key], persistDelayMs);
  }

  /** Writes the keys' records together after `delayMs`. A key written or scheduled anew meanwhile leaves the group. */
  private waitToWrite(keys: readonly string[], delayMs: number): void {
    const group = new Set(keys);
    const timer = setTimeout(() => {
      this.writeGroups.delete(waiting);
      this.writeMany([...group]);
    }, delayMs);
    const waiting: WaitingWrite = { cancel: () => clearTimeout(timer) };
    this.writeGroups.set(waiting, group);
    for (const key of group) this.persistTimers.set(key, waiting);
  }

  private cancelWaiting(key: string): void {
    const waiting = this.persistTimers.get(key);
    if (waiting !== undefined) {
      const group = this.writeGroups.get(waiting);
      group?.delete(key);
      if (!group || group.size === 0) {
        waiting.cancel();
        this.writeGroups.delete(waiting);
      }
    }
    this.persistTimers.delete(key);
    this.batchWrites.delete(key);
    this.retrying.delete(key);
  }

  /** Writes the key's record now (or its removal); answers whether the database took it. */
  private write(key: string): Promise<boolean> {
    return this.writeMany([key])[0]!;
  }

  /** Writes the keys' records (in one transaction where the database can) or removals now. */
  private writeMany(keys: readonly string[]): Promise<boolean>[] {
    for (const key of keys) this.cancelWaiting(key);
    const records = keys.map((key) => ({ key, note: this.byKey.get(key) }));
    const puts = records.flatMap(({ note }) => (note ? [note] : []));
    const together = puts.length > 1 && this.repository.putMany ? this.repository.putMany(puts) : undefined;
    const generation = this.resets;
    return records.map(({ key, note }) => {
      const write = (note ? (together ?? this.repository.put(note)) : this.repository.delete(key)).then(
        () => {
          if (generation === this.resets) this.written(key, note);
          return true;
        },
        (error: unknown) => {
          console.error("local cache write failed", error);
          if (generation === this.resets) this.writeFailed(key, error);
          return false;
        },
      );
      this.persisting.add(write);
      void write.finally(() => this.persisting.delete(write));
      return write;
    });
  }

  private written(key: string, note: LocalNote | undefined): void {
    if (this.byKey.get(key) === note) this.unconfirmed.delete(key);
    this.retryDelays.delete(key);
    if (this.failures.delete(key)) this.saveStateChanged();
    if (this.keepingUnsaved) this.keepUnsaved();
  }

  /** The record stays in memory and is written again after a growing delay, unless a newer write waits. */
  private writeFailed(key: string, error: unknown): void {
    this.failures.delete(key);
    this.failures.set(key, error);
    // While the database fails, local storage follows what it lacks: what the sync engine sends
    // meanwhile (and what the server acknowledged) must not read back, after a reload, as the
    // older record the database still holds.
    this.keepingUnsaved = true;
    this.keepUnsaved();
    if (!this.persistTimers.has(key)) {
      const delay = this.retryDelays.get(key) ?? firstRetryMs;
      this.retryDelays.set(key, Math.min(delay * 2, maxRetryMs));
      this.waitToWrite([key], delay);
      this.retrying.add(key);
    }
    this.saveStateChanged();
  }

  private saveStateChanged(): void {
    for (const listener of [...this.saveListeners]) listener();
  }

  /** Keeps in local storage the records the database has not confirmed; none left: removes them. */
  private keepUnsaved(): void {
    const name = this.repository.name;
    if (!this.storage || !name) return;
    const notes: LocalNote[] = [];
    for (const key of this.unconfirmed) {
      const note = this.byKey.get(key);
      if (note) notes.push(note);
    }
    writeUnsaved(this.storage, name, notes);
    if (notes.length === 0) this.keepingUnsaved = false;
  }
}
