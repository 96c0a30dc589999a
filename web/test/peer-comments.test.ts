// The peer's comment and history rules the panels rely on: orphaned threads, live anchors quoted from
// the shared text, published versions, and the control operations that stage comments and time.
import { toBase64 } from "lib0/buffer";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { bareClient, until } from "./collab-client.ts";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";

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

const encode = (text: Y.Text, index: number, assoc: number) =>
  toBase64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(text, index, assoc)));

describe("peer comments", () => {
  it("quotes a live anchor from the shared text, and reports a thread orphaned once its words are gone", async () => {
    const ada = clientFor(peer);
    const note = await ada.createNote({ body: "the mast is tall" });
    const live = bareClient(peer, "ada-token", note.id);
    try {
      await until(() => live.provider.isSynced && live.text.toString() === "the mast is tall", "the live text");
      // Unconfirmed words typed just before commenting are already in the server's shared text.
      live.text.insert(0, "Yes, ");
      await until(() => !live.provider.hasUnsyncedChanges, "the confirmation");
      const anchor = { start: encode(live.text, 9, 0), end: encode(live.text, 13, -1) };
      const thread = await ada.createThread(note.id, { body: "Which mast?", mentions: [], anchor });
      expect(thread).toMatchObject({ quotedText: "mast", range: { from: 9, to: 13 }, anchor, orphaned: false });

      live.text.delete(9, 4);
      await until(() => !live.provider.hasUnsyncedChanges, "the deletion's confirmation");
      const [listed] = (await ada.listThreads(note.id)).items;
      expect(listed).toMatchObject({ id: thread.id, orphaned: true });
    } finally {
      live.close();
    }
    // A note that is not live: an offset range, orphaned by a REST edit.
    const plain = await ada.createNote({ body: "boom and sail" });
    const offsets = await ada.createThread(plain.id, { body: "ok", mentions: [], anchor: { from: 9, to: 13 } });
    expect(offsets).toMatchObject({ quotedText: "sail", orphaned: false });
    await ada.updateNote(plain.id, { body: "boom and jib", baseRevision: plain.revision });
    expect((await ada.listThreads(plain.id)).items[0]).toMatchObject({ orphaned: true });
  });

  it("stages comments, agents, removed authors and time through the control operations", async () => {
    const ada = clientFor(peer);
    const note = await ada.createNote({ body: "one two two" });
    peer.control.act({ op: "share", note: note.id, with: "bo", role: "commenter" });
    expect(peer.control.clock({ at: "2025-06-01T10:00:00Z" })).toEqual({ now: "2025-06-01T10:00:00.000Z" });
    const { thread } = peer.control.comment({ note: note.id, as: "bo", body: "why two?", quote: "two" });
    peer.control.comment({ note: note.id, as: "ada", body: "checked", thread, byAgent: true });
    peer.control.comment({ note: note.id, as: "ada", body: "on the whole note" });
    expect(() => peer.control.comment({ note: note.id, body: "x", quote: "three" })).toThrow(/not in the note/);
    peer.control.removeUser({ user: "bo" });

    const [first, whole] = (await ada.listThreads(note.id)).items;
    expect(first).toMatchObject({ quotedText: "two", range: { from: 4, to: 7 }, createdBy: null, createdAt: "2025-06-01T10:00:00.000Z" });
    expect(first.comments.map((c) => [c.author?.name ?? null, c.byAgent, c.body])).toEqual([
      [null, false, "why two?"],
      ["Ada Lovelace", true, "checked"],
    ]);
    expect(whole).toMatchObject({ quotedText: "", range: null, orphaned: false });
    await expect(clientFor(peer, "bo-token").listThreads(note.id)).rejects.toMatchObject({ status: 401 });

    // Publishing records a version at the peer's clock; releasing the clock lets time run again.
    await ada.publish(note.id, {});
    const [published] = (await ada.listVersions(note.id)).items;
    expect(published).toMatchObject({ kind: "published", createdAt: "2025-06-01T10:00:00.000Z", createdBy: { name: "Ada Lovelace" } });
    peer.control.clock({ at: null });
    expect(Date.parse(peer.state.now())).toBeGreaterThan(Date.parse("2026-01-01T00:00:00Z"));
  });
});
