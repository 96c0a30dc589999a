// The peer's collaboration socket: the REST rules for sockets, the live document as the note's
// text, kept Yjs state across reloads and restarts, and agents.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as Y from "yjs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bareClient, until, type BareClient } from "./collab-client.ts";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";

let peer: Peer;
const open: BareClient[] = [];
const connect = (token: string, note: string, doc?: Y.Doc) => {
  const client = bareClient(peer, token, note, doc);
  open.push(client);
  return client;
};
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
  for (const client of open.splice(0)) client.close();
});

const serverNote = (id: string) => peer.control.notes().notes.find((n) => n.id === id)!;
const settled = (c: BareClient) => until(() => c.denials.length > 0 || (c.provider.isSynced && c.scopes.length > 0), "authentication");

describe("collaboration socket rules", () => {
  type Setup = (note: string) => Promise<string> | string;
  const addKey = async (scopes: ("notes:read" | "notes:write")[]) =>
    (await clientFor(peer).createApiKey({ name: "k", scopes, expiresInDays: 30 })).key;
  const cases: { name: string; token: Setup; outcome: string }[] = [
    { name: "the owner", token: () => "ada-token", outcome: "read-write" },
    { name: "an empty token", token: () => "", outcome: "unauthenticated" },
    { name: "an unknown token", token: () => "nobody", outcome: "unauthenticated" },
    { name: "a revoked token", token: () => (peer.control.revoke({ token: "ada-token" }), "ada-token"), outcome: "unauthenticated" },
    { name: "an expired token", token: () => (peer.control.expire({ token: "ada-token" }), "ada-token"), outcome: "session-expired" },
    { name: "a note the user may not see", token: () => "bo-token", outcome: "not-found" },
    { name: "a viewer", token: (n) => (peer.control.act({ op: "share", note: n, with: "bo", role: "viewer" }), "bo-token"), outcome: "readonly" },
    { name: "a commenter", token: (n) => (peer.control.act({ op: "share", note: n, with: "bo", role: "commenter" }), "bo-token"), outcome: "readonly" },
    { name: "an editor", token: (n) => (peer.control.act({ op: "share", note: n, with: "bo", role: "editor" }), "bo-token"), outcome: "read-write" },
    { name: "a key without notes:read", token: () => addKey(["notes:write"]), outcome: "insufficient-scope" },
    { name: "a key without notes:write", token: () => addKey(["notes:read"]), outcome: "readonly" },
  ];
  it.each(cases)("$name → $outcome", async ({ token, outcome }) => {
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    const client = connect(await token(id), id);
    await settled(client);
    expect(client.denials.length ? client.denials : client.scopes).toEqual([outcome]);
  });

  it("refuses a document that is no note", async () => {
    const client = connect("ada-token", crypto.randomUUID());
    await settled(client);
    expect(client.denials).toEqual(["not-found"]);
  });

  it("refuses authentications over the per-minute limit", async () => {
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    peer.control.collabSettings({ maxAuthPerMinute: 2 });
    for (const expected of ["read-write", "read-write"]) {
      const client = connect("ada-token", id);
      await settled(client);
      expect(client.scopes).toEqual([expected]);
    }
    const third = connect("ada-token", id);
    await settled(third);
    expect(third.denials).toEqual(["rate-limited"]);
  });

  it.each([
    { name: "its token is revoked", op: "revoke", body: () => ({ token: "bo-token" }), reason: "unauthenticated" },
    { name: "its token expires", op: "expire", body: () => ({ token: "bo-token" }), reason: "session-expired" },
    { name: "its user loses the note", op: "act", body: (id: string) => ({ op: "unshare", note: id, with: "bo" }), reason: "not-found" },
  ])("closes a live socket when $name, and the provider is then refused", async ({ op, body, reason }) => {
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
    const client = connect("bo-token", id);
    await settled(client);
    // Over HTTP, as a test in another process would: the control API rechecks the sockets.
    await fetch(`${peer.url}/__peer/${op}`, { method: "POST", body: JSON.stringify(body(id)) });
    await until(() => client.denials.length > 0, "the denial after reconnecting");
    expect(client.denials).toEqual([reason]);
  });

  it("takes no write of a live socket once its user only views the note, and tells it so", async () => {
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
    const client = connect("bo-token", id);
    await settled(client);
    const live = () => peer.control.collab.hocuspocus.documents.get(id)!;
    client.text.insert(4, " by Bo");
    await until(() => live().getText("markdown").toString() === "text by Bo", "the editor's write");

    await fetch(`${peer.url}/__peer/act`, { method: "POST", body: JSON.stringify({ op: "share", note: id, with: "bo", role: "viewer" }) });
    // Sent before the socket hears of the change; the presence after it on the same socket
    // reaches the server after it.
    client.text.insert(client.text.length, " again");
    client.provider.setAwarenessField("user", { name: "Bo" });
    await until(() => [...live().awareness.getStates().values()].some((s) => s.user?.name === "Bo"), "Bo's presence");
    await until(() => client.scopes.length === 2, "the new scope");
    expect(client.scopes).toEqual(["read-write", "readonly"]);
    expect(client.denials).toEqual([]);
    expect(live().getText("markdown").toString()).toBe("text by Bo");
    expect(live().getConnectionsCount()).toBe(1);
  });
});

describe("live documents", () => {
  it("a REST read writes the live text back; a PATCH on the older revision is refused; an accepted one arrives live", async () => {
    const ada = clientFor(peer);
    const note = await ada.createNote({ body: "hello" });
    const client = connect("ada-token", note.id);
    await settled(client);
    expect(client.text.toString()).toBe("hello");
    client.text.insert(5, " world");
    await until(() => !client.provider.hasUnsyncedChanges, "the server's confirmation");
    const read = await ada.getNote(note.id);
    expect(read).toMatchObject({ body: "hello world", revision: note.revision + 1 });
    await expect(ada.updateNote(note.id, { body: "stale", baseRevision: note.revision })).rejects.toMatchObject({ status: 409 });
    await ada.updateNote(note.id, { body: "hello big world", baseRevision: read.revision });
    await until(() => client.text.toString() === "hello big world", "the REST change in the live text");
    peer.control.act({ op: "edit", note: note.id, body: "hello big world!" });
    await until(() => client.text.toString() === "hello big world!", "the act edit in the live text");
  });

  const words = "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9";
  it.each([
    { name: "the word after the one deleted gets a new word", offline: "w6 ", rest: words.replace("w6 w7", "w6 new w7"), expected: words.replace("w6 w7", "new w7") },
    { name: "the word before the one deleted gets a new word", offline: " w7", rest: words.replace("w6 w7", "w6 new w7"), expected: words.replace("w6 w7", "w6 new") },
    { name: "both delete the same word, with the space after and before it", offline: "w5 ", rest: words.replace(" w5", ""), expected: words.replace(" w5", "") },
    { name: "the word deleted is the one changed", offline: "w7 ", rest: words.replace("w7", "w7x"), expected: words.replace("w7", "w7x") },
    { name: "a neighbour is deleted", offline: " w3", rest: words.replace(" w4", ""), expected: words.replace(" w3 w4", "") },
  ])("a word deleted offline and a REST change beside it never join words: $name", async ({ offline, rest, expected }) => {
    const ada = clientFor(peer);
    const note = await ada.createNote({ body: words });
    const online = connect("ada-token", note.id);
    const away = connect("ada-token", note.id);
    await Promise.all([settled(online), settled(away)]);
    away.socket.disconnect();
    await until(() => away.socket.status === "disconnected", "the offline client");
    away.text.delete(away.text.toString().indexOf(offline), offline.length);
    await ada.updateNote(note.id, { body: rest, baseRevision: note.revision });
    await until(() => online.text.toString() === rest, "the REST change in the live text");
    void away.socket.connect();
    await until(() => away.text.toString() === online.text.toString() && !away.provider.hasUnsyncedChanges, "the clients to converge");
    const merged = online.text.toString();
    // Only the separators may differ: two spaces may meet where both sides changed.
    expect(merged.split(/\s+/).filter(Boolean).join(" ")).toBe(expected);
    await until(() => serverNote(note.id).body === merged, "the merged text on the server");
  });

  it("writes live changes back after the store debounce, without a REST request", async () => {
    const { id } = peer.control.act({ op: "create", body: "a" }) as { id: string };
    const client = connect("ada-token", id);
    await settled(client);
    client.text.insert(1, "b");
    await until(() => peer.state.note(id)!.body === "ab", "the write-back");
  });

  it("a reconnecting client's old document and the reloaded one never double the text", async () => {
    const { id } = peer.control.act({ op: "create", body: "one two" }) as { id: string };
    const first = connect("ada-token", id);
    await settled(first);
    first.text.insert(7, " three");
    await until(() => !first.provider.hasUnsyncedChanges, "the confirmation");
    const kept = Y.encodeStateAsUpdate(first.doc);
    first.close();
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0, "the document to unload");
    peer.control.act({ op: "edit", note: id, body: "one two three four" });
    const oldDoc = new Y.Doc();
    Y.applyUpdate(oldDoc, kept);
    const again = connect("ada-token", id, oldDoc);
    await settled(again);
    expect(again.text.toString()).toBe("one two three four");
    expect(serverNote(id).body).toBe("one two three four");
  });

  it("a peer restarted on its data file continues the same history", async () => {
    const dir = mkdtempSync(join(tmpdir(), "orvu-collab-"));
    const dataFile = join(dir, "peer.json");
    try {
      let own = await startTestPeer({ dataFile, collabStoreDebounceMs: 100 });
      const swap = peer;
      peer = own;
      const { id } = own.control.act({ op: "create", body: "kept" }) as { id: string };
      const client = connect("ada-token", id);
      await settled(client);
      client.text.insert(4, " text");
      await until(() => !client.provider.hasUnsyncedChanges, "the confirmation");
      const state = Y.encodeStateAsUpdate(client.doc);
      client.close();
      await own.close();
      own = await startTestPeer({ dataFile, collabStoreDebounceMs: 100 });
      peer = own;
      const doc = new Y.Doc();
      Y.applyUpdate(doc, state);
      const back = connect("ada-token", id, doc);
      await settled(back);
      expect(back.text.toString()).toBe("kept text");
      back.close();
      await own.close();
      peer = swap;
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("agents", () => {
  it("records one checkpoint and one activity per burst, counting its changes", async () => {
    const { id } = peer.control.act({ op: "create", body: "# Plan\n" }) as { id: string };
    peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
    const watcher = connect("ada-token", id);
    await settled(watcher);
    const seen: unknown[] = [];
    watcher.provider.awareness!.on("change", () => seen.push(...[...watcher.provider.awareness!.getStates().values()].map((s) => s.user)));
    const { text } = await peer.control.agent({ as: "bo", note: id, edits: [{ insert: "- a\n" }, { insert: "- b\n" }] });
    expect(text).toBe("# Plan\n- a\n- b\n");
    await until(() => watcher.text.toString() === text, "the agent's text");
    expect(seen).toContainEqual(expect.objectContaining({ name: "Bo’s agent", kind: "agent" }));
    const ada = clientFor(peer);
    const versions = await ada.listVersions(id, undefined, 5);
    const checkpoint = versions.items.find((v) => v.kind === "agent_checkpoint")!;
    expect((await ada.getVersion(id, checkpoint.id)).body).toBe("# Plan\n");
    const activity = (await ada.listActivity(id, 10)).items.filter((a) => a.kind === "agent_edited");
    expect(activity).toHaveLength(1);
    expect(activity[0]).toMatchObject({ actor: { name: "Bo Marsh" }, data: { edits: 2 } });
  });
});
