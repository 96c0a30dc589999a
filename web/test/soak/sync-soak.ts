// A seeded fault-injection soak of two devices syncing through the local notes peer. Every edit
// writes a unique word; after the faults stop and both devices have synced, each word must be
// in some note (its own, or a conflicted copy), unless a user deleted the note holding it
// forever, and no note may be on the server twice. Besides the server's faults (answers lost
// after the change was made, or cut off halfway, and refusals of one note among them), a
// device's database now and then refuses writes as a full disk does (while the sync engine goes
// on sending from memory), and a device reloads: its page goes away after the store's exit step.
// Shared by the CI test and the 1,000-seed script.
import { createApiClient } from "../../src/api/client.ts";
import type { LocalNote } from "../../src/store/local-note.ts";
import { MemoryNoteRepository, type NoteRepository } from "../../src/store/repository.ts";
import { NoteStore } from "../../src/store/note-store.ts";
import { MemoryStorage } from "../../src/store/test-fixtures.ts";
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
  /** Server notes a device created and then did not know as its own: a create made twice. */
  duplicated: number;
  /** Database writes refused as over the quota. */
  quotaErrors: number;
  reloads: number;
}

/**
 * One page's connection to a device's database, which outlives the page. While `quota` is above
 * 0 a write fails with that probability; once the page has gone, its writes go nowhere.
 */
class PageDatabase implements NoteRepository {
  readonly name = "orvu-cache-v1:soak";
  quota = 0;
  gone = false;
  constructor(
    private readonly disk: MemoryNoteRepository,
    private readonly random: () => number,
    private readonly counts: { quotaErrors: number },
  ) {}
  loadAll() {
    return this.disk.loadAll();
  }
  async put(note: LocalNote) {
    if (this.gone) return;
    if (this.quota > 0 && this.random() < this.quota) {
      this.counts.quotaErrors++;
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    await this.disk.put(note);
  }
  async delete(key: string) {
    if (this.gone) return;
    if (this.quota > 0 && this.random() < this.quota / 3) {
      this.counts.quotaErrors++;
      throw new DOMException("The transaction was aborted.", "UnknownError");
    }
    await this.disk.delete(key);
  }
  getMeta(key: string) {
    return this.disk.getMeta(key);
  }
  async setMeta(key: string, value: unknown) {
    if (!this.gone) await this.disk.setMeta(key, value);
  }
  async clear() {
    if (!this.gone) await this.disk.clear();
  }
}

interface Device {
  name: string;
  store: NoteStore;
  engine: SyncEngine;
  database: PageDatabase;
}

async function openPage(peer: Peer, name: string, disk: MemoryNoteRepository, storage: MemoryStorage, random: () => number, counts: { quotaErrors: number }): Promise<Device> {
  const database = new PageDatabase(disk, random, counts);
  const store = new NoteStore(database, undefined, { storage });
  await store.load();
  // No fault makes a request hang (delays stay under 40 ms), so the timeout only has to be
  // long enough for a busy machine: a shorter one fails answered requests as offline.
  const api = createApiClient({ baseUrl: peer.url, getToken: async () => "ada-token", deviceId: name, timeoutMs: 10_000 });
  const engine = new SyncEngine(api, store, { events: new EventTarget() });
  return { name, store, engine, database };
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
    // The change is made and its answer lost: a create that must not be made twice, a text
    // that is already the server's when the next push meets its conflict.
    () => ({ method: "POST", path: "^/notes$", drop: "after", probability: 0.5 }),
    () => ({ method: "PATCH", drop: "after", probability: 0.4 }),
    // An answer cut off halfway, after the change was made: lost as well, but later.
    () => ({ cut: "drop", probability: 0.2 }),
    () => ({ method: "POST", cut: "drop", probability: 0.4 }),
    // Refusals of one note (invalid, too large, not allowed) that hold only that note back.
    () => ({ status: 422, method: "PATCH", probability: 0.4 }),
    () => ({ status: 413, method: "POST", path: "^/notes$", probability: 0.4 }),
    () => ({ status: 400, probability: 0.15 }),
    () => ({ status: 403, method: "POST", path: "^/notes/[0-9a-f-]+/(trash|restore)$", probability: 0.5 }),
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
  const counts = { quotaErrors: 0 };
  let reloads = 0;
  const quotaRandom = seededRandom(seed ^ 0x5eed);
  const disks = ["soak-a", "soak-b"].map((name) => ({ name, disk: new MemoryNoteRepository(), storage: new MemoryStorage() }));
  const devices: Device[] = [];
  for (const { name, disk, storage } of disks) devices.push(await openPage(peer, name, disk, storage, quotaRandom, counts));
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
    } else if (roll < 0.84) {
      peer.control.faultRules({ rules: random() < 0.3 ? [] : faultsFor(random) });
    } else if (roll < 0.86) {
      // The disk fills up (and is freed again): writes fail now and then.
      d.database.quota = d.database.quota > 0 ? 0 : 0.3 + random() * 0.6;
    } else if (roll < 0.88) {
      // The page reloads: the exit step, then nothing more from the old page reaches the
      // database or the store; a request it had sent may still land on the server.
      const at = devices.indexOf(d);
      d.engine.dispose();
      d.store.exitStep();
      d.database.gone = true;
      const { name, disk, storage } = disks[at];
      const next = await openPage(peer, name, disk, storage, quotaRandom, counts);
      next.database.quota = d.database.quota;
      devices[at] = next;
      reloads++;
    } else {
      // Runs overlap with further edits: typing while a request is on its way.
      running.push(d.engine.syncNow({ pull: random() < 0.6 }));
      if (random() < 0.5) await running[running.length - 1];
    }
  }
  await Promise.all(running);

  peer.control.faultRules({ rules: [] });
  for (const d of devices) {
    d.database.quota = 0;
    await d.store.flush();
  }
  for (let round = 0; round < 6; round++) {
    for (const d of devices) await d.engine.syncNow();
    if (devices.every((d) => d.store.pendingCount() === 0) && round >= 1) break;
  }
  const { notes: serverNotes, deleted: deletedOnServer } = peer.control.notes();
  for (const note of deletedOnServer) for (const w of wordsOf(note.body)) deleted.add(w);
  const server = serverNotes.map((n) => n.body);
  const kept = new Set(wordsOf(server.join("\n")));
  const lost = words.filter((w) => !kept.has(w) && !deleted.has(w));
  // A note this device created that it holds as one first seen from the server (under the
  // server's id as its key) is a second copy of a create it sent twice.
  let duplicated = 0;
  for (const note of serverNotes) {
    const creator = devices.find((d) => d.name === note.createdOn);
    if (creator?.store.get(note.id)?.serverId === note.id) duplicated++;
  }
  let divergent = 0;
  for (const d of devices) {
    const held = new Set(d.store.all().map((n) => n.body));
    divergent += server.filter((b) => !held.has(b)).length;
    d.engine.dispose();
  }
  return {
    seed,
    words: words.length,
    deleted: words.filter((w) => deleted.has(w) && !kept.has(w)).length,
    lost,
    divergent,
    duplicated,
    quotaErrors: counts.quotaErrors,
    reloads,
  };
}
