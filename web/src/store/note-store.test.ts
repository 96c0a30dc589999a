import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Note } from "../api/contract.ts";
import type { LocalNote } from "./local-note.ts";
import { NoteStore } from "./note-store.ts";
import { MemoryNoteRepository } from "./repository.ts";
import { ids, localNote, MemoryStorage, RecordingRepository, serverNote } from "./test-fixtures.ts";
import { unsavedKey } from "./unsaved-records.ts";

const clock = () => new Date("2026-03-01T10:00:00.000Z");
const now = "2026-03-01T10:00:00.000Z";

async function storeWith(...notes: LocalNote[]) {
  const repo = new RecordingRepository();
  for (const note of notes) await repo.put(note);
  repo.log = [];
  const store = new NoteStore(repo, clock);
  await store.load();
  const counts = { publications: 0, local: 0, remote: [] as [string, string][] };
  store.subscribe(() => counts.publications++);
  store.onLocalChange(() => counts.local++);
  store.onRemoteBody((key, body) => counts.remote.push([key, body]));
  return { repo, store, counts };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("NoteStore local changes", () => {
  it("creates a pending note and writes it at once", async () => {
    const { store, repo, counts } = await storeWith();
    const note = store.create();
    expect(note).toMatchObject({ body: "", serverId: null, revision: null, baseBody: null, pending: { body: true } });
    expect(note).toMatchObject({ createdAt: now, updatedAt: now, openedAt: now, role: "owner", ownerIsYou: true });
    expect(repo.log).toEqual([`put ${note.key} ""`]);
    expect(counts).toMatchObject({ publications: 1, local: 1 });
    expect(store.getSnapshot().notes).toEqual([note]);
  });

  type Step = (store: NoteStore) => void;
  const cases: { name: string; start?: Partial<LocalNote>; steps: Step[]; expected: Partial<LocalNote>; writes: string[]; publications: number }[] = [
    {
      name: "editing the body marks it pending and debounces the write",
      steps: [(s) => s.editBody("k1", "one"), (s) => s.editBody("k1", "two")],
      expected: { body: "two", updatedAt: now, pending: { body: true } },
      writes: ['put k1 "two"'],
      publications: 2,
    },
    { name: "editing to the same text does nothing", steps: [(s) => s.editBody("k1", "base")], expected: { pending: {} }, writes: [], publications: 0 },
    { name: "a viewer cannot edit", start: { role: "viewer" }, steps: [(s) => s.editBody("k1", "x")], expected: { body: "base" }, writes: [], publications: 0 },
    { name: "a commenter cannot edit", start: { role: "commenter" }, steps: [(s) => s.editBody("k1", "x")], expected: { body: "base" }, writes: [], publications: 0 },
    {
      name: "two pin toggles within 300 ms cost one write of the second value",
      steps: [(s) => s.setPinned("k1", true), (s) => s.setPinned("k1", false), (s) => s.setPinned("k1", true)],
      expected: { pinned: true, pending: { pinned: true } },
      writes: ['put k1 "base" pinned'],
      publications: 3,
    },
    {
      name: "trash then restore leaves restore pending",
      steps: [(s) => s.trash("k1"), (s) => s.restore("k1")],
      expected: { trashed: false, trashedAt: null, pending: { trash: "restore" } },
      writes: ['put k1 "base"'],
      publications: 2,
    },
    {
      name: "delete forever of a server note only marks it",
      steps: [(s) => s.deleteForever("k1")],
      expected: { pending: { delete: true } },
      writes: ['put k1 "base"'],
      publications: 1,
    },
    { name: "changes to a missing key do nothing", steps: [(s) => s.setPinned("nope", true), (s) => s.trash("nope")], expected: { pending: {} }, writes: [], publications: 0 },
  ];

  it.each(cases)("$name", async ({ start, steps, expected, writes, publications }) => {
    const { store, repo, counts } = await storeWith(localNote(start));
    for (const step of steps) {
      step(store);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(300);
    expect(store.get("k1")).toMatchObject(expected);
    expect(repo.log).toEqual(writes);
    expect(counts.publications).toBe(publications);
    expect(counts.local).toBe(publications);
  });

  it("delete forever of a note the server never saw removes it at once without a local change", async () => {
    const { store, repo, counts } = await storeWith(localNote({ serverId: null, revision: null }));
    store.deleteForever("k1");
    expect(store.get("k1")).toBeUndefined();
    expect(store.getSnapshot().notes).toEqual([]);
    expect(repo.log).toEqual(["delete k1"]);
    expect(counts).toMatchObject({ publications: 1, local: 0 });
    expect(store.pendingCount()).toBe(0);
    expect(store.takeDeletedForever("k1")).toBe(true);
    expect(store.takeDeletedForever("k1")).toBe(false);
  });

  it("live mirroring publishes only on a real change and tells local listeners only when the note starts or stops waiting", async () => {
    const { store, counts } = await storeWith(localNote());
    store.liveBody("k1", "base", false);
    expect(counts.publications).toBe(0);
    store.liveBody("k1", "live text", false);
    expect(counts).toMatchObject({ publications: 1, local: 0 });
    store.liveBody("k1", "live text, more", true);
    store.liveBody("k1", "live text, more still", true);
    expect(counts).toMatchObject({ publications: 3, local: 1 });
    store.liveBody("k1", "live text, more still", false);
    expect(store.get("k1")).toMatchObject({ body: "live text, more still", pending: {} });
    expect(store.pendingCount()).toBe(0);
    expect(counts).toMatchObject({ publications: 4, local: 2 });
  });

  it("keeps insertion order: a replaced record keeps its place, a re-added key goes last", async () => {
    const { store } = await storeWith(localNote({ key: "a", serverId: ids.a }), localNote({ key: "b", serverId: ids.b }));
    store.setPinned("a", true);
    expect(store.all().map((n) => n.key)).toEqual(["a", "b"]);
    store.remove("a");
    store.serverUpsert(serverNote({ id: ids.a }));
    expect(store.all().map((n) => n.key)).toEqual(["b", ids.a]);
    expect(store.getSnapshot().version).toBe(4);
  });

  it("finds the first record in insertion order by server id", async () => {
    const { store } = await storeWith(localNote({ key: "first" }), localNote({ key: "second" }));
    expect(store.byServerId(ids.a)?.key).toBe("first");
    store.remove("first");
    expect(store.byServerId(ids.a)?.key).toBe("second");
    store.acknowledge("second", serverNote({ id: ids.b }), []);
    expect(store.byServerId(ids.a)).toBeUndefined();
    expect(store.byServerId(ids.b)?.key).toBe("second");
  });

  it("keeps finding the first by server id as keys sharing it come and go", async () => {
    const { store } = await storeWith(localNote({ key: "one" }), localNote({ key: "two" }), localNote({ key: "three" }));
    store.remove("two");
    expect(store.byServerId(ids.a)?.key).toBe("one");
    store.remove("one");
    expect(store.byServerId(ids.a)?.key).toBe("three");
    store.acknowledge("three", serverNote({ id: ids.b }), []);
    expect([store.byServerId(ids.a), store.byServerId(ids.b)?.key]).toEqual([undefined, "three"]);
  });
});

describe("NoteStore server merges", () => {
  type Case = {
    name: string;
    start: Partial<LocalNote>;
    live?: boolean;
    act: (store: NoteStore) => unknown;
    expected: Partial<LocalNote>;
    answer?: unknown;
    remote?: [string, string][];
    publications?: number;
  };
  const theirs = serverNote({ body: "theirs", revision: 5, updatedAt: "2026-02-02T00:00:00.000Z" });
  const cases: Case[] = [
    {
      name: "upsert of an unchanged record takes the server body and tells the editor",
      start: {},
      act: (s) => s.serverUpsert(theirs),
      expected: { body: "theirs", revision: 5, baseBody: "theirs", updatedAt: "2026-02-02T00:00:00.000Z" },
      remote: [["k1", "theirs"]],
    },
    {
      name: "upsert under a pending body keeps body, revision and base (no lost update)",
      start: { body: "mine", pending: { body: true } },
      act: (s) => s.serverUpsert(theirs),
      expected: { body: "mine", revision: 1, baseBody: "base", updatedAt: "2026-01-01T00:00:00.000Z", pending: { body: true } },
      remote: [],
    },
    {
      name: "upsert of a live note keeps the body but follows the server revision",
      start: { body: "live" },
      live: true,
      act: (s) => s.serverUpsert(theirs),
      expected: { body: "live", revision: 5, baseBody: "theirs" },
      remote: [],
    },
    {
      name: "upsert keeps pending flags and trash",
      start: { pinned: true, trashed: true, trashedAt: now, pending: { pinned: true, trash: "trash" } },
      act: (s) => s.serverUpsert(serverNote({ pinned: false, archived: true })),
      expected: { pinned: true, archived: true, trashed: true, trashedAt: now },
    },
    {
      name: "summary of the same revision and flags publishes nothing",
      start: {},
      act: (s) => s.serverSummary({ ...serverNote({ body: undefined as never }), excerpt: "" }),
      answer: false,
      expected: {},
      publications: 0,
    },
    {
      name: "summary of a newer revision asks for the note and takes flags",
      start: {},
      act: (s) => s.serverSummary({ ...serverNote({ revision: 2, archived: true }), excerpt: "" }),
      answer: true,
      expected: { archived: true, revision: 1 },
      publications: 1,
    },
    {
      name: "acknowledging a sent body while the user typed keeps body pending and moves the base",
      start: { body: "typed more", pending: { body: true } },
      act: (s) => s.acknowledge("k1", serverNote({ body: "typed", revision: 2 }), ["body"], "typed"),
      expected: { body: "typed more", revision: 2, baseBody: "typed", pending: { body: true } },
    },
    {
      name: "acknowledging trash while restore is now pending keeps restore",
      start: { pending: { trash: "restore" } },
      act: (s) => s.acknowledge("k1", serverNote({ trashed: true }), ["trash"], undefined, "trash"),
      expected: { trashed: false, pending: { trash: "restore" } },
    },
    {
      name: "acknowledging a pin while it was toggled again keeps it pending",
      start: { pinned: false, pending: { pinned: true } },
      act: (s) => s.acknowledge("k1", serverNote({ pinned: true, revision: 2, body: "base" }), ["pinned"], undefined, undefined, { pinned: true }),
      expected: { pinned: false, revision: 2, pending: { pinned: true } },
    },
    {
      name: "acknowledging a pin clears it when the value still holds",
      start: { pinned: true, pending: { pinned: true, body: true } },
      act: (s) => s.acknowledge("k1", serverNote({ pinned: true, revision: 2, body: "base" }), ["pinned"]),
      expected: { revision: 2, pending: { body: true } },
    },
    {
      name: "acknowledging flags does not move the revision past an unmerged server body",
      start: { body: "mine", pending: { archived: true, body: true }, archived: true },
      act: (s) => s.acknowledge("k1", serverNote({ body: "other device", archived: true, revision: 7 }), ["archived"]),
      expected: { revision: 1, baseBody: "base", body: "mine", pending: { body: true } },
    },
    {
      name: "acknowledging a trash whose answer carries an unmerged body keeps the revision",
      start: { trashed: true, pending: { trash: "trash" } },
      act: (s) => s.acknowledge("k1", serverNote({ body: "other device", trashed: true, revision: 4 }), ["trash"], undefined, "trash"),
      expected: { revision: 1, baseBody: "base", pending: {} },
    },
    {
      name: "replaceBody with the current text still tells the editor",
      start: {},
      act: (s) => s.replaceBody("k1", "base", { revision: 3, baseBody: "base", pending: false }),
      expected: { revision: 3 },
      remote: [["k1", "base"]],
    },
  ];

  it.each(cases)("$name", async ({ start, live, act, expected, answer, remote, publications }) => {
    const { store, counts } = await storeWith(localNote(start));
    if (live) store.setLive("k1", true);
    const result = act(store);
    if (answer !== undefined) expect(result).toBe(answer);
    expect(store.get("k1")).toMatchObject(expected);
    if (remote) expect(counts.remote).toEqual(remote);
    expect(counts.publications).toBe(publications ?? 1);
    expect(counts.local).toBe(0);
  });

  it.each([
    { name: "a server batch", act: (s: NoteStore) => s.batch(() => s.serverUpsert(serverNote()), { fromServer: true }), expected: [true] },
    { name: "a server change outside a batch", act: (s: NoteStore) => s.serverUpsert(serverNote()), expected: [false] },
    {
      name: "a server batch holding a change of the device",
      act: (s: NoteStore) =>
        s.batch(() => {
          s.serverUpsert(serverNote());
          s.create("mine");
        }, { fromServer: true }),
      expected: [false],
    },
    {
      name: "a change a listener makes while a server batch is told",
      act: (s: NoteStore) => {
        const stop = s.subscribe(() => {
          stop();
          s.markOpened(ids.a);
        });
        s.batch(() => s.serverUpsert(serverNote()), { fromServer: true });
      },
      expected: [true, false],
    },
  ])("says whether what it publishes came from the server alone: $name", async ({ act, expected }) => {
    const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
    await store.load();
    const heard: boolean[] = [];
    store.subscribe(() => heard.push(store.publishingFromServer));
    act(store);
    expect(heard).toEqual(expected);
    expect(store.publishingFromServer).toBe(false);
  });

  it("upsert of a note not on the device stores it under the server id", async () => {
    const { store } = await storeWith();
    const stored = store.serverUpsert(serverNote({ owner: { name: "Bo", isYou: false } }) as Note);
    expect(stored).toMatchObject({ key: ids.a, openedAt: null, sharedWithMe: true, ownerName: "Bo", pending: {} });
    expect(store.serverSummary({ ...serverNote({ id: ids.b }), excerpt: "" })).toBe(true);
    expect(store.all()).toHaveLength(1);
  });

  it("upsert of a server id that a local note holds as its key stores the server note under a new key", async () => {
    const mine = localNote({ key: ids.a, serverId: null, revision: null, baseBody: null, body: "kept text", pending: { body: true } });
    const { store } = await storeWith(mine);
    const stored = store.serverUpsert(serverNote({ id: ids.a, body: "shared again" }));
    expect(stored.key).not.toBe(ids.a);
    expect(store.get(ids.a)).toEqual(mine);
    expect(store.byServerId(ids.a)?.body).toBe("shared again");
    expect(store.all()).toHaveLength(2);
  });
});

describe("NoteStore persistence", () => {
  it("flush starts waiting writes and waits for writes in flight", async () => {
    const { store, repo } = await storeWith(localNote());
    store.editBody("k1", "one");
    repo.hold = true;
    let flushed = false;
    const flushing = store.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(repo.log).toEqual(['put k1 "one"']);
    expect(flushed).toBe(false);
    repo.release();
    await flushing;
    expect((await repo.loadAll())[0].body).toBe("one");
  });

  it("flush waits for a write its timer started, then writes what changed since", async () => {
    const { store, repo } = await storeWith(localNote());
    store.editBody("k1", "one");
    repo.hold = true;
    await vi.advanceTimersByTimeAsync(300);
    expect(repo.log).toEqual(['put k1 "one"']);
    store.editBody("k1", "two");
    let flushed = false;
    const flushing = store.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(repo.log).toEqual(['put k1 "one"', 'put k1 "two"']);
    expect(flushed).toBe(false);
    repo.release();
    await flushing;
    expect((await repo.loadAll())[0].body).toBe("two");
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.log).toHaveLength(2);
  });

  it("reset cancels a waiting write and empties memory and database", async () => {
    const { store, repo, counts } = await storeWith(localNote());
    store.setPinned("k1", true);
    const version = store.getSnapshot().version;
    await store.reset();
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.log).toEqual(["clear"]);
    expect(store.getSnapshot()).toEqual({ version: version + 1, notes: [] });
    expect(await repo.loadAll()).toEqual([]);
    expect(counts.publications).toBe(2);
  });

  it("a failing write is logged, kept in memory and written with the next change", async () => {
    const { store, repo } = await storeWith(localNote());
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    repo.failPuts = true;
    store.editBody("k1", "lost?");
    await vi.advanceTimersByTimeAsync(300);
    expect(errors).toHaveBeenCalledWith("local cache write failed", expect.any(Error));
    expect(store.get("k1")?.body).toBe("lost?");
    repo.failPuts = false;
    store.setPinned("k1", true);
    await store.flush();
    expect((await repo.loadAll())[0]).toMatchObject({ body: "lost?", pinned: true });
    errors.mockRestore();
  });
});

describe("NoteStore writes lag the editor by at most 300 ms", () => {
  const long = "x".repeat(65_536);
  async function timedStore(storage = new MemoryStorage()) {
    const repo = new RecordingRepository("orvu-cache-v1:http://127.0.0.1:1:ada");
    await repo.put(localNote());
    repo.log = [];
    const store = new NoteStore(repo, clock, { storage });
    await store.load();
    return { store, repo, storage };
  }
  type Step = { wait: number } | { edit: string };
  // No idle moment ever comes here (a page that keeps drawing): the write goes at its time anyway.
  const cases: { name: string; steps: Step[]; writes: string[] }[] = [
    { name: "a short note waits its 300 ms", steps: [{ edit: "one" }, { wait: 299 }], writes: [] },
    { name: "a short note is written 300 ms after the last change", steps: [{ edit: "one" }, { wait: 300 }], writes: ['put k1 "one"'] },
    { name: "a long note is written at 300 ms too, on a page that never rests", steps: [{ edit: long }, { wait: 300 }], writes: [`put k1 "x…"`] },
    { name: "typing within 300 ms restarts the delay and writes the latest once", steps: [{ edit: "one" }, { wait: 250 }, { edit: "two" }, { wait: 299 }, { wait: 1 }], writes: ['put k1 "two"'] },
  ];
  it.each(cases)("$name", async ({ steps, writes }) => {
    const { store, repo } = await timedStore();
    for (const step of steps) {
      if ("edit" in step) store.editBody("k1", step.edit);
      else await vi.advanceTimersByTimeAsync(step.wait);
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(repo.log.map((entry) => entry.replace(/"x{2,}"/, '"x…"'))).toEqual(writes);
  });

  it("a waiting write is started by flush, and kept at exit until the database has it", async () => {
    const { store, repo, storage } = await timedStore();
    store.editBody("k1", long);
    await vi.advanceTimersByTimeAsync(100);
    repo.hold = true;
    store.exitStep();
    expect(repo.log).toEqual([`put k1 "${long}"`]);
    expect(JSON.parse(storage.getItem(unsavedKey)!)[repo.name!].map((n: LocalNote) => n.body)).toEqual([long]);
    // The page went away before the write landed: the next page takes the text back.
    const next = new NoteStore(new RecordingRepository(repo.name!), clock, { storage });
    await next.load();
    expect(next.get("k1")?.body).toBe(long);
  });

  it("while the database fails, local storage follows the records it lacks", async () => {
    const { store, repo, storage } = await timedStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
    repo.failPuts = true;
    store.editBody("k1", "typed while the disk is full");
    await vi.advanceTimersByTimeAsync(300);
    expect(store.saveFailure()?.message).toBe("Notes can’t be saved on this device: the disk is full.");
    const kept = () => JSON.parse(storage.getItem(unsavedKey) ?? "{}")[repo.name!]?.map((n: LocalNote) => n.body);
    expect(kept()).toEqual(["typed while the disk is full"]);
    repo.failPuts = false;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.saveFailure()).toBeNull();
    expect(kept()).toBeUndefined();
  });
});

describe("NoteStore batches", () => {
  it("publishes a batch once, reads its changes inside, and writes its records in one go", async () => {
    const { store, repo, counts } = await storeWith(localNote());
    const many = vi.spyOn(repo, "putMany");
    const inside = store.batch(() => {
      store.serverUpsert(serverNote({ id: ids.b, body: "b" }));
      store.serverUpsert(serverNote({ id: ids.c, body: "c" }));
      store.setPinned("k1", true);
      return store.all().length;
    });
    expect(inside).toBe(3);
    expect(counts.publications).toBe(1);
    expect(store.getSnapshot().notes.map((n) => n.key)).toEqual(["k1", ids.b, ids.c]);
    // Typed into one of them before the shared write: that note waits for its own write.
    store.editBody(ids.c, "c2");
    await vi.advanceTimersByTimeAsync(300);
    expect(many).toHaveBeenCalledTimes(1);
    expect(many.mock.calls[0][0].map((n) => n.key).sort()).toEqual([ids.b, "k1"].sort());
    expect(repo.log.filter((l) => l.startsWith(`put ${ids.c}`))).toEqual([`put ${ids.c} "c2"`]);
    const stored = new Map((await repo.loadAll()).map((n) => [n.key, n]));
    expect([stored.get("k1")?.pinned, stored.get(ids.b)?.body, stored.get(ids.c)?.body]).toEqual([true, "b", "c2"]);
  });

  it("retries a batch's failed write for every record it held", async () => {
    const { store, repo } = await storeWith();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    repo.failPuts = true;
    store.batch(() => {
      store.serverUpsert(serverNote({ id: ids.a, body: "a" }));
      store.serverUpsert(serverNote({ id: ids.b, body: "b" }));
    });
    await vi.advanceTimersByTimeAsync(300);
    expect(store.saveFailure()?.message).toBe("Notes can’t be saved on this device: the disk is full.");
    repo.failPuts = false;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.saveFailure()).toBeNull();
    expect((await repo.loadAll()).map((n) => n.body).sort()).toEqual(["a", "b"]);
    errors.mockRestore();
  });
});

describe("NoteStore failed writes", () => {
  it("retries a failed write after 1, 2, 4 s while the record stays in memory, and reports it until one lands", async () => {
    const { store, repo } = await storeWith(localNote());
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const states: (string | null)[] = [];
    store.onSaveState(() => states.push(store.saveFailure()?.message ?? null));
    repo.failPuts = true;
    store.editBody("k1", "kept");
    const attempts: number[] = [];
    for (let ms = 100; ms <= 8_000; ms += 100) {
      await vi.advanceTimersByTimeAsync(100);
      if (repo.log.length > attempts.length) attempts.push(ms);
    }
    expect(attempts).toEqual([300, 1_300, 3_300, 7_300]);
    expect(store.saveFailure()?.message).toBe("Notes can’t be saved on this device: the disk is full.");
    expect(store.get("k1")?.body).toBe("kept");
    repo.failPuts = false;
    await vi.advanceTimersByTimeAsync(8_000);
    expect(store.saveFailure()).toBeNull();
    expect((await repo.loadAll())[0].body).toBe("kept");
    expect(states.at(-1)).toBeNull();
    expect(states.slice(0, 1)).toEqual(["Notes can’t be saved on this device: the disk is full."]);
    errors.mockRestore();
  });

  it("flush fails while a write fails, and also waits for writes scheduled while it runs", async () => {
    const { store, repo } = await storeWith(localNote(), localNote({ key: "k2" }));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    repo.failPuts = true;
    store.create("new");
    await expect(store.flush()).rejects.toMatchObject({ name: "SaveError", message: "Notes can’t be saved on this device: the disk is full." });
    repo.failPuts = false;
    repo.hold = true;
    store.editBody("k1", "one");
    const flushing = store.flush();
    await vi.advanceTimersByTimeAsync(0);
    // Scheduled while the flush waits: written by it before it resolves.
    store.editBody("k2", "two");
    repo.release();
    await flushing;
    const stored = new Map((await repo.loadAll()).map((n) => [n.key, n.body]));
    expect([...stored.values()].sort()).toEqual(["new", "one", "two"]);
    errors.mockRestore();
  });

  it("stored() writes a record now and gives it once the database holds it, or fails", async () => {
    const { store, repo } = await storeWith(localNote());
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    store.editBody("k1", "typed");
    expect(await store.stored("k1")).toMatchObject({ body: "typed" });
    expect(repo.log).toEqual(['put k1 "typed"']);
    expect(await store.stored("k1")).toMatchObject({ body: "typed" });
    expect(repo.log).toHaveLength(1);
    repo.failPuts = true;
    store.setPinned("k1", true);
    await expect(store.stored("k1")).rejects.toThrow("Notes can’t be saved on this device: the disk is full.");
    errors.mockRestore();
  });

  it("stored() gives the record as it is once kept, not as it was when asked, when it changed during the write", async () => {
    const { store, repo } = await storeWith(localNote());
    store.editBody("k1", "typed");
    repo.hold = true;
    const asked = store.stored("k1");
    await Promise.resolve();
    // A note leaving live editing gets the base its text was made from while the write is out.
    store.update("k1", { baseBody: "confirmed", revision: 1 });
    store.editBody("k1", "typed more");
    repo.release();
    await vi.waitFor(() => expect(repo.log.length).toBeGreaterThan(1));
    repo.release();
    const note = await asked;
    expect(note).toMatchObject({ body: "typed more", baseBody: "confirmed", revision: 1 });
    expect((await repo.loadAll()).find((n) => n.key === "k1")).toMatchObject({ body: "typed more", baseBody: "confirmed" });
  });
});

describe("NoteStore exit step", () => {
  const database = "orvu-cache-v1:http://127.0.0.1:1:ada";
  async function page(storage: MemoryStorage, repo = new RecordingRepository(database)) {
    const store = new NoteStore(repo, clock, { storage });
    await store.load();
    return { store, repo };
  }
  const keptIn = (storage: MemoryStorage) => JSON.parse(storage.getItem(unsavedKey) ?? "{}");

  it("keeps what the database has not confirmed, and the next load takes it back and writes it", async () => {
    const storage = new MemoryStorage();
    storage.setItem(unsavedKey, JSON.stringify({ "another database": [localNote({ key: "theirs" })] }));
    const { store, repo } = await page(storage);
    const confirmed = store.create("confirmed");
    await store.flush();
    // From here on no write reaches the database: the page is going away.
    repo.hold = true;
    const typed = store.create("typed just now");
    store.editBody(confirmed.key, "confirmed, then typed on");
    store.exitStep();
    const kept = keptIn(storage);
    expect(kept["another database"]).toHaveLength(1);
    expect(kept[database].map((n: LocalNote) => n.body).sort()).toEqual(["confirmed, then typed on", "typed just now"]);

    const reloaded = new RecordingRepository(database);
    await reloaded.put({ ...confirmed, body: "confirmed" });
    const next = await page(storage, reloaded);
    expect(next.store.all().map((n) => [n.key, n.body]).sort()).toEqual(
      [
        [confirmed.key, "confirmed, then typed on"],
        [typed.key, "typed just now"],
      ].sort(),
    );
    expect((await reloaded.loadAll()).map((n) => n.body).sort()).toEqual(["confirmed, then typed on", "typed just now"]);
    expect(keptIn(storage)).toEqual({ "another database": [localNote({ key: "theirs" })] });
  });

  it("load keeps the database's record when it changed later; reset removes what was kept", async () => {
    const storage = new MemoryStorage();
    const older = localNote({ body: "older", updatedAt: "2026-01-01T00:00:00Z" });
    storage.setItem(unsavedKey, JSON.stringify({ [database]: [older, localNote({ key: "k2", body: "only here" }), { key: 5 }] }));
    const repo = new RecordingRepository(database);
    await repo.put(localNote({ body: "newer", updatedAt: "2026-01-01T00:00:00.001Z" }));
    const { store } = await page(storage, repo);
    expect(store.all().map((n) => n.body).sort()).toEqual(["newer", "only here"]);
    expect(storage.getItem(unsavedKey)).toBeNull();

    store.editBody("k1", "unsaved");
    store.exitStep();
    expect(storage.getItem(unsavedKey)).not.toBeNull();
    await store.reset();
    expect(storage.getItem(unsavedKey)).toBeNull();
  });

  it("leaves a record too large for local storage to the database write, and drops what the database confirms", async () => {
    const storage = new MemoryStorage();
    storage.quota = 5_000;
    const { store, repo } = await page(storage);
    const big = store.create("x".repeat(10_000));
    const small = store.create("small");
    repo.hold = true;
    store.exitStep();
    expect(keptIn(storage)[database].map((n: LocalNote) => n.key)).toEqual([small.key]);
    expect(big.body).toHaveLength(10_000);
    // The page lived on: once the writes land, nothing is kept any more.
    repo.release();
    await store.flush();
    expect(storage.getItem(unsavedKey)).toBeNull();
  });

  it("without local storage, or with a broken entry, loads what the database holds", async () => {
    const storage = new MemoryStorage();
    storage.setItem(unsavedKey, "{not json");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const repo = new RecordingRepository(database);
    await repo.put(localNote());
    const { store } = await page(storage, repo);
    expect(store.all().map((n) => n.body)).toEqual(["base"]);
    const none = new NoteStore(repo, clock, { storage: null });
    await none.load();
    none.editBody("k1", "x");
    none.exitStep();
    await none.flush();
    warn.mockRestore();
  });
});
