import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { pushRequests, syncDevice } from "./sync-device.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import type { LocalNote } from "../src/store/local-note.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer();
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});

const pullRequests = [
  "GET /notes?view=notes&limit=100",
  "GET /notes?view=archive&limit=100",
  "GET /notes?view=trash&limit=100",
  "GET /notes/shared?limit=100",
];

/** Waits until the peer has received `count` requests of `method` (they may still be running). */
const arrived = (method: string, count: number) =>
  vi.waitFor(() => expect(peer.control.requests().requests.filter((r) => r.method === method)).toHaveLength(count), {
    timeout: 5_000,
    interval: 2,
  });

/** A device in step with one server note of `body`. */
async function withServerNote(body: string, options: Parameters<typeof syncDevice>[1] = {}) {
  const id = peer.control.act({ op: "create", body }).id as string;
  const d = await syncDevice(peer, options);
  await d.engine.syncNow();
  peer.control.clearLog();
  return { ...d, id, key: d.store.byServerId(id)!.key };
}

describe("push", () => {
  it("creates a note made offline, then archives it in the same push", async () => {
    const d = await syncDevice(peer);
    const note = d.store.create("# Trip", { pinned: true });
    d.store.setArchived(note.key, true);
    await d.engine.syncNow();
    expect(d.requests()).toEqual([
      'POST /notes {"body":"# Trip","pinned":true}',
      'PATCH /notes/{id} {"archived":true}',
      ...pullRequests,
    ]);
    expect(d.store.get(note.key)).toMatchObject({ pending: {}, revision: 2, archived: true });
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0, error: null, lastSyncedAt: expect.any(String) });
  });

  it("deletes forever by trashing first, and takes a 404 as done", async () => {
    const d = await withServerNote("gone soon");
    d.store.deleteForever(d.key);
    await d.engine.syncNow({ pull: false });
    expect(d.requests()).toEqual(["POST /notes/{id}/trash", "DELETE /notes/{id}"]);
    expect(peer.control.notes().notes).toEqual([]);

    const e = await withServerNote("deleted elsewhere", { device: "device-b" });
    peer.control.act({ op: "delete", note: e.id });
    e.store.deleteForever(e.key);
    await e.engine.syncNow();
    expect(e.store.all()).toEqual([]);
    expect(e.engine.getStatus().phase).toBe("idle");
  });

  it("never sends the body of a live note, but does send its flags", async () => {
    const d = await withServerNote("live");
    d.store.setLive(d.key, true);
    d.store.liveBody(d.key, "typed live", true);
    await d.engine.syncNow({ pull: false });
    expect(d.requests()).toEqual([]);
    d.store.setPinned(d.key, true);
    await d.engine.syncNow({ pull: false });
    expect(d.requests()).toEqual(['PATCH /notes/{id} {"pinned":true}']);
    expect(d.store.get(d.key)?.pending).toEqual({ body: true });
  });

  it("merges a conflict cleanly and says so", async () => {
    const d = await withServerNote("title\nmiddle\nend");
    peer.control.act({ op: "edit", note: d.id, body: "title\nmiddle\nEND (other device)" });
    d.store.editBody(d.key, "TITLE\nmiddle\nend");
    await d.engine.syncNow({ pull: false });
    expect(d.requests()).toEqual([
      'PATCH /notes/{id} {"body":"TITLE\\nmiddle\\nend","baseRevision":1}',
      "GET /notes/{id}",
      'PATCH /notes/{id} {"body":"TITLE\\nmiddle\\nEND (other device)","baseRevision":2}',
    ]);
    expect(d.store.get(d.key)).toMatchObject({ body: "TITLE\nmiddle\nEND (other device)", revision: 3, pending: {} });
    expect(d.notices).toEqual([{ kind: "merged", key: d.key }]);
  });

  it("keeps the server's text and saves ours as a conflicted copy when the merge fails", async () => {
    const d = await withServerNote("# Plan\nstep");
    peer.control.act({ op: "edit", note: d.id, body: "# Plan\ntheir step" });
    d.store.editBody(d.key, "# Plan\nour step");
    await d.engine.syncNow({ pull: false });
    const [notice] = d.notices;
    expect(notice).toMatchObject({ kind: "conflictCopy", key: d.key });
    expect(d.store.get(d.key)).toMatchObject({ body: "# Plan\ntheir step", pending: {} });
    expect(d.store.get((notice as { copyKey: string }).copyKey)).toMatchObject({ body: "# Plan (conflicted copy)\nour step", pending: {} });
    expect(peer.control.notes().notes.map((n) => n.body).sort()).toEqual(["# Plan (conflicted copy)\nour step", "# Plan\ntheir step"].sort());
  });

  it("keeps keystrokes typed during a slow PATCH pending and sends them next", async () => {
    const d = await withServerNote("a");
    d.store.editBody(d.key, "ab");
    peer.control.faultRules({ rules: [{ method: "PATCH", delayMs: 400, count: 1 }] });
    const run = d.engine.syncNow({ pull: false });
    await arrived("PATCH", 1);
    d.store.editBody(d.key, "abc");
    await run;
    expect(d.store.get(d.key)).toMatchObject({ body: "abc", baseBody: "ab", revision: 2, pending: { body: true } });
    await d.engine.syncNow({ pull: false });
    expect(peer.control.notes().notes[0]).toMatchObject({ body: "abc", revision: 3 });
  });

  it("merges keystrokes typed while a merged text is on its way", async () => {
    const d = await withServerNote("one\ntwo\nthree");
    peer.control.act({ op: "edit", note: d.id, body: "one\ntwo\nTHREE" });
    d.store.editBody(d.key, "ONE\ntwo\nthree");
    // The first PATCH meets the conflict; the second carries the merged text, slowly.
    peer.control.faultRules({ rules: [{ method: "PATCH", delayMs: 400, count: 2 }] });
    const run = d.engine.syncNow({ pull: false });
    await arrived("PATCH", 2);
    d.store.editBody(d.key, "zero\nONE\ntwo\nthree");
    await run;
    expect(d.store.get(d.key)).toMatchObject({ body: "zero\nONE\ntwo\nTHREE", pending: { body: true } });
    expect(d.notices).toEqual([{ kind: "merged", key: d.key }]);
    await d.engine.syncNow({ pull: false });
    expect(peer.control.notes().notes[0].body).toBe("zero\nONE\ntwo\nTHREE");
  });
});

describe("refusals of one note do not hold up the others", () => {
  it.each([
    { name: "404", status: undefined },
    { name: "410", status: 410 },
  ])("keeps the text of a note deleted elsewhere ($name) as a new note and carries on", async ({ status }) => {
    const d = await withServerNote("first");
    const other = d.store.create("second");
    peer.control.act({ op: "delete", note: d.id });
    if (status) peer.control.faultRules({ rules: [{ path: `^/notes/${d.id}$`, status }] });
    d.store.editBody(d.key, "first, edited");
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
    expect(peer.control.notes().notes.map((n) => n.body).sort()).toEqual(["first, edited", "second"]);
    expect(d.store.get(other.key)?.pending).toEqual({});
  });

  it.each([
    { name: "400 on the text", status: 400, change: "body" },
    { name: "400 on a pin", status: 400, change: "pin" },
    { name: "422 on a trash", status: 422, change: "trash" },
  ])("keeps a note refused with $name pending, syncs the others and sends it once accepted", async ({ status, change }) => {
    const d = await withServerNote("first");
    if (change === "body") d.store.editBody(d.key, "first, edited");
    if (change === "pin") d.store.setPinned(d.key, true);
    if (change === "trash") d.store.trash(d.key);
    const other = d.store.create("second");
    peer.control.faultRules({ rules: [{ method: "POST", path: `^/notes/${d.id}/`, status }, { method: "PATCH", path: `^/notes/${d.id}$`, status }] });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 1, lastSyncedAt: expect.any(String) });
    expect(d.store.get(other.key)).toMatchObject({ pending: {}, serverId: expect.any(String) });
    const local = d.store.get(d.key)!;
    expect(Object.keys(local.pending)).toHaveLength(1);
    peer.control.faultRules({ rules: [] });
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
    expect(peer.control.notes().notes.find((n) => n.id === d.id)).toMatchObject({
      body: local.body,
      pinned: local.pinned,
      trashed: local.trashed,
    });
  });

  it("keeps the unsent text of a live note whose server copy was deleted", async () => {
    const d = await withServerNote("live");
    d.store.setLive(d.key, true);
    d.store.liveBody(d.key, "typed live, not yet sent", true);
    d.store.setPinned(d.key, true);
    peer.control.act({ op: "delete", note: d.id });
    await d.engine.syncNow();
    expect(d.store.get(d.key)).toMatchObject({ body: "typed live, not yet sent", pending: {} });
    expect(peer.control.notes().notes).toMatchObject([{ body: "typed live, not yet sent", pinned: true }]);
  });

  it("keeps a note kept after an unshare apart from the same note shared again", async () => {
    const noteId = peer.control.act({ op: "create", as: "bo", body: "shared" }).id as string;
    peer.control.act({ op: "share", as: "bo", note: noteId, with: "ada", role: "editor" });
    const d = await syncDevice(peer);
    await d.engine.syncNow();
    const key = d.store.byServerId(noteId)!.key;
    d.store.editBody(key, "shared, my edit");
    peer.control.act({ op: "unshare", as: "bo", note: noteId, with: "ada" });
    // The kept note's create is refused once, slowly; meanwhile Bo shares the note again.
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 400, delayMs: 200, count: 1 }] });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const run = d.engine.syncNow();
    await arrived("POST", 1);
    peer.control.act({ op: "share", as: "bo", note: noteId, with: "ada", role: "editor" });
    await run;
    await d.engine.syncNow();
    expect(d.store.get(key)).toMatchObject({ body: "shared, my edit", pending: {}, ownerIsYou: true });
    expect(d.store.byServerId(noteId)).toMatchObject({ body: "shared", sharedWithMe: true });
    expect(peer.control.notes().notes.map((n) => n.body).sort()).toEqual(["shared", "shared, my edit"]);
  });

  it("saves the text of a note whose role was lowered as a copy", async () => {
    const noteId = peer.control.act({ op: "create", as: "bo", body: "shared" }).id as string;
    peer.control.act({ op: "share", as: "bo", note: noteId, with: "ada", role: "editor" });
    const d = await syncDevice(peer);
    await d.engine.syncNow();
    const key = d.store.byServerId(noteId)!.key;
    peer.control.act({ op: "share", as: "bo", note: noteId, with: "ada", role: "viewer" });
    d.store.editBody(key, "shared, my edit");
    const later = d.store.create("later note");
    await d.engine.syncNow();
    expect(d.store.get(key)).toMatchObject({ body: "shared", role: "viewer", pending: {} });
    expect(d.notices).toEqual([{ kind: "conflictCopy", key, copyKey: expect.any(String) }]);
    const bodies = peer.control.notes().notes.map((n) => n.body).sort();
    expect(bodies).toEqual(["later note", "shared", "shared, my edit (conflicted copy)"]);
    expect(d.store.get(later.key)?.serverId).not.toBeNull();
  });

  it("gives up deleting a note shared with us that only its owner may delete, and carries on", async () => {
    const noteId = peer.control.act({ op: "create", as: "bo", body: "bo's" }).id as string;
    peer.control.act({ op: "share", as: "bo", note: noteId, with: "ada", role: "editor" });
    const d = await syncDevice(peer);
    await d.engine.syncNow();
    d.store.deleteForever(d.store.byServerId(noteId)!.key);
    const mine = d.store.create("mine");
    await d.engine.syncNow();
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 0 });
    expect(d.store.get(mine.key)?.serverId).not.toBeNull();
    expect(peer.control.notes().notes.map((n) => n.body).sort()).toEqual(["bo's", "mine"]);
    expect(d.requests().filter((r) => r.startsWith("POST /notes/{id}/trash"))).toHaveLength(1);
  });

  it("keeps a body over the size limit pending on the device and syncs the rest", async () => {
    const d = await syncDevice(peer);
    const big = d.store.create("x".repeat(1_000_001));
    const small = d.store.create("small");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", pending: 1, problems: 1, stuck: 1 });
    expect(d.engine.problemOf(big.key)?.text).toBe("This note is too long to sync.");
    expect(d.store.get(big.key)).toMatchObject({ pending: { body: true }, serverId: null });
    expect(d.store.get(small.key)?.pending).toEqual({});
  });

  it("deletes on the server, trash first, a note deleted forever while its create was in flight", async () => {
    const d = await syncDevice(peer);
    const note = d.store.create("ephemeral");
    peer.control.faultRules({ rules: [{ method: "POST", delayMs: 400, count: 1 }] });
    const run = d.engine.syncNow({ pull: false });
    await arrived("POST", 1);
    d.store.deleteForever(note.key);
    await run;
    await d.engine.syncNow();
    expect(peer.control.notes().notes).toEqual([]);
    expect(d.store.all()).toEqual([]);
    expect(pushRequests(d.requests())).toEqual(['POST /notes {"body":"ephemeral","pinned":false}', "POST /notes/{id}/trash", "DELETE /notes/{id}"]);
  });

  it("never deletes on the server a note whose create was in flight when the session ended", async () => {
    const d = await syncDevice(peer);
    d.store.create("kept on the server");
    peer.control.faultRules({ rules: [{ method: "POST", delayMs: 400, count: 1 }] });
    const run = d.engine.syncNow({ pull: false });
    await arrived("POST", 1);
    // Signing out: the engine goes, the cache is written and then emptied.
    d.engine.dispose();
    await d.store.flush();
    await d.store.reset();
    await run;
    expect(pushRequests(d.requests())).toEqual(['POST /notes {"body":"kept on the server","pinned":false}']);
    expect(peer.control.notes().notes.map((n) => n.body)).toEqual(["kept on the server"]);
  });
});

describe("runs, timers and failures", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("sends one PATCH for a burst of typing, 800 ms after the last key", async () => {
    const d = await withServerNote("");
    d.engine.start();
    await d.settled();
    peer.control.clearLog();
    for (const text of ["h", "he", "hel", "hell", "hello"]) {
      d.store.editBody(d.key, text);
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(d.requests()).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    await d.settled();
    expect(d.requests()).toEqual(['PATCH /notes/{id} {"body":"hello","baseRevision":1}']);
    d.engine.dispose();
  });

  it("retries after 2, 4, 8, 16, 32, 60, 60 s and starts over when online", async () => {
    const d = await syncDevice(peer, { pullIntervalMs: 1_000_000 });
    peer.control.faultRules({ rules: [{ status: 503 }] });
    const attemptsAt: number[] = [];
    let elapsed = 0;
    d.engine.start();
    await d.settled();
    expect(d.engine.getStatus()).toMatchObject({ phase: "error", error: "Injected fault 503" });
    const attempts = () => peer.control.requests().requests.length;
    let seen = attempts();
    while (elapsed < 250_000) {
      await vi.advanceTimersByTimeAsync(1_000);
      elapsed += 1_000;
      await d.settled();
      if (attempts() > seen) attemptsAt.push(elapsed / 1000);
      seen = attempts();
    }
    expect(attemptsAt).toEqual([2, 6, 14, 30, 62, 122, 182, 242]);
    d.events.dispatchEvent(new Event("online"));
    await d.settled();
    await vi.advanceTimersByTimeAsync(2_000);
    await d.settled();
    expect(attempts()).toBe(seen + 2);
    d.engine.dispose();
  });

  it.each([
    { name: "400 (invalid)", status: 400, retryAfterS: null },
    { name: "403 (role lowered)", status: 403, retryAfterS: null },
    { name: "404 (deleted elsewhere)", status: 404, retryAfterS: null },
    { name: "409 (on the merged text as well)", status: 409, retryAfterS: 2 },
    { name: "413 (too large)", status: 413, retryAfterS: null },
    { name: "422 (unprocessable)", status: 422, retryAfterS: null },
    { name: "408 (request timeout)", status: 408, retryAfterS: 2 },
    { name: "429 (too many requests)", status: 429, retryAfterS: 2 },
    { name: "429 with Retry-After 7", status: 429, headers: { "retry-after": "7" }, retryAfterS: 7 },
    { name: "429 with a Retry-After past the longest backoff", status: 429, headers: { "retry-after": "600" }, retryAfterS: 60 },
    { name: "500", status: 500, retryAfterS: 2 },
    { name: "503 with Retry-After 1 (the backoff is longer)", status: 503, headers: { "retry-after": "1" }, retryAfterS: 2 },
  ])("a push refused with $name: settled for that note, or the run ends and retries after the backoff", async ({ status, headers, retryAfterS }) => {
    const d = await withServerNote("first", { pullIntervalMs: 1_000_000 });
    d.store.editBody(d.key, "first, edited");
    const other = d.store.create("second");
    peer.control.faultRules({ rules: [{ method: "PATCH", path: `^/notes/${d.id}$`, status, headers }] });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    d.engine.start();
    await d.settled();
    const transient = retryAfterS !== null;
    expect(d.engine.getStatus().phase).toBe(transient ? "error" : "idle");
    expect(d.store.get(other.key)?.serverId === null).toBe(transient);
    if (transient) expect(d.store.get(d.key)?.pending).toEqual({ body: true });

    const sent = () => peer.control.requests().requests.length;
    const before = sent();
    let retriedAt: number | null = null;
    for (let s = 1; s <= 70 && retriedAt === null; s++) {
      await vi.advanceTimersByTimeAsync(1_000);
      await d.settled();
      if (sent() > before) retriedAt = s;
    }
    expect(retriedAt).toBe(retryAfterS);
    d.engine.dispose();
  });

  it("goes offline on the window's word and syncs at once when back online", async () => {
    const d = await syncDevice(peer);
    d.engine.start();
    await d.settled();
    peer.control.clearLog();
    d.events.dispatchEvent(new Event("offline"));
    expect(d.engine.getStatus().phase).toBe("offline");
    expect(d.requests()).toEqual([]);
    d.events.dispatchEvent(new Event("online"));
    await d.settled();
    expect(d.requests()).toEqual(pullRequests);
    expect(d.engine.getStatus().phase).toBe("idle");
    d.engine.dispose();
  });

  it("is offline when the server cannot be reached, even when a request hangs", async () => {
    vi.useRealTimers();
    // The timeout leaves room for ordinary answers on a loaded machine; the hang outlasts it.
    const d = await syncDevice(peer, { timeoutMs: 1_000 });
    peer.control.faultRules({ rules: [{ path: "^/notes$", delayMs: 5_000, count: 1 }] });
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "offline", error: null });
    peer.control.faultRules({ rules: [{ drop: "before", count: 1 }] });
    await d.engine.syncNow();
    expect(d.engine.getStatus().phase).toBe("offline");
    peer.control.faultRules({ rules: [{ path: "^/notes$", cut: "drop", count: 1 }] });
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "offline", error: null });
    await d.engine.syncNow();
    expect(d.engine.getStatus().phase).toBe("idle");
  });

  it("stops on 401 without retrying and sends nothing afterwards", async () => {
    const d = await syncDevice(peer);
    d.store.create("unsent");
    peer.control.revoke({ token: "ada-token" });
    d.engine.start();
    await d.settled();
    expect(d.engine.getStatus()).toMatchObject({ phase: "signedOut", pending: 1 });
    const sent = peer.control.requests().requests.length;
    await vi.advanceTimersByTimeAsync(120_000);
    await d.engine.syncNow();
    expect(peer.control.requests().requests.length).toBe(sent);
    d.engine.dispose();
  });

  it("serves three syncNow calls during a run with exactly one more full run", async () => {
    vi.useRealTimers();
    const d = await syncDevice(peer, { pullIntervalMs: 1_000_000 });
    peer.control.faultRules({ rules: [{ path: "^/notes/shared", delayMs: 100, count: 1 }] });
    d.engine.start();
    const first = d.engine.syncNow();
    const again = [d.engine.syncNow(), d.engine.syncNow({ pull: false }), d.engine.syncNow()];
    expect(again.every((p) => p === first)).toBe(true);
    await first;
    expect(d.requests().filter((r) => r === "GET /notes?view=notes&limit=100")).toHaveLength(2);
    d.engine.dispose();
  });

  it("stop lets the run going finish and drops the rerun asked for during it", async () => {
    vi.useRealTimers();
    const d = await syncDevice(peer, { pullIntervalMs: 1_000_000 });
    peer.control.faultRules({ rules: [{ path: "^/notes/shared", delayMs: 100, count: 1 }] });
    d.engine.start();
    const first = d.engine.syncNow();
    void d.engine.syncNow();
    d.engine.stop();
    await first;
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(d.requests().filter((r) => r === "GET /notes?view=notes&limit=100")).toHaveLength(1);
    expect(d.engine.getStatus().phase).toBe("idle");
    d.engine.dispose();
  });

  it("ends a call made during a run with a run begun after it, also on an engine never started", async () => {
    vi.useRealTimers();
    const d = await withServerNote("first words");
    peer.control.faultRules({ rules: [{ path: "^/notes/shared", delayMs: 100, count: 1 }] });
    const first = d.engine.syncNow();
    await arrived("GET", 4);
    peer.control.act({ op: "edit", note: d.id, body: "later words" });
    await d.engine.syncNow();
    await first;
    expect(d.store.get(d.key)).toMatchObject({ body: "later words", pending: {} });
    expect(d.requests().filter((r) => r === "GET /notes?view=notes&limit=100")).toHaveLength(2);
  });

  it("counts a run as going before it publishes, so a status listener cannot start a second one", async () => {
    vi.useRealTimers();
    const d = await syncDevice(peer);
    peer.control.faultRules({ rules: [{ method: "GET", delayMs: 30 }] });
    const fromListener: Promise<void>[] = [];
    d.engine.subscribe(() => {
      if (d.engine.getStatus().phase === "syncing" && fromListener.length === 0) fromListener.push(d.engine.syncNow());
    });
    const first = d.engine.syncNow();
    expect(fromListener).toEqual([first]);
    await first;
    expect(peer.control.requests().maxInFlight).toBe(1);
    // The listener's call is served by the one follow-up run, after the first.
    expect(d.requests()).toEqual([...pullRequests, ...pullRequests]);
  });

  it("publishes the status only when it changes", async () => {
    vi.useRealTimers();
    const d = await withServerNote("same");
    const phases: string[] = [];
    d.engine.subscribe(() => phases.push(d.engine.getStatus().phase));
    await d.engine.syncNow({ pull: false });
    await d.engine.syncNow({ pull: false });
    expect(phases).toEqual(["syncing", "idle", "syncing", "idle"]);
  });
});

describe("a run still going when the session ends", () => {
  const signOut = async (d: Awaited<ReturnType<typeof syncDevice>>) => {
    d.engine.dispose();
    await d.store.flush();
    await d.store.reset();
  };
  const clearCache = (d: Awaited<ReturnType<typeof syncDevice>>) => d.store.reset();

  /** Waits until the peer has received `count` requests whose "METHOD path" matches. */
  const arrivedMatching = (pattern: RegExp, count: number) =>
    vi.waitFor(
      () => expect(peer.control.requests().requests.filter((r) => pattern.test(`${r.method} ${r.path}`))).toHaveLength(count),
      { timeout: 5_000, interval: 2 },
    );

  it.each([
    {
      name: "sign-out during the full fetches of a pull",
      local: 0,
      rule: { method: "GET", path: "^/notes/[0-9a-f-]+$", delayMs: 300 },
      wait: [/^GET \/notes\/[0-9a-f-]+$/, 4] as const,
      end: signOut,
    },
    {
      name: "sign-out during a listing",
      local: 0,
      rule: { method: "GET", path: "^/notes$", delayMs: 300, count: 1 },
      wait: [/^GET \/notes\?view=notes/, 1] as const,
      end: signOut,
    },
    {
      name: "sign-out during a push",
      local: 2,
      rule: { method: "POST", path: "^/notes$", delayMs: 300, count: 1 },
      wait: [/^POST \/notes$/, 1] as const,
      end: signOut,
    },
    {
      name: "the cache cleared under a running engine",
      local: 0,
      rule: { method: "GET", path: "^/notes/[0-9a-f-]+$", delayMs: 300 },
      wait: [/^GET \/notes\/[0-9a-f-]+$/, 4] as const,
      end: clearCache,
    },
  ])("$name: the store stays empty and nothing more is sent", async ({ local, rule, wait, end }) => {
    peer.control.seed({ count: 6, seed: 5 });
    const d = await syncDevice(peer);
    for (let i = 0; i < local; i++) d.store.create(`local ${i}`);
    peer.control.faultRules({ rules: [rule] });
    const run = d.engine.syncNow();
    await arrivedMatching(wait[0], wait[1]);
    const sentBefore = peer.control.requests().requests.length;
    await end(d);
    await run;
    // Give anything the run might still start time to arrive.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(peer.control.requests().requests.length).toBe(sentBefore);
    expect(d.store.all()).toEqual([]);
    await d.store.flush();
    expect(await d.repository.loadAll()).toEqual([]);
    expect(d.engine.getStatus().phase).not.toBe("error");
  });
});

/** A memory database that counts its write transactions. */
class CountingRepository extends MemoryNoteRepository {
  transactions = 0;
  override async put(note: LocalNote): Promise<void> {
    this.transactions++;
    return super.put(note);
  }
  override async putMany(notes: readonly LocalNote[]): Promise<void> {
    this.transactions++;
    for (const note of notes) await super.put(note);
  }
}

describe("a first sync of many notes", () => {
  // Every store change wakes every view, each of which looks at all notes: one change (or one
  // database commit) per note makes a first sync quadratic in the account's size.
  it.each([250, 1_000])("of %i notes changes the store and commits to the database a page at a time", async (count) => {
    peer.control.seed({ count, seed: 11 });
    const repository = new CountingRepository();
    const d = await syncDevice(peer, { repository });
    const sizes: number[] = [];
    d.store.subscribe(() => sizes.push(d.store.all().length));
    await d.engine.syncNow();
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", error: null });
    await d.store.flush();
    expect(d.store.all()).toHaveLength(count);
    expect(await repository.loadAll()).toHaveLength(count);
    const pages = Math.ceil(count / 100);
    expect(sizes.length).toBeLessThanOrEqual(pages + 1);
    expect(repository.transactions).toBeLessThanOrEqual(pages + 1);
    // The notes arrive as the pull goes, not all at its end.
    expect(sizes.filter((n) => n > 0 && n < count).length).toBeGreaterThanOrEqual(pages - 1);
  });
});

describe("pull", () => {
  it("pages 250 notes and fetches them four at a time", async () => {
    peer.control.seed({ count: 250, seed: 3 });
    const d = await syncDevice(peer);
    peer.control.faultRules({ rules: [{ path: "^/notes/[0-9a-f-]+$", delayMs: 20 }] });
    await d.engine.syncNow();
    peer.control.faultRules({ rules: [] });
    const archived = peer.control.notes().notes.filter((n) => n.archived).length;
    const listings = d.requests().filter((r) => r.includes("?"));
    expect(listings.filter((r) => r.startsWith("GET /notes?view=notes"))).toHaveLength(Math.ceil((250 - archived) / 100));
    expect(listings[1]).toMatch(/^GET \/notes\?view=notes&limit=100&cursor=/);
    expect(d.store.all()).toHaveLength(250);
    expect(peer.control.requests().maxInFlight).toBe(4);

    // A second pull of unchanged notes fetches nothing and publishes nothing.
    peer.control.clearLog();
    const version = d.store.getSnapshot().version;
    await d.engine.syncNow();
    expect(d.requests().filter((r) => /^GET \/notes\/\{id\}$/.test(r))).toEqual([]);
    expect(d.store.getSnapshot().version).toBe(version);
  });

  it.each([
    { name: "wrong types", rule: { body: { id: 7, body: null } } },
    { name: "no JSON at all", rule: { malformed: true } },
  ])("one note's fetch answering $name does not stop the rest of the pull, nor its removals", async ({ rule }) => {
    const d = await syncDevice(peer);
    const broken = peer.control.act({ op: "create", body: "broken" }).id as string;
    const gone = peer.control.act({ op: "create", body: "gone" }).id as string;
    await d.engine.syncNow();
    const brokenKey = d.store.byServerId(broken)!.key;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    peer.control.act({ op: "edit", note: broken, body: "broken, edited" });
    peer.control.act({ op: "delete", note: gone });
    const fresh = [1, 2, 3].map((i) => peer.control.act({ op: "create", body: `fresh ${i}` }).id as string);
    peer.control.faultRules({ rules: [{ method: "GET", path: `^/notes/${broken}$`, ...rule }] });
    await d.engine.syncNow();
    expect(d.store.all().map((n) => n.body).sort()).toEqual(["broken", "fresh 1", "fresh 2", "fresh 3"]);
    expect(fresh.every((id) => d.store.byServerId(id))).toBe(true);
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", problems: 1, stuck: 0 });
    expect(d.engine.problemOf(brokenKey)?.kind).toBe("badAnswer");
    peer.control.faultRules({ rules: [] });
    await d.engine.syncNow();
    expect(d.store.get(brokenKey)?.body).toBe("broken, edited");
    expect(d.engine.getStatus()).toMatchObject({ phase: "idle", problems: 0 });
  });

  it("a live note that stops waiting leaves the pending count at once", async () => {
    const d = await withServerNote("open live");
    d.store.setLive(d.key, true);
    d.store.liveBody(d.key, "open live, typed", true);
    expect(d.engine.getStatus().pending).toBe(1);
    // The live session has the text on the server: no run needed to say so.
    d.store.liveBody(d.key, "open live, typed", false);
    expect(d.engine.getStatus().pending).toBe(0);
    d.engine.dispose();
  });

  it("removes nothing after a partial pull, and only what has nothing pending after a full one", async () => {
    const d = await withServerNote("will vanish");
    const liveId = peer.control.act({ op: "create", body: "open live" }).id as string;
    await d.engine.syncNow();
    const live = d.store.byServerId(liveId)!;
    d.store.setLive(live.key, true);
    d.store.liveBody(live.key, "open live, typed", true);
    peer.control.act({ op: "delete", note: d.id });
    peer.control.act({ op: "delete", note: liveId });
    peer.control.faultRules({ rules: [{ path: "^/notes/shared", status: 500, count: 1 }] });
    await d.engine.syncNow();
    expect(d.engine.getStatus().phase).toBe("error");
    expect(d.store.all().map((n) => n.body)).toEqual(["will vanish", "open live, typed"]);
    await d.engine.syncNow();
    expect(d.engine.getStatus().phase).toBe("idle");
    expect(d.store.all().map((n) => n.body)).toEqual(["open live, typed"]);
  });
});
