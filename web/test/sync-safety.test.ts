// Nothing lost, nothing doubled: the sync engine and the note store against the local peer with
// its fault rules, a second device, and an IndexedDB that throws.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultUsers } from "../../testing/peer/state.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { pushRequests, syncDevice, type SyncDevice } from "./sync-device.ts";
import { throwingIndexedDb } from "./throwing-indexeddb.ts";
import { MemoryStorage } from "../src/store/test-fixtures.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer();
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** The store's retries of failed writes wait on timers that only the test moves on. */
const holdRetries = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });

const saveError = "Notes can’t be saved on this device: the browser refused to store more.";
const serverBodies = () => peer.control.notes().notes.map((n) => n.body).sort();
const bodies = (d: SyncDevice) => d.store.all().map((n) => n.body).sort();
const posts = (d: SyncDevice) => d.requests().filter((r) => r.startsWith("POST /notes {"));

/** Two devices of one account in step with one server note of `body`. */
async function twoDevices(body: string) {
  const id = peer.control.act({ op: "create", body }).id as string;
  const a = await syncDevice(peer, { device: "device-a" });
  const b = await syncDevice(peer, { device: "device-b" });
  await a.engine.syncNow();
  await b.engine.syncNow();
  peer.control.clearLog();
  return { id, a, b, keyA: a.store.byServerId(id)!.key, keyB: b.store.byServerId(id)!.key };
}

describe("a create whose answer is lost", () => {
  it.each([
    { name: "sent again unchanged", typed: null },
    { name: "typed on before the next run", typed: "# Trip\npack the tent" },
  ])("is looked for on the server before it is sent again: one note ($name)", async ({ typed }) => {
    const a = await syncDevice(peer);
    const note = a.store.create("# Trip");
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", drop: "after", count: 1 }] });
    await a.engine.syncNow();
    expect(a.engine.getStatus()).toMatchObject({ phase: "offline", pending: 1 });
    expect(serverBodies()).toEqual(["# Trip"]);
    if (typed) a.store.editBody(note.key, typed);

    await a.engine.syncNow();
    const final = typed ?? "# Trip";
    expect(serverBodies()).toEqual([final]);
    expect(posts(a)).toHaveLength(1);
    expect(a.store.all()).toMatchObject([{ key: note.key, body: final, serverId: peer.control.notes().notes[0].id, pending: {} }]);
    expect(a.store.get(note.key)?.createSent).toBeUndefined();
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0, error: null, problems: 0 });

    const b = await syncDevice(peer, { device: "device-b" });
    await b.engine.syncNow();
    expect(bodies(b)).toEqual([final]);
    // A later run sends nothing more for it.
    peer.control.clearLog();
    await a.engine.syncNow();
    expect(pushRequests(a.requests())).toEqual([]);
  });

  it("is found by its first version when another device changed it before this one looked", async () => {
    const a = await syncDevice(peer);
    const note = a.store.create("# Trip");
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", drop: "after", count: 1 }] });
    await a.engine.syncNow();
    const [made] = peer.control.notes().notes;
    peer.control.act({ op: "edit", note: made.id, body: "# Trip\nfrom the other device" });
    a.store.editBody(note.key, "Monday\n# Trip");

    await a.engine.syncNow();
    expect(serverBodies()).toEqual(["Monday\n# Trip\nfrom the other device"]);
    expect(posts(a)).toHaveLength(1);
    expect(a.store.all()).toMatchObject([{ key: note.key, serverId: made.id, body: "Monday\n# Trip\nfrom the other device", pending: {} }]);
    expect(a.notices).toEqual([{ kind: "merged", key: note.key }]);
  });

  it("once deleted forever, is found and deleted on the server instead of coming back", async () => {
    const a = await syncDevice(peer);
    const note = a.store.create("# Short-lived");
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", drop: "after", count: 1 }] });
    await a.engine.syncNow();
    a.store.deleteForever(note.key);
    expect(a.store.get(note.key)?.pending).toMatchObject({ delete: true });
    await a.engine.syncNow();
    expect(peer.control.notes().notes).toEqual([]);
    expect(a.store.all()).toEqual([]);
    expect(posts(a)).toHaveLength(1);
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
  });

  it("takes a server note of the same body made before the create went out as another note", async () => {
    const a = await syncDevice(peer);
    a.store.create("same text");
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", drop: "before", count: 1 }] });
    await a.engine.syncNow();
    // Another device made a note of the same text earlier; this device's create never arrived.
    peer.control.act({ op: "create", body: "same text" });
    peer.control.state.data.notes[0].createdAt = "2020-01-01T00:00:00.000Z";
    await a.engine.syncNow();
    expect(serverBodies()).toEqual(["same text", "same text"]);
    expect(a.store.all().map((n) => n.serverId).sort()).toEqual(peer.control.notes().notes.map((n) => n.id).sort());
  });

  it("is not sent again after a reload when the database failed to record its answer", async () => {
    const db = throwingIndexedDb();
    holdRetries();
    try {
      const a = await syncDevice(peer, { repository: db.open() });
      a.store.create("# Kept once");
      await a.store.flush();
      // The create lands; recording its answer (the record with its server id) fails.
      db.fail((note) => note.serverId !== null);
      await a.engine.syncNow();
      expect(serverBodies()).toEqual(["# Kept once"]);
      expect(a.engine.getStatus()).toMatchObject({ phase: "error", error: saveError });
      await expect(a.store.flush()).rejects.toThrow(saveError);
      a.engine.dispose();

      db.heal();
      const again = await syncDevice(peer, { repository: db.open() });
      expect(again.store.all()).toMatchObject([{ body: "# Kept once", serverId: null, createSent: { body: "# Kept once" } }]);
      peer.control.clearLog();
      await again.engine.syncNow();
      expect(posts(again)).toEqual([]);
      expect(serverBodies()).toEqual(["# Kept once"]);
      expect(again.store.all()).toMatchObject([{ serverId: peer.control.notes().notes[0].id, pending: {} }]);
      expect(again.engine.getStatus()).toMatchObject({ phase: "idle", error: null, pending: 0 });
    } finally {
      await db.restore();
    }
  });
});

describe("a PATCH whose answer is lost", () => {
  it("leaves the user's newer typing on top, with no conflicted copy", async () => {
    const { a, b, keyA, id } = await twoDevices("# Plan\nfirst step");
    a.store.editBody(keyA, "# Plan\nfirst step, sent");
    peer.control.faultRules({ rules: [{ method: "PATCH", drop: "after", count: 1 }] });
    await a.engine.syncNow({ pull: false });
    expect(a.engine.getStatus().phase).toBe("offline");
    expect(peer.control.notes().notes[0]).toMatchObject({ id, body: "# Plan\nfirst step, sent" });
    a.store.editBody(keyA, "# Plan\nfirst step, sent and typed on");

    await a.engine.syncNow();
    expect(serverBodies()).toEqual(["# Plan\nfirst step, sent and typed on"]);
    expect(a.store.all()).toMatchObject([{ body: "# Plan\nfirst step, sent and typed on", pending: {} }]);
    expect(a.notices).toEqual([]);
    await b.engine.syncNow();
    expect(bodies(b)).toEqual(["# Plan\nfirst step, sent and typed on"]);
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0, error: null });
  });

  it("keeps the other device's change when the answer to a merged text is lost", async () => {
    const { a, b, keyA, id } = await twoDevices("one\ntwo\nthree");
    peer.control.act({ op: "edit", note: id, body: "one\ntwo\nTHREE" });
    a.store.editBody(keyA, "ONE\ntwo\nthree");
    // The first PATCH meets the conflict; the one with the merged text lands, its answer is lost.
    peer.control.faultRules({ rules: [{ method: "PATCH", count: 1, delayMs: 1 }, { method: "PATCH", drop: "after", count: 1 }] });
    await a.engine.syncNow({ pull: false });
    expect(a.engine.getStatus().phase).toBe("offline");
    expect(serverBodies()).toEqual(["ONE\ntwo\nTHREE"]);
    a.store.editBody(keyA, "zero\nONE\ntwo\nthree");

    await a.engine.syncNow();
    expect(serverBodies()).toEqual(["zero\nONE\ntwo\nTHREE"]);
    expect(a.store.all()).toMatchObject([{ body: "zero\nONE\ntwo\nTHREE", pending: {} }]);
    expect(a.notices).toEqual([{ kind: "merged", key: keyA }]);
    await b.engine.syncNow();
    expect(bodies(b)).toEqual(["zero\nONE\ntwo\nTHREE"]);
  });
});

describe("a delete forever", () => {
  it.each([
    { name: "from the notes", trashFirst: false },
    { name: "from the Trash", trashFirst: true },
  ])("of a note another device changed meanwhile keeps it in the server's Trash ($name)", async ({ trashFirst }) => {
    const { a, b, keyA, keyB, id } = await twoDevices("# Shared list\nmilk");
    if (trashFirst) {
      a.store.trash(keyA);
      await a.engine.syncNow();
      await b.engine.syncNow();
    }
    b.store.editBody(keyB, "# Shared list\nmilk\neggs");
    await b.engine.syncNow();
    a.store.deleteForever(keyA);
    await a.engine.syncNow({ pull: false });

    expect(peer.control.notes().notes).toMatchObject([{ id, body: "# Shared list\nmilk\neggs", trashed: true }]);
    expect(a.notices).toEqual([{ kind: "keptInTrash", key: keyA }]);
    expect(a.store.all()).toMatchObject([{ key: keyA, body: "# Shared list\nmilk\neggs", trashed: true, pending: {} }]);
    expect(pushRequests(a.requests())).not.toContain("DELETE /notes/{id}");
    await a.engine.syncNow();
    await b.engine.syncNow();
    expect(b.store.all()).toMatchObject([{ body: "# Shared list\nmilk\neggs", trashed: true, pending: {} }]);
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
  });

  it.each([
    { name: "nobody else changed", ownLostPatch: false },
    { name: "changed only by this device's own PATCH whose answer was lost", ownLostPatch: true },
  ])("of a note $name goes through", async ({ ownLostPatch }) => {
    const { a, b, keyA } = await twoDevices("# Old");
    if (ownLostPatch) {
      a.store.editBody(keyA, "# Old, edited");
      peer.control.faultRules({ rules: [{ method: "PATCH", drop: "after", count: 1 }] });
      await a.engine.syncNow({ pull: false });
      expect(serverBodies()).toEqual(["# Old, edited"]);
    }
    a.store.deleteForever(keyA);
    await a.engine.syncNow();
    await b.engine.syncNow();
    expect(peer.control.notes().notes).toEqual([]);
    expect(a.store.all()).toEqual([]);
    expect(b.store.all()).toEqual([]);
    expect(a.notices).toEqual([]);
  });
});

describe("a database that cannot write", () => {
  it("says so, still sends what the user wrote, and syncs the record once it writes again", async () => {
    const db = throwingIndexedDb();
    holdRetries();
    try {
      const a = await syncDevice(peer, { repository: db.open() });
      db.fail();
      const note = a.store.create("# Written later");
      await expect(a.store.flush()).rejects.toMatchObject({ name: "SaveError", message: saveError });
      await a.engine.syncNow();
      // The server is the safest copy while the device cannot keep one.
      expect(serverBodies()).toEqual(["# Written later"]);
      expect(a.engine.getStatus()).toMatchObject({ phase: "error", error: saveError, pending: 0 });
      expect(a.store.get(note.key)?.body).toBe("# Written later");

      db.heal();
      await a.store.flush();
      await a.engine.syncNow();
      expect(a.engine.getStatus()).toMatchObject({ phase: "idle", error: null, pending: 0 });
      expect(posts(a)).toHaveLength(1);
      a.engine.dispose();

      const again = await syncDevice(peer, { repository: db.open() });
      expect(again.store.all()).toMatchObject([{ key: note.key, body: "# Written later", pending: {} }]);
    } finally {
      await db.restore();
    }
  });

  it("after a push the database could not record, a reload shows the pushed text and makes no copy", async () => {
    const db = throwingIndexedDb();
    const storage = new MemoryStorage();
    holdRetries();
    try {
      peer.control.act({ op: "create", body: "# Plan\nline one" });
      const a = await syncDevice(peer, { repository: db.open(), storage });
      await a.engine.syncNow();
      const key = a.store.all()[0].key;
      a.store.editBody(key, "# Plan\nline one\nline two");
      await a.store.flush();
      db.fail();
      const typed = "# Plan\nline one\nline two\nline three";
      a.store.editBody(key, typed);
      await a.engine.syncNow();
      expect(serverBodies()).toEqual([typed]);
      await expect(a.store.flush()).rejects.toThrow(saveError);
      // The page dies without its exit step; the database still holds the older edit, unsent.
      a.engine.dispose();
      db.heal();
      const again = await syncDevice(peer, { repository: db.open(), storage });
      await again.engine.syncNow();
      expect(bodies(again)).toEqual([typed]);
      expect(serverBodies()).toEqual([typed]);
      expect(again.notices).toEqual([]);
      expect(again.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
    } finally {
      await db.restore();
    }
  });

  it("shows its failure in the status at once and clears it once a retry lands", async () => {
    const db = throwingIndexedDb();
    holdRetries();
    try {
      peer.control.act({ op: "create", body: "# Quiet" });
      const a = await syncDevice(peer, { repository: db.open() });
      await a.engine.syncNow();
      db.fail();
      a.store.setPinned(a.store.all()[0].key, true);
      await expect(a.store.flush()).rejects.toThrow(saveError);
      expect(a.engine.getStatus()).toMatchObject({ phase: "error", error: saveError });
      db.heal();
      await a.store.flush();
      await a.engine.syncNow();
      expect(a.engine.getStatus()).toMatchObject({ phase: "idle", error: null, pending: 0 });
      expect(peer.control.notes().notes[0]).toMatchObject({ pinned: true });
    } finally {
      await db.restore();
    }
  });
});

describe("listings", () => {
  const ada = defaultUsers[0].id!;
  const summaryOf = (id: string) => peer.control.state.summaryFor(peer.control.state.note(id)!, ada);

  it.each([
    { name: "a bad item with an id counts as present", badId: true, removed: ["gone on the server"] },
    { name: "a bad item without an id keeps every note", badId: false, removed: [] },
  ])("one bad item does not stop the pull: $name", async ({ badId, removed }) => {
    const gone = peer.control.act({ op: "create", body: "gone on the server" }).id as string;
    const broken = peer.control.act({ op: "create", body: "broken summary" }).id as string;
    const fine = peer.control.act({ op: "create", body: "fine" }).id as string;
    const a = await syncDevice(peer);
    await a.engine.syncNow();
    peer.control.act({ op: "delete", note: gone });
    peer.control.act({ op: "edit", note: fine, body: "fine, edited" });
    peer.control.act({ op: "edit", note: broken, body: "broken summary, edited" });
    const bad = { ...summaryOf(broken), revision: 0, ...(badId ? {} : { id: 7 }) };
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/notes$", count: 1, body: { items: [summaryOf(fine), bad], nextCursor: null } }] });
    peer.control.clearLog();
    await a.engine.syncNow();

    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", error: null });
    const kept = ["broken summary", "fine, edited", "gone on the server"].filter((b) => !removed.includes(b));
    expect(bodies(a)).toEqual(kept);
    const fetched = a.requests().filter((r) => /^GET \/notes\/\{id\}$/.test(r));
    expect(fetched).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith("sync: a listed note does not match the contract", badId ? broken : null, expect.stringContaining("revision"));
  });

  it("a repeating cursor ends the pull as a contract error with nothing removed", async () => {
    const gone = peer.control.act({ op: "create", body: "gone on the server" }).id as string;
    const a = await syncDevice(peer);
    await a.engine.syncNow();
    peer.control.act({ op: "delete", note: gone });
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/notes$", body: { items: [], nextCursor: "again" } }] });
    peer.control.clearLog();
    await a.engine.syncNow();
    expect(a.engine.getStatus()).toMatchObject({ phase: "error", error: expect.stringContaining("nextCursor repeats") });
    expect(a.requests()).toEqual(["GET /notes?view=notes&limit=100", "GET /notes?view=notes&limit=100&cursor=again"]);
    expect(bodies(a)).toEqual(["gone on the server"]);
    peer.control.faultRules({ rules: [] });
    await a.engine.syncNow();
    expect(bodies(a)).toEqual([]);
  });
});

describe("per-note refusals", () => {
  it("a note too long to sync carries a problem, counted in the status, until it is shortened", async () => {
    const a = await syncDevice(peer);
    const big = a.store.create("x".repeat(1_000_001));
    const small = a.store.create("small");
    await a.engine.syncNow();
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", error: null, pending: 1, problems: 1 });
    expect(a.engine.problemOf(big.key)).toEqual({ kind: "tooLong", text: "This note is too long to sync." });
    expect(a.engine.problemOf(small.key)).toBeUndefined();
    a.store.editBody(big.key, "x".repeat(1_000_000));
    await a.engine.syncNow();
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0, problems: 0 });
    expect(a.engine.problemOf(big.key)).toBeUndefined();
    expect(peer.control.notes().notes).toHaveLength(2);
  });

  it("an answer that breaks the contract settles that note and the push goes on", async () => {
    const { a, keyA, id } = await twoDevices("first");
    const second = peer.control.act({ op: "create", body: "second" }).id as string;
    await a.engine.syncNow();
    const keySecond = a.store.byServerId(second)!.key;
    a.store.editBody(keyA, "first, edited");
    a.store.editBody(keySecond, "second, edited");
    peer.control.faultRules({ rules: [{ method: "PATCH", path: `^/notes/${id}$`, count: 1, body: { id, broken: true } }] });
    await a.engine.syncNow({ pull: false });
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", problems: 1, pending: 1 });
    expect(a.engine.problemOf(keyA)?.kind).toBe("badAnswer");
    expect(peer.control.notes().notes.find((n) => n.id === second)?.body).toBe("second, edited");
    await a.engine.syncNow();
    expect(serverBodies()).toEqual(["first, edited", "second, edited"]);
    expect(a.engine.getStatus()).toMatchObject({ phase: "idle", problems: 0, pending: 0 });
    expect(a.notices).toEqual([]);
  });
});

describe("signed out", () => {
  it("stays signed out when the network goes and comes back, and sends nothing", async () => {
    const a = await syncDevice(peer, { pullIntervalMs: 1_000_000 });
    a.store.create("unsent");
    peer.control.revoke({ token: "ada-token" });
    a.engine.start();
    await a.settled();
    expect(a.engine.getStatus()).toMatchObject({ phase: "signedOut", pending: 1 });
    const sent = peer.control.requests().requests.length;
    a.events.dispatchEvent(new Event("offline"));
    a.events.dispatchEvent(new Event("online"));
    await a.settled();
    expect(a.engine.getStatus().phase).toBe("signedOut");
    expect(peer.control.requests().requests.length).toBe(sent);
    a.engine.dispose();
  });
});
