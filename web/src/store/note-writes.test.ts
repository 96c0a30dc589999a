import { afterEach, describe, expect, it, vi } from "vitest";
import type { NoteWrite } from "./note-database.ts";
import type { WriteReply, WriteRequest } from "./note-write-protocol.ts";
import { workerWrites, workerWriter, type NoteWriter } from "./note-writes.ts";
import { localNote } from "./test-fixtures.ts";

/** A worker that records what it is sent and answers only when told. */
function scriptedWorker() {
  const sent: WriteRequest[] = [];
  const worker = {
    terminated: false,
    onmessage: null as ((event: { data: WriteReply }) => void) | null,
    onerror: null as ((event: { message: string; preventDefault(): void }) => void) | null,
    onmessageerror: null as (() => void) | null,
    postMessage(message: WriteRequest) {
      if (!this.terminated) sent.push(structuredClone(message));
    },
    terminate() {
      this.terminated = true;
    },
  };
  const reply = (data: WriteReply) => worker.onmessage!({ data });
  return { worker, sent, reply, asWorker: worker as unknown as Worker };
}

/** Writes on "the page", recorded in order; each answers at once. */
function recordingFallback() {
  const made: NoteWrite[] = [];
  const writer: NoteWriter = {
    write: async (write) => {
      made.push(write);
    },
    settled: async () => {},
    close() {},
  };
  return { made, writer };
}

const del = (key: string): NoteWrite => ({ op: "delete", key });
const settledState = async (promise: Promise<unknown>) => {
  let state = "pending";
  promise.then(
    () => (state = "resolved"),
    (e: Error) => (state = `rejected ${e.name}: ${e.message}`),
  );
  // Microtasks only: some cases fake the timers.
  for (let i = 0; i < 10; i++) await Promise.resolve();
  return state;
};

afterEach(() => {
  vi.useRealTimers();
});

describe("workerWriter", () => {
  const breakdowns: { name: string; breakDown(w: ReturnType<typeof scriptedWorker>): void }[] = [
    { name: "the worker fails", breakDown: (w) => w.worker.onerror!({ message: "boom", preventDefault() {} }) },
    { name: "a reply cannot be read", breakDown: (w) => w.worker.onmessageerror!() },
    {
      name: "the worker cannot open the database",
      breakDown: (w) => w.reply({ kind: "unavailable", error: { name: "UnknownError", message: "no", dom: true } }),
    },
    { name: "the worker never starts", breakDown: () => vi.advanceTimersByTime(30_000) },
  ];

  it.each(breakdowns)("makes the unanswered writes again on the page, in order, before later ones, when $name", async ({ breakDown }) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const w = scriptedWorker();
    const page = recordingFallback();
    const writer = workerWriter(w.asWorker, "db", () => page.writer);
    const first = writer.write(del("1"));
    const second = writer.write(del("2"));
    const third = writer.write(del("3"));
    expect(w.sent).toEqual([
      { kind: "open", name: "db" },
      { kind: "write", id: 1, write: del("1") },
      { kind: "write", id: 2, write: del("2") },
      { kind: "write", id: 3, write: del("3") },
    ]);
    w.reply({ kind: "written", id: 2 });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    breakDown(w);
    const fourth = writer.write(del("4"));
    await Promise.all([first, second, third, fourth]);
    expect(page.made).toEqual([del("1"), del("3"), del("4")]);
    expect(w.worker.terminated).toBe(true);
    // A late answer of the stopped worker changes nothing.
    w.reply({ kind: "written", id: 1, error: { name: "AbortError", message: "late", dom: true } });
    expect(await settledState(first)).toBe("resolved");
  });

  it("fails a write with the database's error as the page would have it, and only that write", async () => {
    const w = scriptedWorker();
    const writer = workerWriter(w.asWorker, "db", () => recordingFallback().writer);
    w.reply({ kind: "ready" });
    const failed = writer.write(del("a"));
    const fine = writer.write(del("b"));
    w.reply({ kind: "written", id: 1, error: { name: "QuotaExceededError", message: "The quota has been exceeded.", dom: true } });
    w.reply({ kind: "written", id: 2 });
    const error = await failed.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DOMException);
    expect(error).toMatchObject({ name: "QuotaExceededError", message: "The quota has been exceeded." });
    await expect(fine).resolves.toBeUndefined();
    const plain = writer.write(del("c"));
    w.reply({ kind: "written", id: 3, error: { name: "TypeError", message: "odd", dom: false } });
    const other = await plain.catch((e: unknown) => e);
    expect(other).not.toBeInstanceOf(DOMException);
    expect(other).toMatchObject({ name: "TypeError", message: "odd" });
  });

  it("posts a long note's text again only where it changed, and whole after a write of it failed", async () => {
    const w = scriptedWorker();
    const writer = workerWriter(w.asWorker, "db", () => recordingFallback().writer);
    w.reply({ kind: "ready" });
    const text = "word ".repeat(20_000);
    const put = (body: string): NoteWrite => ({ op: "put", note: localNote({ key: "long", body }) });
    const size = () => JSON.stringify(w.sent.at(-1)).length;
    void writer.write(put(text));
    expect(size()).toBeGreaterThan(text.length);
    void writer.write(put(`${text}typed`));
    expect(size()).toBeLessThan(1_000);
    const failed = writer.write(put(`${text}typed more`));
    w.reply({ kind: "written", id: 3, error: { name: "UnknownError", message: "disk", dom: true } });
    await failed.catch(() => {});
    void writer.write(put(`${text}typed more`));
    expect(size()).toBeGreaterThan(text.length);
  });

  it("settles once every write asked for so far has answered, and closes", async () => {
    const w = scriptedWorker();
    const writer = workerWriter(w.asWorker, "db", () => recordingFallback().writer);
    w.reply({ kind: "ready" });
    const one = writer.write(del("1"));
    const two = writer.write(del("2"));
    void two.catch(() => {});
    const settled = writer.settled();
    w.reply({ kind: "written", id: 1 });
    expect(await settledState(settled)).toBe("pending");
    w.reply({ kind: "written", id: 2, error: { name: "AbortError", message: "aborted", dom: true } });
    expect(await settledState(settled)).toBe("resolved");
    await one;

    const unanswered = writer.write(del("3"));
    writer.close();
    expect(w.worker.terminated).toBe(true);
    expect(await settledState(unanswered)).toBe("rejected AbortError: The local cache was closed");
    expect(await settledState(writer.write(del("4")))).toBe("rejected InvalidStateError: The local cache was closed");
  });
});

describe("workerWrites", () => {
  it("starts a worker at the first write only, closes it once idle and starts a fresh one for the next", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const workers: ReturnType<typeof scriptedWorker>[] = [];
    const start = () => {
      workers.push(scriptedWorker());
      return workers.at(-1)!.asWorker;
    };
    const writer = workerWrites(start, "db", () => recordingFallback().writer, { idleCloseMs: 1_000 });
    await writer.settled();
    expect(workers).toHaveLength(0);

    const first = writer.write(del("1"));
    const second = writer.write(del("2"));
    expect(workers).toHaveLength(1);
    workers[0]!.reply({ kind: "written", id: 1 });
    await first;
    // Not while a write is unanswered.
    vi.advanceTimersByTime(5_000);
    expect(workers[0]!.worker.terminated).toBe(false);
    workers[0]!.reply({ kind: "written", id: 2 });
    await second;
    await settledState(writer.settled());
    vi.advanceTimersByTime(999);
    expect(workers[0]!.worker.terminated).toBe(false);
    vi.advanceTimersByTime(1);
    expect(workers[0]!.worker.terminated).toBe(true);

    void writer.write(del("3"));
    expect(workers).toHaveLength(2);
    expect(workers[1]!.sent.at(-1)).toEqual({ kind: "write", id: 1, write: del("3") });
  });

  it("keeps writing on the page once a worker broke down, and where none can start", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const workers: ReturnType<typeof scriptedWorker>[] = [];
    const page = recordingFallback();
    const writer = workerWrites(() => (workers.push(scriptedWorker()), workers.at(-1)!.asWorker), "db", () => page.writer, { idleCloseMs: 1_000 });
    const lost = writer.write(del("1"));
    workers[0]!.worker.onerror!({ message: "boom", preventDefault() {} });
    await lost;
    vi.advanceTimersByTime(60_000);
    await writer.write(del("2"));
    expect(workers).toHaveLength(1);
    expect(page.made).toEqual([del("1"), del("2")]);

    const none = recordingFallback();
    const without = workerWrites(() => null, "db", () => none.writer);
    await without.write(del("x"));
    expect(none.made).toEqual([del("x")]);
  });
});
