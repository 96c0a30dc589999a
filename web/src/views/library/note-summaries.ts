// One page-wide source of note summaries, keyed by note key: a note whose body is unchanged
// answers from here even in a new record, where the model's bounded cache would miss on every
// pass over more notes than it holds.
//
// The views ask with `current`, which never makes the page wait: a short body with nothing else
// waiting is summarised at once (one edit is one parse); a backlog (start-up, a large pull) and
// very long bodies go to a queue that a module worker works through, rows in view first, while
// the note keeps its previous summary or a provisional one. Subscribers hear when summaries land.
import { noteSummary, textSegmentersReady, type NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { provideExportTitles } from "../../session/export-archive";
import { provisionalSummary } from "./provisional-summary";
import { sliceBudgetMs, sliceRunner, startSummaryWorker, workerRunner, type SummaryResult, type SummaryRunner } from "./summary-runner";
import { foldCase } from "./text-match";

export interface SummaryEntry {
  readonly body: string;
  readonly summary: NoteSummary;
  /** The body folded for searching, made on first use. */
  folded(): string;
}

export interface SummaryCounters {
  hits: number;
  parses: number;
  /** Answers that were a previous or provisional summary while the real one was queued. */
  waits: number;
}

type Note = Pick<LocalNote, "key" | "body">;

/** Bodies longer than this (UTF-16 units) are always summarised off the main thread. */
export const inlineBodyLimit = 32 * 1024;
const batchNotes = 32;
const batchUnits = 64 * 1024;
const inFlightLimit = 2;
// Each landing makes the sidebar and the list look again over every note: not too often while
// a backlog is worked through (the rows in view land first, at once).
const notifyGapMs = 1000;
// An idle worker still holds its whole heap (the parser's garbage of a start-up backlog, its
// own summary cache): once nothing has waited for this long it is closed, and the next backlog
// starts a fresh one.
const idleCloseMs = 2000;
// Versions whose changed keys are kept for `changedSince` (a view is at most a few behind),
// and those still kept once a backlog has been idle long enough for every view to have looked.
const keptVersions = 256;
const keptVersionsIdle = 8;

export interface NoteSummariesOptions {
  /** Where queued bodies are summarised; by default the page's worker, else main-thread slices. */
  runner?: () => SummaryRunner;
  clock?: () => number;
  /** How long the runner stays open with nothing to do. */
  idleCloseMs?: number;
  /** Whether a short body may be summarised at once; when not, it is queued as a backlog is. */
  inlineReady?: () => boolean;
}

function defaultRunner(): SummaryRunner {
  const worker = startSummaryWorker();
  return worker ? workerRunner(worker) : sliceRunner();
}

// A class rather than an object with its own closure: a library of many notes keeps one entry
// per note, and a closure with its scope is two more objects each.
class Entry implements SummaryEntry {
  readonly body: string;
  readonly summary: NoteSummary;
  private foldedBody: string | null;

  constructor(body: string, summary: NoteSummary, folded: string | null) {
    this.body = body;
    this.summary = summary;
    this.foldedBody = folded;
  }

  folded(): string {
    return (this.foldedBody ??= foldCase(this.body));
  }
}

function entryOf(body: string, summary: NoteSummary, folded: string | null = null): SummaryEntry {
  return new Entry(body, summary, folded);
}

interface Flight {
  readonly key: string;
  readonly body: string;
  /** The key's entry when the body left: another one set meanwhile is newer than the result. */
  readonly entry: SummaryEntry | undefined;
}

export class NoteSummaries {
  private readonly entries = new Map<string, SummaryEntry>();
  private readonly provisional = new Map<string, SummaryEntry>();
  private readonly queue = new Map<string, string>();
  private preferred = new Set<string>();
  private readonly flying = new Map<string, string>();
  private inFlight = 0;
  private runner: SummaryRunner | null = null;
  /** Set once a worker broke down: later backlogs go straight to main-thread slices. */
  private workerFailed = false;
  private readonly makeRunner: () => SummaryRunner;
  private readonly clock: () => number;
  private spentThisTask = 0;
  private taskReset = false;
  private version = 0;
  /** The keys whose entries were set since the last version, and those of recent versions. */
  private setSinceVersion = new Set<string>();
  private readonly changes: { readonly version: number; readonly keys: ReadonlySet<string> }[] = [];
  private readonly listeners = new Set<() => void>();
  private notifyTimer: ReturnType<typeof setTimeout> | null = null;
  private pumpTimer: ReturnType<typeof setTimeout> | null = null;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly idleCloseMs: number;
  private readonly inlineReady: () => boolean;
  private lastNotify = Number.NEGATIVE_INFINITY;
  private settledWaiters: (() => void)[] = [];
  readonly counters: SummaryCounters = { hits: 0, parses: 0, waits: 0 };

  constructor(options: NoteSummariesOptions = {}) {
    this.makeRunner = options.runner ?? defaultRunner;
    this.clock = options.clock ?? (() => performance.now());
    this.idleCloseMs = options.idleCloseMs ?? idleCloseMs;
    this.inlineReady = options.inlineReady ?? (() => true);
  }

  /** The exact summary of the note's body, made now when it is not known. */
  entry(note: Note): SummaryEntry {
    const known = this.entries.get(note.key);
    if (known && known.body === note.body) {
      this.counters.hits++;
      return known;
    }
    return this.parseNow(note);
  }

  summary(note: Note): NoteSummary {
    return this.entry(note).summary;
  }

  /** The note's summary without waiting: exact when known or cheap to make now, else the
   *  previous or a provisional one while the exact one is queued. */
  current(note: Note): SummaryEntry {
    const known = this.entries.get(note.key);
    if (known && known.body === note.body) {
      this.counters.hits++;
      return known;
    }
    if (this.mayParseNow(note.body)) return this.parseNow(note);
    this.enqueue(note.key, note.body);
    this.counters.waits++;
    if (known) return known;
    let stand = this.provisional.get(note.key);
    if (!stand || stand.body !== note.body) {
      stand = entryOf(note.body, provisionalSummary(note.body));
      this.provisional.set(note.key, stand);
    }
    return stand;
  }

  /** Whether the note's exact summary is known. */
  isSettled(note: Note): boolean {
    return this.entries.get(note.key)?.body === note.body;
  }

  /** Queued notes of these keys are summarised before the others (the rows in view). */
  prefer(keys: Iterable<string>): void {
    const next = new Set<string>();
    for (const key of keys) if (this.queue.has(key)) next.add(key);
    this.preferred = next;
  }

  /** Notes waiting for their summary, in the queue or being summarised. */
  get waiting(): number {
    return this.queue.size + this.flying.size;
  }

  /** Resolves once nothing waits to be summarised. */
  whenSettled(): Promise<void> {
    if (this.waiting === 0) return Promise.resolve();
    return new Promise((resolve) => this.settledWaiters.push(resolve));
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes whenever queued summaries have landed. */
  getVersion = (): number => this.version;

  /** The keys whose entries were set after `version` (for a view that looked at every note
   *  then), or null when that is no longer known. */
  changedSince = (version: number): Iterable<string> | null => {
    if (version === this.version) return this.setSinceVersion;
    const from = this.changes.findIndex((change) => change.version > version);
    if (from === -1 || this.changes[from].version !== version + 1) return null;
    const keys = new Set<string>();
    for (let at = from; at < this.changes.length; at++) for (const key of this.changes[at].keys) keys.add(key);
    for (const key of this.setSinceVersion) keys.add(key);
    return keys;
  };

  /** Drops the entries of notes no longer in the store. */
  retain(keys: ReadonlySet<string>): void {
    for (const map of [this.entries, this.provisional, this.queue]) {
      for (const key of map.keys()) if (!keys.has(key)) map.delete(key);
    }
  }

  resetCounters(): void {
    this.counters.hits = 0;
    this.counters.parses = 0;
    this.counters.waits = 0;
  }

  private parseNow(note: Note): SummaryEntry {
    const start = this.clock();
    this.counters.parses++;
    const made = entryOf(note.body, noteSummary(note.body));
    this.set(note.key, made);
    if (this.queue.get(note.key) === note.body) this.queue.delete(note.key);
    this.spentThisTask += this.clock() - start;
    if (!this.taskReset) {
      this.taskReset = true;
      setTimeout(() => {
        this.spentThisTask = 0;
        this.taskReset = false;
      }, 0);
    }
    return made;
  }

  private mayParseNow(body: string): boolean {
    return body.length <= inlineBodyLimit && this.waiting === 0 && this.spentThisTask < sliceBudgetMs && this.inlineReady();
  }

  private set(key: string, entry: SummaryEntry): void {
    this.setSinceVersion.add(key);
    this.entries.set(key, entry);
    this.provisional.delete(key);
  }

  private enqueue(key: string, body: string): void {
    if (this.flying.get(key) === body || this.queue.get(key) === body) return;
    this.queue.set(key, body);
    // After the current task, so one pass's notes go out in full batches and the rows it put
    // in view are preferred.
    if (this.pumpTimer === null) {
      this.pumpTimer = setTimeout(() => {
        this.pumpTimer = null;
        this.pump();
      }, 0);
    }
  }

  private takeBatch(): Flight[] {
    const batch: Flight[] = [];
    let units = 0;
    const take = (key: string): boolean => {
      const body = this.queue.get(key);
      if (body === undefined) return true;
      if (batch.length > 0 && (batch.length >= batchNotes || units + body.length > batchUnits)) return false;
      this.queue.delete(key);
      this.preferred.delete(key);
      this.flying.set(key, body);
      batch.push({ key, body, entry: this.entries.get(key) });
      units += body.length;
      return body.length <= inlineBodyLimit;
    };
    for (const key of [...this.preferred]) if (!take(key)) return batch;
    for (const key of this.queue.keys()) if (!take(key)) return batch;
    return batch;
  }

  private pump(): void {
    while (this.inFlight < inFlightLimit && this.queue.size > 0) {
      const batch = this.takeBatch();
      if (batch.length === 0) return;
      this.cancelIdleClose();
      this.runner ??= this.workerFailed ? sliceRunner(this.clock) : this.makeRunner();
      const runner = this.runner;
      this.inFlight++;
      runner.run(batch.map((item) => item.body)).then(
        (results) => this.land(batch, results),
        () => this.retry(batch, runner),
      );
    }
  }

  private land(batch: readonly Flight[], results: readonly SummaryResult[]): void {
    this.inFlight--;
    batch.forEach((item, at) => {
      if (this.flying.get(item.key) === item.body) this.flying.delete(item.key);
      const result = results[at];
      if (!result) return void this.queue.set(item.key, item.body);
      this.counters.parses++;
      // A summary made here meanwhile is newer than this one.
      if (this.entries.get(item.key) !== item.entry) return;
      this.set(item.key, entryOf(item.body, result.summary, result.folded ?? null));
    });
    this.version++;
    this.changes.push({ version: this.version, keys: this.setSinceVersion });
    this.setSinceVersion = new Set();
    if (this.changes.length > keptVersions) this.changes.shift();
    this.pump();
    this.scheduleNotify();
    this.scheduleIdleClose();
  }

  private cancelIdleClose(): void {
    if (this.idleTimer === null) return;
    clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }

  private scheduleIdleClose(): void {
    if (this.runner === null || this.inFlight > 0 || this.queue.size > 0) return;
    this.cancelIdleClose();
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.runner === null || this.inFlight > 0 || this.queue.size > 0) return;
      this.runner.close();
      this.runner = null;
      // A start-up's hundreds of landings kept a set of keys each; a view further behind than
      // this looks at every note again, as it would after 256.
      if (this.changes.length > keptVersionsIdle) this.changes.splice(0, this.changes.length - keptVersionsIdle);
    }, this.idleCloseMs);
  }

  /** The worker broke down (it could not load, or stopped answering): the batch goes back to the
   *  queue and the rest is summarised in main-thread slices, which never fail. */
  private retry(batch: readonly Flight[], failed: SummaryRunner): void {
    this.inFlight--;
    if (this.runner === failed) {
      console.warn("summaries continue on the main thread: the worker failed");
      failed.close();
      this.workerFailed = true;
      this.runner = sliceRunner(this.clock);
    }
    for (const item of batch) {
      if (this.flying.get(item.key) === item.body) this.flying.delete(item.key);
      if (!this.queue.has(item.key)) this.queue.set(item.key, item.body);
    }
    this.pump();
    this.scheduleNotify();
  }

  private scheduleNotify(): void {
    const idle = this.waiting === 0;
    if (this.notifyTimer !== null) {
      if (!idle) return;
      clearTimeout(this.notifyTimer);
    }
    const delay = idle ? 0 : Math.max(0, this.lastNotify + notifyGapMs - this.clock());
    this.notifyTimer = setTimeout(() => {
      this.notifyTimer = null;
      this.lastNotify = this.clock();
      for (const listener of [...this.listeners]) listener();
      if (this.waiting === 0) {
        const waiters = this.settledWaiters;
        this.settledWaiters = [];
        for (const resolve of waiters) resolve();
      }
    }, delay);
  }
}

/** The page's summaries, shared by the list, the sidebar, the palette and export. The page's
 *  first summary would make the text segmenters inside the task that mounts the list: until
 *  something else has made them, even short bodies go to the worker. */
export const noteSummaries = new NoteSummaries({ inlineReady: textSegmentersReady });

// `entry`, never `current`: an archive is named by exact titles, parsed now when not yet known.
provideExportTitles((note) => noteSummaries.entry(note).summary.title);
