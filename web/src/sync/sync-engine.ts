// Keeps the device's note store and the notes server in step over REST: pushes unsent changes
// shortly after they are made, pulls on an interval, resolves conflicting edits by a three-way
// merge or a conflicted copy, and publishes a small status.
import type { ApiClient, SummaryPage } from "../api/client.ts";
import { NoteBody, type Note, type NoteView, type UpdateNoteRequest } from "../api/contract.ts";
import { ApiError, ContractError } from "../api/errors.ts";
import { hasPending, type LocalNote, type PendingKey } from "../store/local-note.ts";
import { SaveError, type NoteStore } from "../store/note-store.ts";
import { forEachLimited } from "./for-each-limited.ts";
import { conflictedCopyText, threeWayMerge } from "./merge.ts";

export type SyncPhase = "idle" | "syncing" | "offline" | "signedOut" | "error";

export interface SyncStatus {
  readonly phase: SyncPhase;
  readonly lastSyncedAt: string | null;
  readonly pending: number;
  readonly error: string | null;
  /** Notes whose last push was settled without reaching the server (see `problemOf`). */
  readonly problems: number;
  /** Of the `pending` notes, those held back by a problem: the rest still wait to go. */
  readonly stuck: number;
}

export type SyncNotice =
  | { kind: "merged"; key: string }
  | { kind: "conflictCopy"; key: string; copyKey: string }
  /** A delete forever was dropped: another device had changed the note, which stays in the Trash. */
  | { kind: "keptInTrash"; key: string };

/** Why a note's changes are not on the server, for the views to show beside the note. */
export interface SyncProblem {
  /** "tooLong": over the server's size limit; "refused": refused otherwise; "badAnswer": the answer was not understood. */
  readonly kind: "tooLong" | "refused" | "badAnswer";
  readonly text: string;
}

type EventSource = Pick<EventTarget, "addEventListener" | "removeEventListener">;

export interface SyncEngineOptions {
  pushDelayMs?: number;
  pullIntervalMs?: number;
  now?: () => Date;
  /** Where "online" and "offline" are reported; default the window. */
  events?: EventSource;
}

const apiCalls = ["listNoteSummaries", "listSharedNoteSummaries", "listVersions", "getVersion", "getNote", "createNote", "updateNote", "trashNote", "restoreNote", "deleteNote"] as const;
type SyncApi = Pick<ApiClient, (typeof apiCalls)[number]>;

const storeWrites = [
  "acknowledge",
  "batch",
  "create",
  "markCreateSent",
  "remove",
  "replaceBody",
  "serverSummary",
  "serverUpsert",
  "stored",
  "takeDeletedForever",
  "update",
] as const;
type StoreReads = Pick<NoteStore, "get" | "all" | "byServerId" | "isLive" | "pendingCount">;
type StoreWrites = Pick<NoteStore, (typeof storeWrites)[number]>;

const firstBackoffMs = 2_000;
const maxBackoffMs = 60_000;
const views: NoteView[] = ["notes", "archive", "trash"];
const pageSize = 100;
const fetchesInFlight = 4;

/** Thrown inside a run whose session has ended (engine disposed, store reset): the run stops quietly. */
class RunCancelled extends Error {
  override readonly name = "RunCancelled";
}

/** `target`'s named methods, each of which calls `check` first. */
function guarded<T extends object, K extends keyof T>(target: T, names: readonly K[], check: () => void): Pick<T, K> {
  const methods: Partial<Pick<T, K>> = {};
  for (const name of names) {
    const method = target[name] as (...args: unknown[]) => unknown;
    methods[name] = ((...args: unknown[]) => {
      check();
      return method.apply(target, args);
    }) as T[K];
  }
  return methods as Pick<T, K>;
}

/**
 * A refusal that says "not now" rather than "not this note" (the server is failing, overloaded or
 * timed out): pushing the other notes at once would only make it worse, so the run ends and waits.
 */
function isTransient(error: ApiError): boolean {
  return error.status === 408 || error.status === 429 || error.status >= 500;
}

/**
 * A refusal of one note's push (any answer but 401 and the transient ones): it is settled for that
 * note and must not hold up the others. The network, the session, the server itself and broken
 * answers end the run.
 */
function refusesOneNote(error: unknown): error is ApiError {
  // A conflict that escapes the merge (the server moved again under the merged text) is met
  // again by the next run, against the newer text: it is no verdict on the note.
  return error instanceof ApiError && error.status !== 401 && error.status !== 409 && !isTransient(error);
}

/** The server copy of the note is gone (deleted elsewhere, or no longer shared with us). */
function isGone(error: ApiError): boolean {
  return error.status === 404 || error.status === 410;
}

function isNotFound(error: unknown): boolean {
  return error instanceof ApiError && error.isNotFound;
}

/** An answer that came but could not be read: what the server did is not known. */
function isBadAnswer(error: unknown): boolean {
  return error instanceof ContractError || error instanceof SyntaxError;
}

const tooLong: SyncProblem = { kind: "tooLong", text: "This note is too long to sync." };

function problemFor(note: LocalNote | undefined, refusal: ApiError): SyncProblem {
  if (refusal.status === 413 || (note?.pending.body === true && !NoteBody.safeParse(note.body).success)) return tooLong;
  return { kind: "refused", text: `The server refused this note: ${refusal.message}` };
}

const badAnswer: SyncProblem = {
  kind: "badAnswer",
  text: "The server’s answer about this note could not be read; it is checked again at the next sync.",
};

export class SyncEngine {
  // A run reaches the server and the store only through these guarded views: once the session has
  // ended under it, whatever it still receives goes nowhere and it sends nothing more.
  private readonly api: SyncApi;
  private readonly store: StoreReads;
  private readonly write: StoreWrites;
  private readonly notes: NoteStore;
  private readonly pushDelayMs: number;
  private readonly pullIntervalMs: number;
  private readonly now: () => Date;
  private readonly events: EventSource | undefined;
  private status: SyncStatus;
  private readonly listeners = new Set<() => void>();
  private readonly noticeListeners = new Set<(notice: SyncNotice) => void>();
  private pushTimer: ReturnType<typeof setTimeout> | undefined;
  private pullTimer: ReturnType<typeof setInterval> | undefined;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private backoff = firstBackoffMs;
  private running: Promise<void> | null = null;
  private rerun = false;
  private stopped = true;
  // Set by `stop`: a rerun asked for before it is dropped (an engine never started still owes one).
  private halted = false;
  // While the account is not confirmed, runs wait; this is told when one is asked for.
  private held: (() => void) | null = null;
  private disposed = false;
  // The store's generation when the running run started; a reset since then ends that run.
  private runGeneration = 0;
  private readonly unsubscribe: () => void;
  private readonly unsubscribeSave: () => void;
  private readonly problems = new Map<string, SyncProblem>();
  // Per note, the body of a PATCH whose answer never came (or was not understood), and the local
  // text it was made from: if the server holds that body now, the user's later typing was made on
  // top of the local text, with the rest of the sent body (a merge's other side) still to come in.
  private readonly unansweredBodies = new Map<string, { sent: string; from: string }>();

  constructor(api: SyncApi, store: NoteStore, options: SyncEngineOptions = {}) {
    this.api = guarded(api, apiCalls, this.ensureCurrent);
    this.store = store;
    this.write = guarded(store, storeWrites, this.ensureCurrent);
    this.notes = store;
    this.pushDelayMs = options.pushDelayMs ?? 800;
    this.pullIntervalMs = options.pullIntervalMs ?? 30_000;
    this.now = options.now ?? (() => new Date());
    this.events = options.events ?? (typeof window === "undefined" ? undefined : window);
    this.status = { phase: "idle", lastSyncedAt: null, pending: store.pendingCount(), error: null, problems: 0, stuck: 0 };
    this.runGeneration = store.generation;
    this.unsubscribe = store.onLocalChange(() => {
      this.setStatus({ pending: this.store.pendingCount() });
      this.schedulePush();
    });
    this.unsubscribeSave = store.onSaveState(this.handleSaveState);
  }

  /** Why the note of `key` did not reach the server at its last push, if it did not. */
  problemOf(key: string): SyncProblem | undefined {
    return this.problems.get(key);
  }

  /** The notes with unsent changes that a problem holds back, with why, in the order they met it. */
  stuckNotes(): { key: string; problem: SyncProblem }[] {
    const stuck: { key: string; problem: SyncProblem }[] = [];
    for (const [key, problem] of this.problems) {
      const note = this.store.get(key);
      if (note && hasPending(note)) stuck.push({ key, problem });
    }
    return stuck;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getStatus = (): SyncStatus => this.status;

  onNotice(listener: (notice: SyncNotice) => void): () => void {
    this.noticeListeners.add(listener);
    return () => this.noticeListeners.delete(listener);
  }

  start(): void {
    if (!this.stopped || this.disposed) return;
    this.stopped = false;
    this.halted = false;
    this.held = null;
    this.pullTimer = setInterval(() => void this.syncNow(), this.pullIntervalMs);
    this.events?.addEventListener("online", this.handleOnline);
    this.events?.addEventListener("offline", this.handleOffline);
    void this.syncNow();
  }

  stop(): void {
    this.stopped = true;
    this.halted = true;
    clearInterval(this.pullTimer);
    clearTimeout(this.pushTimer);
    clearTimeout(this.retryTimer);
    this.pullTimer = this.pushTimer = this.retryTimer = undefined;
    this.events?.removeEventListener("online", this.handleOnline);
    this.events?.removeEventListener("offline", this.handleOffline);
  }

  /** Ends the engine for good: a run still going sends nothing more and changes no note. */
  dispose(): void {
    this.disposed = true;
    this.stop();
    this.unsubscribe();
    this.unsubscribeSave();
  }

  schedulePush(): void {
    if (this.stopped) return;
    clearTimeout(this.pushTimer);
    this.pushTimer = setTimeout(() => {
      this.pushTimer = undefined;
      void this.syncNow({ pull: false });
    }, this.pushDelayMs);
  }

  /** Starts a run, or asks the running one to be followed by one more full run. Never rejects. */
  syncNow(options: { pull?: boolean } = {}): Promise<void> {
    if (this.disposed) return Promise.resolve();
    if (this.held) {
      this.held();
      return Promise.resolve();
    }
    if (this.running) {
      this.rerun = true;
      return this.running;
    }
    // The run publishes "syncing" before its first wait, and a status listener may call syncNow
    // from there: the run must count as going before it starts.
    let finished!: () => void;
    const running = new Promise<void>((resolve) => (finished = resolve));
    this.running = running;
    const chain = async () => {
      try {
        await this.run(options.pull ?? true);
        // A follow-up asked for by a call is owed to that call, started engine or not: its
        // promise is this one, and resolving it on a run that began before the call would
        // report as synced what the server changed just before asking.
        while (this.rerun && !this.disposed && !this.halted) {
          this.rerun = false;
          await this.run(true);
        }
      } finally {
        this.rerun = false;
        this.running = null;
        finished();
      }
    };
    chain().catch((error: unknown) => console.error("sync: a run failed", error));
    return running;
  }

  /**
   * Until `start`, runs asked for are not made (the account the notes belong to is not confirmed
   * yet): `onAsked` hears of each, and the status keeps saying why they wait.
   */
  hold(onAsked: () => void): void {
    if (this.stopped && !this.disposed) this.held = onAsked;
  }

  /** While held: shows what keeps the runs waiting, as a failed run would (no retry here). */
  showHeldBy(failure: unknown): void {
    if (!this.held || this.status.phase === "signedOut") return;
    const pending = this.store.pendingCount();
    if (failure instanceof Error && failure.name === "NetworkError") this.setStatus({ phase: "offline", error: null, pending });
    else this.setStatus({ phase: "error", error: failure instanceof Error ? failure.message : String(failure), pending });
  }

  resume(): void {
    if (this.disposed) return;
    this.setStatus({ phase: "idle" });
    void this.syncNow();
  }

  // --- runs -----------------------------------------------------------------------------------

  // Signed out stays signed out until the session changes: the network coming and going says
  // nothing about the token.
  private readonly handleOnline = () => {
    if (this.status.phase === "signedOut") return;
    this.backoff = firstBackoffMs;
    void this.syncNow();
  };

  private readonly handleOffline = () => {
    if (this.status.phase === "signedOut") return;
    this.setStatus({ phase: "offline" });
  };

  /** The database failing (or working again) shows at once, not only at the end of a run. */
  private readonly handleSaveState = () => {
    if (this.disposed || this.status.phase === "signedOut") return;
    const failure = this.notes.saveFailure();
    if (failure) {
      if (!this.running) this.setStatus({ phase: "error", error: failure.message });
    } else if (this.status.phase === "error") {
      this.schedulePush();
    }
  };

  private readonly ensureCurrent = (): void => {
    if (!this.isCurrent()) throw new RunCancelled();
  };

  private isCurrent(): boolean {
    return !this.disposed && this.notes.generation === this.runGeneration;
  }

  private async run(pull: boolean): Promise<void> {
    if (this.status.phase === "signedOut") return;
    this.runGeneration = this.notes.generation;
    this.setStatus({ phase: "syncing", error: null });
    try {
      await this.push();
      if (pull) await this.pull();
      this.ensureCurrent();
      for (const key of this.problems.keys()) if (!this.store.get(key)) this.problems.delete(key);
      // What was received is only in memory while the database fails: not a finished run.
      const unsaved = this.notes.saveFailure();
      if (unsaved) throw unsaved;
      this.backoff = firstBackoffMs;
      this.setStatus({
        phase: "idle",
        error: null,
        pending: this.store.pendingCount(),
        problems: this.problems.size,
        ...(pull ? { lastSyncedAt: this.now().toISOString() } : {}),
      });
    } catch (failure) {
      // The session ended under the run: what it still received, failures included, is dropped.
      if (failure instanceof RunCancelled || !this.isCurrent()) {
        if (!this.disposed) this.setStatus({ phase: "idle", error: null, pending: this.store.pendingCount() });
        return;
      }
      this.handleFailure(failure);
    }
  }

  private handleFailure(failure: unknown): void {
    const pending = this.store.pendingCount();
    if (failure instanceof ApiError && failure.isUnauthorized) {
      this.setStatus({ phase: "signedOut", error: null, pending });
      return;
    }
    if (failure instanceof Error && failure.name === "NetworkError") {
      this.setStatus({ phase: "offline", error: null, pending });
    } else {
      this.setStatus({ phase: "error", error: failure instanceof Error ? failure.message : String(failure), pending });
    }
    if (this.stopped) return;
    // A server that says how long to wait is taken at its word, within the longest backoff.
    const asked = failure instanceof ApiError && failure.retryAfter !== null ? failure.retryAfter * 1_000 : 0;
    clearTimeout(this.retryTimer);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      void this.syncNow();
    }, Math.min(Math.max(this.backoff, asked), maxBackoffMs));
    this.backoff = Math.min(this.backoff * 2, maxBackoffMs);
  }

  // --- push -----------------------------------------------------------------------------------

  private async push(): Promise<void> {
    // A create whose answer was lost may have made the note: look for it before sending again.
    if (this.store.all().some((n) => n.serverId === null && n.createSent)) await this.pull();
    // A live note's text goes by the live socket, where the server keeps no longer a body than by
    // REST: past the limit it is too long to sync there too, until it is shortened.
    for (const note of this.store.all()) {
      if (this.store.isLive(note.key)) this.setProblem(note.key, this.liveProblem(note.key) ?? this.otherThanTooLong(note.key));
    }
    const tried = new Set<string>();
    for (;;) {
      const next = this.store.all().find((n) => !tried.has(n.key) && Object.keys(n.pending).length > 0);
      if (!next) return;
      tried.add(next.key);
      try {
        await this.pushNote(next.key);
        this.setProblem(next.key, this.liveProblem(next.key));
      } catch (error) {
        if (isBadAnswer(error)) {
          // It may or may not have been applied: the next pull shows which, and the others go on.
          console.warn("sync: the answer to a push was not understood", next.key, error);
          this.setProblem(next.key, badAnswer);
          continue;
        }
        if (!refusesOneNote(error)) throw error;
        // Deleted elsewhere, no longer ours to change, too large, invalid, ...: settle this one
        // note without losing its text and carry on with the others.
        if (await this.settleRefusal(next.key, error)) tried.delete(next.key);
      }
    }
  }

  /** The problem of a live note whose text is past the longest body the server keeps. */
  private liveProblem(key: string): SyncProblem | undefined {
    const note = this.store.get(key);
    return note && this.store.isLive(key) && !NoteBody.safeParse(note.body).success ? tooLong : undefined;
  }

  private otherThanTooLong(key: string): SyncProblem | undefined {
    const problem = this.problems.get(key);
    return problem?.kind === "tooLong" ? undefined : problem;
  }

  /**
   * The record to send: the one the database holds (written now when it lags). While the
   * database fails, what the user has in memory: the server is then the safest copy there is.
   */
  private async toSend(key: string): Promise<LocalNote | undefined> {
    try {
      return await this.write.stored(key);
    } catch (error) {
      if (error instanceof SaveError) return this.store.get(key);
      throw error;
    }
  }

  private async pushNote(key: string): Promise<void> {
    let note = await this.toSend(key);
    if (!note) return;

    if (note.pending.delete) {
      await this.pushDelete(note);
      return;
    }

    if (note.serverId === null) {
      // Kept with the record before it leaves, so that a lost answer, even across a reload, is
      // looked for on the server instead of creating the note twice.
      const sent = { at: this.now().toISOString(), body: note.body, pinned: note.pinned };
      this.write.markCreateSent(key, sent);
      if (!(await this.toSend(key))) return;
      let created: Note;
      try {
        created = await this.api.createNote({ body: sent.body, pinned: sent.pinned });
      } catch (error) {
        // A refusal is an answer: nothing was created. A lost or unreadable answer keeps the mark.
        if (error instanceof ApiError) this.write.markCreateSent(key, null);
        throw error;
      }
      this.write.acknowledge(key, created, ["body", "pinned"], sent.body, undefined, { pinned: sent.pinned });
      if (!this.store.get(key)) {
        // Deleted forever while the create was on its way: the new server note waits for deletion
        // like any other (trash first, then delete), so it cannot come back with the next pull.
        // A record gone for another reason (the store was reset at sign-out) is left alone.
        if (this.write.takeDeletedForever(key)) {
          const doomed = this.write.serverUpsert(created);
          this.write.update(doomed.key, {}, { delete: true });
        }
        return;
      }
    }

    note = await this.toSend(key);
    if (!note) return;
    if (note.pending.delete) {
      // Deleted forever while its create was on its way.
      await this.pushDelete(note);
      return;
    }
    if (note.pending.body || note.pending.pinned || note.pending.archived) {
      await this.pushUpdate(note, note.serverId!);
      note = await this.toSend(key);
      if (!note) return;
    }

    const trash = note.pending.trash;
    if (trash) {
      const answer = trash === "trash" ? await this.api.trashNote(note.serverId!) : await this.api.restoreNote(note.serverId!);
      this.write.acknowledge(key, answer, ["trash"], undefined, trash);
    }
  }

  /**
   * Deletes a note forever on the server (trash first), unless another device changed its text
   * since this device last saw it: then the note stays in the server's Trash and comes back here.
   */
  private async pushDelete(note: LocalNote): Promise<void> {
    const key = note.key;
    if (note.serverId !== null) {
      const serverId = note.serverId;
      try {
        const server = !note.trashed || note.pending.trash ? await this.api.trashNote(serverId) : await this.api.getNote(serverId);
        // This device's own text, sent without hearing back, is no change of another device's.
        const own = this.unansweredBodies.get(key)?.sent === server.body;
        if (server.revision > (note.revision ?? 0) && server.body !== note.baseBody && !own) {
          this.write.acknowledge(key, undefined, ["body", "pinned", "archived", "trash", "delete"]);
          this.write.serverUpsert(server);
          this.notice({ kind: "keptInTrash", key });
          return;
        }
        await this.api.deleteNote(serverId);
      } catch (error) {
        if (!isNotFound(error)) throw error;
      }
    }
    this.write.remove(key);
  }

  /**
   * Sends a PATCH that carries a body made from the local text `from`, remembering both when no
   * answer is known.
   */
  private async sendBody(key: string, serverId: string, request: UpdateNoteRequest & { body: string }, from = request.body): Promise<Note> {
    try {
      const answer = await this.api.updateNote(serverId, request);
      this.unansweredBodies.delete(key);
      return answer;
    } catch (error) {
      if (!(error instanceof ApiError)) this.unansweredBodies.set(key, { sent: request.body, from });
      throw error;
    }
  }

  private async pushUpdate(note: LocalNote, serverId: string): Promise<void> {
    const live = this.store.isLive(note.key);
    const sendBody = note.pending.body === true && !live;
    const fields: PendingKey[] = [];
    if (sendBody) fields.push("body");
    if (note.pending.pinned) fields.push("pinned");
    if (note.pending.archived) fields.push("archived");
    if (fields.length === 0) return;
    const request = {
      ...(sendBody ? { body: note.body } : {}),
      ...(note.pending.pinned ? { pinned: note.pinned } : {}),
      ...(note.pending.archived ? { archived: note.archived } : {}),
      ...(sendBody && note.revision !== null ? { baseRevision: note.revision } : {}),
    };
    let answer: Note;
    try {
      answer = request.body !== undefined ? await this.sendBody(note.key, serverId, { ...request, body: request.body }) : await this.api.updateNote(serverId, request);
    } catch (error) {
      if (sendBody && error instanceof ApiError && error.isConflict) {
        await this.resolveConflict(note, serverId);
        return;
      }
      throw error;
    }
    this.write.acknowledge(note.key, answer, fields, sendBody ? note.body : undefined, undefined, {
      pinned: note.pinned,
      archived: note.archived,
    });
  }

  private async resolveConflict(note: LocalNote, serverId: string): Promise<void> {
    const server = await this.api.getNote(serverId);
    const local = this.store.get(note.key)?.body ?? note.body;
    if (server.body === local) {
      this.write.replaceBody(note.key, local, { revision: server.revision, baseBody: server.body, pending: false });
      return;
    }
    // When the server holds a text this device sent without hearing back, the user went on typing
    // from the local text it was made of: merging from the older base would clash with the
    // user's own text.
    const unanswered = this.unansweredBodies.get(note.key);
    const base = unanswered !== undefined && unanswered.sent === server.body ? unanswered.from : (note.baseBody ?? server.body);
    const merged = threeWayMerge(base, local, server.body);
    if (!merged.clean) {
      this.keepAsCopy(note.key, server, local);
      return;
    }
    const answer = await this.sendBody(note.key, serverId, { body: merged.text, baseRevision: server.revision }, local);
    const now = this.store.get(note.key)?.body;
    if (now === undefined) return;
    if (now === local) {
      this.write.replaceBody(note.key, merged.text, { revision: answer.revision, baseBody: answer.body, pending: false });
    } else {
      // Typed while the merged text was on its way: merge those keystrokes into it as well.
      const again = threeWayMerge(local, now, answer.body);
      if (again.clean) {
        this.write.replaceBody(note.key, again.text, {
          revision: answer.revision,
          baseBody: answer.body,
          pending: again.text !== answer.body,
        });
      } else {
        this.keepAsCopy(note.key, answer, now);
        return;
      }
    }
    // Nothing of another device's came in (the server held this device's own unanswered text).
    if (merged.text !== local) this.notice({ kind: "merged", key: note.key });
  }

  /** The note takes the server's text; the local text is kept as a new note. */
  private keepAsCopy(key: string, server: Note, local: string): void {
    this.write.replaceBody(key, server.body, { revision: server.revision, baseBody: server.body, pending: false });
    const copy = this.write.create(conflictedCopyText(local));
    this.notice({ kind: "conflictCopy", key, copyKey: copy.key });
  }

  /**
   * Settles a note whose push the server refused; answers whether the note should be pushed
   * again at once (it became a new note).
   */
  private async settleRefusal(key: string, refusal: ApiError): Promise<boolean> {
    const note = this.store.get(key);
    if (!note) return false;
    // A live note's unsent text is as much the user's as any other.
    const unsentText = note.pending.body === true;
    if (isGone(refusal) && note.serverId !== null) {
      if (!unsentText) {
        this.write.remove(key);
        return false;
      }
      // The server copy is gone: keep the text as a new note of this account.
      this.write.update(
        key,
        { serverId: null, revision: null, baseBody: null, role: "owner", ownerIsYou: true, sharedWithMe: false, ownerName: "" },
        { body: true, pinned: undefined, archived: note.archived ? true : undefined, trash: note.trashed ? "trash" : undefined },
      );
      return true;
    }
    if (refusal.status === 403 && note.serverId !== null) {
      let server: Note;
      try {
        server = await this.api.getNote(note.serverId);
      } catch (error) {
        if (error instanceof ApiError && isGone(error)) return this.settleRefusal(key, error);
        throw error;
      }
      // What the user has now, keystrokes made during the fetch included.
      const current = this.store.get(key);
      if (!current) return false;
      const local = current.body;
      const unsent = current.pending.body === true;
      this.write.acknowledge(key, undefined, ["body", "pinned", "archived", "trash", "delete"]);
      // A live note keeps the live document's text; its unsent part is saved in the copy too.
      this.write.serverUpsert(server);
      if (unsent && local !== server.body) {
        const copy = this.write.create(conflictedCopyText(local));
        this.notice({ kind: "conflictCopy", key, copyKey: copy.key });
      }
      return false;
    }
    // Too large, invalid or otherwise refused: the changes stay on this device, pending, and are
    // tried again by later runs; the other notes go on, and the views say why this one waits.
    console.warn("sync: the server refused a note", key, refusal.message);
    this.setProblem(key, problemFor(note, refusal));
    return false;
  }

  // --- pull -----------------------------------------------------------------------------------

  private async pull(): Promise<void> {
    const seen = new Set<string>();
    // A listed item without a readable id might be any note: then nothing is removed.
    let unreadable = false;
    const toFetch: { id: string; shared: boolean }[] = [];
    const visit = (page: SummaryPage, shared: (isYou: boolean) => boolean) => {
      this.write.batch(
        () => {
          for (const summary of page.items) {
            seen.add(summary.id);
            const flag = shared(summary.owner.isYou);
            if (this.write.serverSummary(summary, { sharedWithMe: flag })) toFetch.push({ id: summary.id, shared: flag });
          }
        },
        { fromServer: true },
      );
      // A bad item counts as present and is left alone: one broken note must not stop the rest.
      for (const item of page.invalid) {
        console.warn("sync: a listed note does not match the contract", item.id, item.issues);
        if (item.id === null) unreadable = true;
        else seen.add(item.id);
      }
    };
    const listAll = async (what: string, list: (cursor: string | undefined) => Promise<SummaryPage>, shared: (isYou: boolean) => boolean) => {
      const cursors = new Set<string>();
      let cursor: string | undefined;
      do {
        const page = await list(cursor);
        visit(page, shared);
        cursor = page.nextCursor ?? undefined;
        if (cursor !== undefined) {
          // A server that hands back a cursor again would keep this pull going forever.
          if (cursors.has(cursor)) throw new ContractError(`GET ${what}`, "✖ nextCursor repeats a cursor of the same listing");
          cursors.add(cursor);
        }
      } while (cursor !== undefined);
    };
    for (const view of views) {
      await listAll(`/notes?view=${view}`, (cursor) => this.api.listNoteSummaries({ view, limit: pageSize, cursor }), (isYou) => !isYou);
    }
    await listAll("/notes/shared", (cursor) => this.api.listSharedNoteSummaries(cursor), () => true);

    const unknownCreates = this.store.all().filter((n) => n.serverId === null && n.createSent !== undefined);
    // Fetched notes go into the store a page at a time, as one change each: every change wakes
    // every view, and one per note made a first sync of many notes quadratic.
    for (let start = 0; start < toFetch.length; start += pageSize) {
      const fetched: { note: Note; shared: boolean }[] = [];
      await forEachLimited(toFetch.slice(start, start + pageSize), fetchesInFlight, async ({ id, shared }) => {
        const local = this.store.byServerId(id)?.key;
        try {
          const note = await this.api.getNote(id);
          if (!(await this.claimCreated(note, unknownCreates))) fetched.push({ note, shared });
          if (local !== undefined && this.problems.get(local)?.kind === "badAnswer") this.setProblem(local, undefined);
        } catch (error) {
          if (isBadAnswer(error)) {
            // One note the answer of which cannot be read: the others still come in, and it is
            // asked for again at the next pull.
            console.warn("sync: a fetched note does not match the contract", id, error);
            if (local !== undefined) this.setProblem(local, badAnswer);
            return;
          }
          if (!isNotFound(error)) throw error;
        }
      });
      this.write.batch(
        () => {
          for (const { note, shared } of fetched) this.write.serverUpsert(note, { sharedWithMe: shared });
        },
        { fromServer: true },
      );
    }

    if (unreadable) return;
    this.write.batch(
      () => {
        for (const note of this.store.all()) {
          if (note.serverId !== null && !seen.has(note.serverId) && Object.keys(note.pending).length === 0) {
            this.write.remove(note.key);
          }
        }
      },
      { fromServer: true },
    );
  }

  /**
   * Takes a server note this device does not hold as the answer to one of its creates whose
   * answer was lost: made after that create went out, with the body it carried (or, when the
   * note has changed since, a first version with that body). Answers whether it did.
   */
  private async claimCreated(server: Note, candidates: LocalNote[]): Promise<boolean> {
    if (candidates.length === 0 || !server.owner.isYou || this.store.byServerId(server.id)) return false;
    const created = Date.parse(server.createdAt);
    const sentOf = (n: LocalNote) => {
      const sent = this.store.get(n.key)?.createSent;
      return sent !== undefined && created >= Date.parse(sent.at) ? sent : undefined;
    };
    let record = candidates.find((n) => sentOf(n)?.body === server.body);
    if (!record && server.revision > 1 && candidates.some((n) => sentOf(n))) {
      // Another device may have changed it before this one looked.
      const first = await this.firstBody(server.id);
      record = first === undefined ? undefined : candidates.find((n) => sentOf(n)?.body === first);
    }
    // Another fetch of this pull may have claimed it meanwhile.
    const sent = record && candidates.includes(record) ? sentOf(record) : undefined;
    if (!record || !sent || this.store.byServerId(server.id)) return false;
    candidates.splice(candidates.indexOf(record), 1);
    this.write.acknowledge(record.key, server, ["body", "pinned"], sent.body, undefined, { pinned: sent.pinned });
    if (server.body !== sent.body) {
      // The local text was made on the sent body, not on the server's: the next push meets the
      // conflict (a revision before the server's) and merges the two from the sent body.
      const local = this.store.get(record.key)!.body;
      this.write.replaceBody(record.key, local, { revision: server.revision - 1, baseBody: sent.body, pending: true });
    }
    return true;
  }

  /** The body of a note's oldest version, or nothing when the history cannot say. */
  private async firstBody(id: string): Promise<string | undefined> {
    try {
      const cursors = new Set<string>();
      let oldest: string | undefined;
      let cursor: string | undefined;
      do {
        const page = await this.api.listVersions(id, cursor);
        oldest = page.items.at(-1)?.id ?? oldest;
        cursor = page.nextCursor ?? undefined;
        if (cursor !== undefined && cursors.has(cursor)) return undefined;
        if (cursor !== undefined) cursors.add(cursor);
      } while (cursor !== undefined);
      return oldest === undefined ? undefined : (await this.api.getVersion(id, oldest)).body;
    } catch (error) {
      if (error instanceof ApiError || isBadAnswer(error)) return undefined;
      throw error;
    }
  }

  // --- status ---------------------------------------------------------------------------------

  /** Notes with unsent changes that a problem holds back. */
  private stuckCount(): number {
    let count = 0;
    for (const key of this.problems.keys()) {
      const note = this.store.get(key);
      if (note && hasPending(note)) count++;
    }
    return count;
  }

  private setProblem(key: string, problem: SyncProblem | undefined): void {
    const old = this.problems.get(key);
    if (problem) this.problems.set(key, problem);
    else if (!this.problems.delete(key)) return;
    if (this.problems.size !== this.status.problems) this.setStatus({ problems: this.problems.size });
    else if (old?.kind !== problem?.kind || old?.text !== problem?.text) {
      // The same count with another problem: a new status all the same, so views read `problemOf` again.
      this.status = { ...this.status, stuck: this.stuckCount() };
      for (const listener of [...this.listeners]) listener();
    }
  }

  private setStatus(change: Partial<SyncStatus>): void {
    const next = { ...this.status, ...change };
    if (change.pending !== undefined || change.problems !== undefined) next.stuck = this.stuckCount();
    if ((Object.keys(next) as (keyof SyncStatus)[]).every((k) => next[k] === this.status[k])) return;
    this.status = next;
    for (const listener of [...this.listeners]) listener();
  }

  private notice(notice: SyncNotice): void {
    for (const listener of [...this.noticeListeners]) listener(notice);
  }
}
