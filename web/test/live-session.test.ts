// The live session in Node against the peer, with the real store, client, sync engine and
// transport: when a note goes live, what reaches the store and the server, and what survives
// denials, drops and hand-overs.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { denialMemoryMs, overlapNotice } from "../src/collab/live-session.ts";
import { LiveTransport } from "../src/collab/live-transport.ts";
import { bareClient, NodeWebSocket, until, type BareClient } from "./collab-client.ts";
import { liveDevice, type LiveDevice } from "./live-device.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";

let peer: Peer;
const cleanups: (() => void)[] = [];
beforeAll(async () => {
  peer = await startTestPeer({ collabStoreDebounceMs: 100 });
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});
afterEach(() => {
  for (const stop of cleanups.splice(0)) stop();
});

async function device(options: Parameters<typeof liveDevice>[1] = {}) {
  const d = await liveDevice(peer, options);
  cleanups.push(d.close);
  return d;
}
function other(token: string, note: string): BareClient {
  const c = bareClient(peer, token, note);
  cleanups.push(() => c.close());
  return c;
}

/** A device in step with one server note of `body`, focused on it and live. */
async function liveOn(body: string, options: Parameters<typeof liveDevice>[1] = {}) {
  const id = (peer.control.act({ op: "create", body }) as { id: string }).id;
  const d = await device(options);
  await d.engine.syncNow();
  const key = d.store.byServerId(id)!.key;
  d.live.focus(key);
  await until(() => d.live.getState().mode === "live", "the note to go live");
  return { ...d, id, key };
}
const sharedText = (d: LiveDevice) => d.live.binding()!.ytext.toString();
const serverBody = (id: string) => peer.state.note(id)!.body;

describe("transport", () => {
  it("carries two notes over one socket", async () => {
    const a = (peer.control.act({ op: "create", body: "first" }) as { id: string }).id;
    const b = (peer.control.act({ op: "create", body: "second" }) as { id: string }).id;
    const transport = new LiveTransport({ apiBaseUrl: peer.url, getToken: async () => "ada-token", WebSocket: NodeWebSocket });
    cleanups.push(() => transport.dispose());
    const one = transport.connect(a);
    const two = transport.connect(b);
    cleanups.push(() => (one.destroy(), two.destroy()));
    await until(() => one.synced && two.synced, "both documents to sync");
    expect([one.doc.getText("markdown").toString(), two.doc.getText("markdown").toString()]).toEqual(["first", "second"]);
    expect(peer.control.collab.socketCount).toBe(1);
    one.destroy();
    one.destroy();
  });

  it("sends the empty token when the token getter fails, and calls a strange reason unauthenticated", async () => {
    const id = (peer.control.act({ op: "create", body: "x" }) as { id: string }).id;
    const transport = new LiveTransport({ apiBaseUrl: peer.url, getToken: () => Promise.reject(new Error("no keyring")), WebSocket: NodeWebSocket });
    cleanups.push(() => transport.dispose());
    const connection = transport.connect(id);
    const events: unknown[] = [];
    connection.on((e) => events.push(e));
    await until(() => events.some((e) => (e as { type: string }).type === "denied"), "the denial");
    expect(events).toContainEqual({ type: "denied", reason: "unauthenticated" });
    connection.destroy();
  });
});

describe("going live", () => {
  it.each([
    { name: "a note without a server id", setup: (d: LiveDevice) => d.store.create("local").key },
    {
      name: "a trashed note",
      setup: async (d: LiveDevice) => {
        const id = (peer.control.act({ op: "create", body: "x" }) as { id: string }).id;
        peer.control.act({ op: "trash", note: id });
        await d.engine.syncNow();
        return d.store.byServerId(id)!.key;
      },
    },
    {
      name: "a note while offline",
      setup: async (d: LiveDevice) => {
        const id = (peer.control.act({ op: "create", body: "x" }) as { id: string }).id;
        await d.engine.syncNow();
        d.engine.start();
        await d.settled();
        d.events.dispatchEvent(new Event("offline"));
        return d.store.byServerId(id)!.key;
      },
    },
  ])("never connects $name", async ({ setup }) => {
    const d = await device();
    const key = await setup(d);
    d.live.focus(key);
    expect(d.connects).toEqual([]);
    expect(d.live.getState()).toMatchObject({ key, mode: "off" });
  });

  it("a pending body stays connecting, goes live right after its acknowledgement, and the shared text is the pushed one", async () => {
    const id = (peer.control.act({ op: "create", body: "server" }) as { id: string }).id;
    const d = await device();
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    d.store.editBody(key, "server, edited offline");
    // Hold the push back until the socket has synced.
    peer.control.faultRules({ rules: [{ method: "PATCH", delayMs: 400, count: 1 }] });
    d.live.focus(key);
    await until(() => d.live.getState().mode === "connecting" && d.connects.length === 1, "connecting");
    const push = d.engine.syncNow({ pull: false });
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 1, "the document to load");
    expect(d.live.getState().mode).toBe("connecting");
    await push;
    await until(() => d.live.getState().mode === "live", "live after the acknowledgement");
    // The pushed text reaches the live document on the socket, which may be just after the answer.
    await until(() => sharedText(d) === "server, edited offline", "the pushed text in the shared text");
    await until(() => d.store.get(key)!.body === "server, edited offline", "the mirror");
    expect(d.store.get(key)!.pending).toEqual({});
    expect(d.store.isLive(key)).toBe(true);
  });

  it("goes live only once the shared text holds a body the server took by REST after the socket synced", async () => {
    const id = (peer.control.act({ op: "create", body: "the word here" }) as { id: string }).id;
    const d = await device();
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    d.live.setTyping(true);
    d.live.focus(key);
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 1, "the document to load");
    await new Promise((r) => setImmediate(r));
    const connection = (d.live as unknown as { connection: { synced: boolean } }).connection;
    await until(() => connection.synced, "the first sync");
    // The server's change of the live document reaches the socket well after its REST answer.
    peer.control.collabFaults({ delayMs: 600 });
    d.store.editBody(key, "the **word** here");
    await d.engine.syncNow({ pull: false });
    expect(serverBody(id)).toBe("the **word** here");
    d.live.setTyping(false);
    let sharedAtLive: string | null = null;
    const stop = d.live.subscribe(() => {
      if (sharedAtLive === null && d.live.getState().mode === "live") sharedAtLive = sharedText(d);
    });
    cleanups.push(stop);
    if (d.live.getState().mode === "live") sharedAtLive = sharedText(d);
    await until(() => d.live.getState().mode === "live", "live");
    peer.control.collabFaults({ delayMs: 0 });
    expect(sharedAtLive).toBe("the **word** here");
    expect(d.store.get(key)!.body).toBe("the **word** here");
  });

  it("typing holds it back; setTyping(false) takes it live", async () => {
    const id = (peer.control.act({ op: "create", body: "typed" }) as { id: string }).id;
    const d = await device();
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    d.live.setTyping(true);
    d.live.focus(key);
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 1, "the document to load");
    await new Promise((r) => setImmediate(r));
    const connection = (d.live as unknown as { connection: { synced: boolean } }).connection;
    await until(() => connection.synced, "the first sync");
    expect(d.live.getState().mode).toBe("connecting");
    d.live.setTyping(false);
    expect(d.live.getState().mode).toBe("live");
  });

  it("is read-only for a viewer", async () => {
    const id = (peer.control.act({ op: "create", body: "look only" }) as { id: string }).id;
    peer.control.act({ op: "share", note: id, with: "bo", role: "viewer" });
    const d = await device({ token: "bo-token" });
    await d.engine.syncNow();
    d.live.focus(d.store.byServerId(id)!.key);
    await until(() => d.live.getState().mode === "live", "live");
    expect(d.live.getState().readOnly).toBe(true);
  });

  it("a commenter's live note never holds unsent text of its own, and leaving it sends nothing", async () => {
    const id = (peer.control.act({ op: "create", body: "read me" }) as { id: string }).id;
    peer.control.act({ op: "share", note: id, with: "bo", role: "commenter" });
    const d = await device({ token: "bo-token" });
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    const unsent: string[] = [];
    cleanups.push(d.store.subscribe(() => { if (d.store.get(key)?.pending.body === true) unsent.push(d.store.get(key)!.body); }));
    peer.control.clearLog();
    d.live.focus(key);
    await until(() => d.live.getState().mode === "live", "live");
    expect(d.live.getState().readOnly).toBe(true);
    // The owner writes live; a stray write into the reader's own document is refused by the
    // server and is no edit of this user's either.
    const c = other("ada-token", id);
    await until(() => c.provider.isSynced, "the owner's client");
    c.text.insert(7, " twice");
    await until(() => d.store.get(key)!.body === "read me twice", "the owner's text mirrored");
    d.live.binding()!.ytext.insert(0, "stray ");
    d.live.mirrorNow();
    expect(d.store.get(key)!.body).toBe("read me twice");
    // Cut off, then left while the owner changed the note by REST: nothing goes out, no copy.
    peer.control.collabFaults({ drop: true, refuseMs: 60_000 });
    await until(() => !d.live.getState().connected, "the drop");
    d.live.mirrorNow();
    peer.control.act({ op: "edit", note: id, body: "read me thrice" });
    d.live.focus(null);
    await d.engine.syncNow();
    peer.control.collabFaults({ refuseMs: 0 });
    const writes = peer.control.requests().requests.filter((r) => r.method !== "GET");
    expect([unsent, writes, d.store.get(key)!.body, d.store.all().length, d.notices, d.engine.getStatus().problems]).toEqual([[], [], "read me thrice", 1, [], 0]);
  });
});

describe("denials", () => {
  it.each([
    { name: "not-found", token: "bo-token", reason: "not-found", share: true },
    { name: "unauthenticated", token: "ada-token", reason: "unauthenticated", cut: () => peer.control.revoke({ token: "ada-token" }) },
    { name: "session-expired", token: "ada-token", reason: "session-expired", cut: () => peer.control.expire({ token: "ada-token" }) },
    { name: "rate-limited", token: "ada-token", reason: "rate-limited", cut: () => peer.control.collabSettings({ maxAuthPerMinute: 0 }) },
  ])("$name: shown, remembered for 60 s, tried again on retry", async ({ token, reason, share, cut }) => {
    let clock = 1_000_000;
    const id = (peer.control.act({ op: "create", body: "x" }) as { id: string }).id;
    if (share) peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
    const d = await device({ token, now: () => clock });
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    if (share) peer.control.act({ op: "unshare", note: id, with: "bo" });
    cut?.();
    d.live.focus(key);
    await until(() => d.live.getState().denial !== null, "the denial");
    expect(d.live.getState()).toMatchObject({ mode: "off", denial: reason });
    d.live.focus(null);
    d.live.focus(key);
    expect(d.connects).toHaveLength(1);
    expect(d.live.getState().denial).toBe(reason);
    clock += denialMemoryMs;
    d.live.focus(null);
    d.live.focus(key);
    expect(d.connects).toHaveLength(2);
    await until(() => d.live.getState().denial !== null, "the second denial");
    d.live.retry();
    expect(d.connects).toHaveLength(3);
  });

  it("a denial while live (the note was unshared) keeps the text as a new note", async () => {
    const id = (peer.control.act({ op: "create", body: "shared text" }) as { id: string }).id;
    peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
    const bo = await device({ token: "bo-token" });
    await bo.engine.syncNow();
    const key = bo.store.byServerId(id)!.key;
    bo.live.focus(key);
    await until(() => bo.live.getState().mode === "live", "live");
    // Unsent text: the server never confirms it before the share is gone.
    peer.control.collabFaults({ delayMs: 60_000 });
    bo.live.binding()!.ytext.insert(11, " plus mine");
    await fetch(`${peer.url}/__peer/act`, { method: "POST", body: JSON.stringify({ op: "unshare", note: id, with: "bo" }) });
    peer.control.collabFaults({ delayMs: 0 });
    await until(() => bo.live.getState().denial === "not-found", "the denial");
    await until(() => bo.store.all().some((n) => n.body.includes("shared text plus mine") && n.serverId !== id), "the kept copy");
  });
});

describe("the longest body", () => {
  it("a live text past the limit is not kept by the server, and the note is too long to sync until it is shortened", async () => {
    const d = await liveOn("# Big\n");
    const ytext = d.live.binding()!.ytext;
    // 500,000 emoji are 1,000,000 UTF-16 units: with the title, one past the limit counts them as the server does.
    const filler = "😀".repeat(500_000);
    ytext.insert(ytext.length, filler);
    await until(() => d.engine.problemOf(d.key)?.kind === "tooLong", "the note to be too long");
    expect(d.engine.problemOf(d.key)).toEqual({ kind: "tooLong", text: "This note is too long to sync." });
    expect(d.store.get(d.key)!.pending.body).toBe(true);
    await new Promise((r) => setTimeout(r, 300));
    expect(peer.control.notes().notes.find((n) => n.id === d.id)!.body).toBe("# Big\n");
    const res = await fetch(`${peer.url}/api/v1/notes/${d.id}`, { headers: { authorization: "Bearer ada-token" } });
    expect(((await res.json()) as { body: string }).body).toBe("# Big\n");

    ytext.delete(0, "# Big\n".length);
    await until(() => d.engine.problemOf(d.key) === undefined, "the problem to go");
    await until(() => serverBody(d.id) === filler, "the shortened text on the server");
    await until(() => d.store.get(d.key)!.pending.body !== true, "the text confirmed");
  });
});

describe("mirroring and hand-over", () => {
  it.each([
    { name: "local equals the shared text", base: "abc", local: "abc!", remote: "abc!", shared: "abc!", copy: false },
    { name: "nobody else changed it", base: "abc", local: "abc!", remote: "abc", shared: "abc!", copy: false },
    { name: "a clean merge", base: "one\ntwo\nthree", local: "one!\ntwo\nthree", remote: "one\ntwo\nthree?", shared: "one!\ntwo\nthree?", copy: false },
    { name: "a clash keeps the shared text and a copy", base: "one", local: "one mine", remote: "one theirs", shared: "one theirs", copy: true },
  ])("adopt: $name", async ({ base, local, remote, shared, copy }) => {
    const d = await liveOn(base);
    const ytext = d.live.binding()!.ytext;
    if (remote !== base) {
      const c = other("ada-token", d.id);
      await until(() => c.provider.isSynced, "the other client");
      const { applyTextDiff } = await import("../src/collab/text-diff.ts");
      applyTextDiff(c.text, remote);
      await until(() => ytext.toString() === remote, "the remote change");
    }
    d.live.adopt(d.key, base, local);
    expect(ytext.toString()).toBe(shared);
    const copies = d.store.all().filter((n) => n.serverId === null);
    expect(copies.map((n) => n.body.includes(local))).toEqual(copy ? [true] : []);
    expect(d.notices).toEqual(copy ? [overlapNotice] : []);
  });

  it("focus elsewhere with unconfirmed edits: mirrored, released and sent by REST once", async () => {
    const d = await liveOn("draft");
    peer.control.collabFaults({ delayMs: 60_000 });
    d.live.binding()!.ytext.insert(5, " more");
    peer.control.clearLog();
    d.live.focus(null);
    expect(d.store.get(d.key)).toMatchObject({ body: "draft more", pending: { body: true } });
    expect(d.store.isLive(d.key)).toBe(false);
    await until(() => d.store.get(d.key)!.pending.body !== true, "the REST push");
    peer.control.collabFaults({ delayMs: 0 });
    expect(serverBody(d.id)).toBe("draft more");
    const pushes = peer.control.requests().requests.filter((r) => r.method === "PATCH" && (r.body as { body?: string })?.body === "draft more");
    expect(pushes).toHaveLength(1);
  });

  it("drop and reconnect: peers emptied, text pending while disconnected, cleared after", async () => {
    const d = await liveOn("steady");
    const c = other("bo-token", d.id).provider;
    peer.control.act({ op: "share", note: d.id, with: "bo", role: "editor" });
    c.setAwarenessField("user", { name: "Bo Marsh", id: "bo-id", kind: "human", color: "#112233" });
    await until(() => d.live.getState().peers.length === 1, "Bo as a peer");
    peer.control.collabFaults({ drop: true, refuseMs: 1_500 });
    await until(() => !d.live.getState().connected, "the drop");
    expect(d.live.getState()).toMatchObject({ mode: "live", peers: [] });
    d.live.binding()!.ytext.insert(6, " offline");
    await until(() => d.store.get(d.key)!.body === "steady offline", "the mirror");
    expect(d.store.get(d.key)!.pending.body).toBe(true);
    await until(() => d.live.getState().connected, "the reconnect", 20_000);
    await until(() => d.store.get(d.key)!.pending.body !== true, "the confirmation");
    expect(serverBody(d.id)).toBe("steady offline");
  });

  it("leaving while disconnected: the text goes by REST only, and the socket never sends the old updates after it", async () => {
    const d = await liveOn("calm");
    peer.control.collabFaults({ drop: true, refuseMs: 60_000 });
    await until(() => !d.live.getState().connected, "the drop");
    d.live.binding()!.ytext.insert(4, " offline");
    d.live.focus(null);
    // The engine here is never started, so a run asked for during another one does not follow it.
    await until(async () => (await d.engine.syncNow(), serverBody(d.id) === "calm offline"), "the REST push");
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0, "the document to unload");
    peer.control.collabFaults({ refuseMs: 0 });
    d.live.focus(d.key);
    await until(() => d.live.getState().mode === "live" && d.live.getState().connected, "live again", 20_000);
    await until(() => d.store.get(d.key)!.pending.body !== true && d.store.get(d.key)!.body === serverBody(d.id), "the store in step");
    expect([sharedText(d), serverBody(d.id), peer.control.collab.liveText(d.id)?.toString()]).toEqual(["calm offline", "calm offline", "calm offline"]);
  });

  it("leaving a note still at its first revision with unconfirmed text merges it in, and the server takes it", async () => {
    const d = await liveOn("calm");
    const c = other("ada-token", d.id);
    await until(() => c.provider.isSynced, "the other client");
    c.text.insert(4, " there");
    await until(() => d.store.get(d.key)!.body === "calm there" && d.store.get(d.key)!.pending.body !== true, "the other's text confirmed here");
    expect(d.store.get(d.key)!.revision).toBe(1);
    // Held confirmations, not a drop: a drop would have the engine pull a later revision first.
    peer.control.collabFaults({ delayMs: 60_000 });
    d.live.binding()!.ytext.insert(10, " offline");
    d.live.focus(null);
    await until(async () => (await d.engine.syncNow(), d.store.get(d.key)!.pending.body !== true), "the REST push");
    expect([serverBody(d.id), d.engine.getStatus().problems]).toEqual(["calm there offline", 0]);
  });

  it("away and straight back on the same socket: the new session is the server's, and its edits are confirmed", async () => {
    const d = await liveOn("quick");
    for (const word of [" one", " two"]) {
      d.live.focus(null);
      d.live.focus(d.key);
      await until(() => d.live.getState().mode === "live", "live again");
      const ytext = d.live.binding()!.ytext;
      ytext.insert(ytext.length, word);
      await until(() => d.store.get(d.key)!.pending.body !== true, "the edit confirmed");
    }
    expect([sharedText(d), peer.control.collab.liveText(d.id)?.toString()]).toEqual(["quick one two", "quick one two"]);
  });

  it("another note focused while the first has unconfirmed edits: the first goes by REST, the second live on its own text", async () => {
    const d = await liveOn("first");
    const second = (peer.control.act({ op: "create", body: "second" }) as { id: string }).id;
    await d.engine.syncNow();
    const secondKey = d.store.byServerId(second)!.key;
    peer.control.collabFaults({ delayMs: 60_000 });
    d.live.binding()!.ytext.insert(5, " more");
    d.live.focus(secondKey);
    peer.control.collabFaults({ delayMs: 0 });
    await until(() => d.live.getState().mode === "live", "the second note live");
    expect(d.connects).toEqual([d.id, second]);
    expect(sharedText(d)).toBe("second");
    await until(async () => (await d.engine.syncNow(), d.store.get(d.key)!.pending.body !== true), "the first note sent");
    expect([serverBody(d.id), serverBody(second), d.store.get(secondKey)!.body]).toEqual(["first more", "second", "second"]);
  });

  it("a steady stream of remote edits reaches the store while it lasts, not only once it stops", async () => {
    // How soon the store follows is a benchmark figure (bench:live); here only the order matters:
    // edits 100 ms apart never leave a quiet gap, so a store that waited for quiet would hold
    // none of them until the stream ended.
    const d = await liveOn("");
    const c = other("ada-token", d.id);
    await until(() => c.provider.isSynced, "the other client");
    const arrived = new Set<string>();
    const ytext = d.live.binding()!.ytext;
    ytext.observe(() => arrived.add(ytext.toString()));
    const storedDuringStream: string[] = [];
    let streaming = true;
    cleanups.push(d.store.subscribe(() => { if (streaming) storedDuringStream.push(d.store.get(d.key)!.body); }));
    for (let i = 0; i < 20; i++) {
      c.text.insert(c.text.length, `w${i} `);
      await new Promise((r) => setTimeout(r, 100));
    }
    streaming = false;
    await until(() => d.store.get(d.key)!.body === c.text.toString(), "the last edit");
    const partial = storedDuringStream.filter((body) => body !== "" && body !== c.text.toString());
    expect(partial.length).toBeGreaterThanOrEqual(2);
    // Every body the store took mid-stream is one this window's shared text really held.
    expect(partial.every((body) => arrived.has(body))).toBe(true);
  });

});
