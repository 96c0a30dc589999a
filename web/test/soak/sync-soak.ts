// A seeded fault-injection soak of two devices syncing through the local notes peer. Every edit
// writes a unique word; after the faults stop and both devices have synced, each word must be
// in some note (its own, or a conflicted copy), unless a user deleted the note holding it
// forever. Shared by the CI test and the 1,000-seed script.
import { createApiClient } from "../../src/api/client.ts";
import { MemoryNoteRepository } from "../../src/store/repository.ts";
import { NoteStore } from "../../src/store/note-store.ts";
import { SyncEngine } from "../../src/sync/sync-engine.ts";
import type { Peer } from "../../../testing/peer/server.ts";
import type { FaultRule } from "../../../testing/peer/server.ts";
import { seededRandom } from "../../../testing/peer/random.ts";

export interface SoakResult {
  seed: number;
  words: number;
  /** Words that left with a note deleted forever, on a device or on the server. */
  deleted: number;
  lost: string[];
  /** Bodies on the server that a device does not hold after the final sync. */
  divergent: number;
}

async function device(peer: Peer, name: string) {
  const store = new NoteStore(new MemoryNoteRepository());
  await store.load();
  const api = createApiClient({ baseUrl: peer.url, getToken: async () => "ada-token", deviceId: name, timeoutMs: 500 });
  const engine = new SyncEngine(api, store, { events: new EventTarget() });
  return { name, store, engine };
}

function faultsFor(random: () => number): FaultRule[] {
  const kinds: (() => FaultRule)[] = [
    () => ({ drop: "before", probability: 0.15 }),
    () => ({ drop: "after", probability: 0.15 }),
    () => ({ status: 500, probability: 0.2 }),
    () => ({ status: 503, path: "^/notes/[0-9a-f-]+$", probability: 0.3 }),
    () => ({ delayMs: Math.floor(random() * 40), probability: 0.5 }),
    () => ({ malformed: true, status: 502, probability: 0.1 }),
    // Storms of conflicts: on pushes of the text, and on any request.
    () => ({ status: 409, method: "PATCH", probability: 0.6 }),
    () => ({ status: 409, probability: 0.25 }),
  ];
  return Array.from({ length: 1 + Math.floor(random() * 3) }, () => kinds[Math.floor(random() * kinds.length)]());
}

/** Runs one seed against a reset peer. */
export async function runSoak(peer: Peer, seed: number, steps = 40): Promise<SoakResult> {
  peer.control.reset();
  const random = seededRandom(seed);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
  const words: string[] = [];
  const word = () => {
    const w = `w${seed}x${words.length}`;
    words.push(w);
    return w;
  };
  const insertWord = (body: string) => {
    const lines = body.split("\n");
    const at = Math.floor(random() * (lines.length + 1));
    if (random() < 0.5 && at < lines.length) lines[at] = `${lines[at]} ${word()}`;
    else lines.splice(at, 0, word());
    return lines.join("\n");
  };

  const deleted = new Set<string>();
  const wordsOf = (body: string) => body.match(/\bw\d+x\d+\b/g) ?? [];

  for (let i = 0; i < 3; i++) peer.control.act({ op: "create", body: `note ${i}\n${word()}` });
  const devices = [await device(peer, "soak-a"), await device(peer, "soak-b")];
  for (const d of devices) await d.engine.syncNow();

  const running: Promise<void>[] = [];
  for (let step = 0; step < steps; step++) {
    const d = pick(devices);
    // What the user can still see and change: a note waiting for deletion is in no list.
    const notes = d.store.all().filter((n) => (n.role === "owner" || n.role === "editor") && !n.pending.delete);
    const roll = random();
    if (roll < 0.45 && notes.length > 0) {
      const note = pick(notes);
      d.store.editBody(note.key, insertWord(note.body));
    } else if (roll < 0.55) {
      d.store.create(`new ${word()}`);
    } else if (roll < 0.62 && notes.length > 0) {
      const note = pick(notes);
      d.store.setPinned(note.key, !note.pinned);
    } else if (roll < 0.67 && notes.length > 0) {
      const note = pick(notes);
      if (note.trashed) d.store.restore(note.key);
      else d.store.trash(note.key);
    } else if (roll < 0.7 && notes.length > 0) {
      // Deleted forever: what this device holds of the note goes with it.
      const note = pick(notes);
      for (const w of wordsOf(note.body)) deleted.add(w);
      d.store.deleteForever(note.key);
    } else if (roll < 0.77) {
      // Another device of the same account edits on the server (a source of 409s), or now and
      // then deletes a note there, perhaps while this device still has edits of it to send.
      const server = peer.control.notes().notes;
      if (server.length > 0) {
        const note = pick(server);
        if (random() < 0.15) peer.control.act({ op: "delete", note: note.id });
        else peer.control.act({ op: "edit", note: note.id, body: insertWord(note.body) });
      }
    } else if (roll < 0.87) {
      peer.control.faultRules({ rules: random() < 0.3 ? [] : faultsFor(random) });
    } else {
      // Runs overlap with further edits: typing while a request is on its way.
      running.push(d.engine.syncNow({ pull: random() < 0.6 }));
      if (random() < 0.5) await running[running.length - 1];
    }
  }
  await Promise.all(running);

  peer.control.faultRules({ rules: [] });
  for (let round = 0; round < 6; round++) {
    for (const d of devices) await d.engine.syncNow();
    if (devices.every((d) => d.store.pendingCount() === 0) && round >= 1) break;
  }
  const { notes: serverNotes, deleted: deletedOnServer } = peer.control.notes();
  for (const note of deletedOnServer) for (const w of wordsOf(note.body)) deleted.add(w);
  const server = serverNotes.map((n) => n.body);
  const kept = new Set(wordsOf(server.join("\n")));
  const lost = words.filter((w) => !kept.has(w) && !deleted.has(w));
  let divergent = 0;
  for (const d of devices) {
    const held = new Set(d.store.all().map((n) => n.body));
    divergent += server.filter((b) => !held.has(b)).length;
    d.engine.dispose();
  }
  return { seed, words: words.length, deleted: words.filter((w) => deleted.has(w) && !kept.has(w)).length, lost, divergent };
}
