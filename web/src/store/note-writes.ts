// Where the note cache's writes are made: in the write worker when the page can start one, else
// (or once the worker broke down) on the page's own connection. Either way they land in the
// order they were asked for, and each answers once committed, or with the database's error.
import { applyWrite, type NoteWrite } from "./note-database.ts";
import { errorFromValue, type WriteReply, type WriteRequest } from "./note-write-protocol.ts";
import { SentTexts } from "./note-text-patches.ts";

/** Makes the repository's writes. */
export interface NoteWriter {
  write(write: NoteWrite): Promise<void>;
  /** Resolves once every write asked for so far has settled: a read made after it sees them. */
  settled(): Promise<void>;
  /** Stops taking writes; those not answered yet may still land. */
  close(): void;
}

/** Writes on the page's own connection. */
export function pageWriter(db: Promise<IDBDatabase>): NoteWriter {
  return {
    write: async (write) => applyWrite(await db, write),
    // Transactions of one connection keep their order: a later read waits for earlier writes.
    settled: () => Promise.resolve(),
    close() {},
  };
}

/** How long a worker has to load and open the database before the page writes on its own. */
const startTimeoutMs = 30_000;

interface Unanswered {
  readonly write: NoteWrite;
  resolve(): void;
  reject(error: unknown): void;
}

/**
 * Writes through `worker`, which opens the database `name`. When the worker cannot load or
 * open it, or fails later, it is stopped and the writes it has not answered are made again on
 * the page through `fallback`, in their order, before any later one: writes are whole records,
 * so making again one that did land leaves the same data.
 */
export function workerWriter(worker: Worker, name: string, fallback: () => NoteWriter): NoteWriter {
  let next = 1;
  let broken: NoteWriter | null = null;
  let closed = false;
  const unanswered = new Map<number, Unanswered>();
  const inFlight = new Set<Promise<void>>();
  // The long texts this worker was last sent; `unanswered` keeps each write whole for the page.
  const texts = new SentTexts();

  const breakDown = (reason: string) => {
    if (broken || closed) return;
    clearTimeout(startTimer);
    worker.terminate();
    console.warn(`note writes continue on the page: ${reason}`);
    broken = fallback();
    // A map iterates in insertion order: the writes are made again in the order they were asked.
    for (const { write, resolve, reject } of unanswered.values()) broken.write(write).then(resolve, reject);
    unanswered.clear();
  };
  const startTimer = setTimeout(() => breakDown("the write worker did not start"), startTimeoutMs);

  worker.onmessage = (event: MessageEvent<WriteReply>) => {
    const reply = event.data;
    if (reply.kind === "ready") clearTimeout(startTimer);
    else if (reply.kind === "unavailable") breakDown(`the write worker cannot open the database (${reply.error.name})`);
    else if (reply.kind === "written") {
      const waiting = unanswered.get(reply.id);
      if (!waiting) return;
      unanswered.delete(reply.id);
      // Whatever failed, the next write of these notes goes whole: the worker may not hold their texts.
      if (reply.error) texts.forget(SentTexts.keysOf(waiting.write));
      if (reply.error) waiting.reject(errorFromValue(reply.error));
      else waiting.resolve();
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    breakDown(`the write worker failed: ${event.message || "no detail"}`);
  };
  worker.onmessageerror = () => breakDown("the write worker sent an unreadable reply");
  worker.postMessage({ kind: "open", name } satisfies WriteRequest);

  const send = (write: NoteWrite): Promise<void> => {
    if (closed) return Promise.reject(new DOMException("The local cache was closed", "InvalidStateError"));
    if (broken) return broken.write(write);
    const id = next++;
    return new Promise<void>((resolve, reject) => {
      // Posting copies the record, a long text only where it changed; a value that cannot be
      // copied fails here with the same DataCloneError the database would give.
      const { write: posted, patches } = texts.encode(write);
      try {
        worker.postMessage((patches.length ? { kind: "write", id, write: posted, patches } : { kind: "write", id, write: posted }) satisfies WriteRequest);
      } catch (error) {
        texts.forget(SentTexts.keysOf(write));
        throw error;
      }
      unanswered.set(id, { write, resolve, reject });
    });
  };

  return {
    write(write) {
      const done = send(write);
      const settled = done.then(
        () => {},
        () => {},
      );
      inFlight.add(settled);
      void settled.then(() => inFlight.delete(settled));
      return done;
    },
    async settled() {
      await Promise.all([...inFlight]);
    },
    close() {
      if (closed) return;
      closed = true;
      clearTimeout(startTimer);
      if (broken) return broken.close();
      worker.terminate();
      for (const { reject } of unanswered.values()) reject(new DOMException("The local cache was closed", "AbortError"));
      unanswered.clear();
    },
  };
}

/** How long a write worker stays with nothing to write: an idle worker still holds its heap
 *  (the copies of the last long records it wrote). */
const idleCloseMs = 10_000;

/**
 * Writes through a worker started at the first write (`start`; none started: on the page) and
 * closed once nothing was written for a while, the next write starting a fresh one. A worker
 * that broke down is not started again: later writes are made on the page. A fresh worker
 * only takes writes once every earlier one was answered, so they still land in order.
 */
export function workerWrites(start: () => Worker | null, name: string, onPage: () => NoteWriter, options: { idleCloseMs?: number } = {}): NoteWriter {
  let page: NoteWriter | null = null;
  let current: NoteWriter | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;
  let closed = false;
  const inFlight = new Set<Promise<void>>();
  const onThePage = () => (page ??= onPage());

  const writer = (): NoteWriter => {
    if (page) return page;
    if (current) return current;
    const worker = start();
    if (!worker) return onThePage();
    current = workerWriter(worker, name, onThePage);
    return current;
  };
  const idle = () => {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      if (inFlight.size > 0 || !current) return;
      current.close();
      current = null;
    }, options.idleCloseMs ?? idleCloseMs);
  };

  return {
    write(write) {
      if (closed) return Promise.reject(new DOMException("The local cache was closed", "InvalidStateError"));
      clearTimeout(idleTimer);
      const done = writer().write(write);
      const settled = done.then(
        () => {},
        () => {},
      );
      inFlight.add(settled);
      void settled.then(() => {
        inFlight.delete(settled);
        if (inFlight.size === 0 && !closed && current) idle();
      });
      return done;
    },
    async settled() {
      await Promise.all([...inFlight]);
    },
    close() {
      closed = true;
      clearTimeout(idleTimer);
      current?.close();
      current = null;
      page?.close();
    },
  };
}

/** The page's write worker, or null where workers are not available (tests in Node). */
export function startNoteWriteWorker(): Worker | null {
  if (typeof Worker === "undefined" || typeof window === "undefined") return null;
  try {
    return new Worker(new URL("./note-write-worker.ts", import.meta.url), { type: "module", name: "note-writes" });
  } catch {
    return null;
  }
}
