// The live-editing soak: two or three full clients (store, sync engine, transport, live session)
// on one note under seeded socket drops, frame delays, short refusals, focus away and back with
// local edits between, REST edits from another device and document unloads. Each writer inserts
// unique words and deletes only its own, on a line of its own (lines apart, as people writing
// different parts of a note): edits that meet only in the line merge are then ordinary edits, and
// a clash means the same writer's line changed on two roads. Once the faults stop, every shared
// text, every store body and the server body must be equal and hold each surviving word exactly
// once. A clash keeps the note's text and saves the writer's in a conflicted copy: words and
// deletions kept only there are counted apart.
import { createApiClient } from "../../src/api/client.ts";
import { LiveSessionController } from "../../src/collab/live-session.ts";
import { LiveTransport } from "../../src/collab/live-transport.ts";
import { MemoryNoteRepository } from "../../src/store/repository.ts";
import { NoteStore } from "../../src/store/note-store.ts";
import { SyncEngine } from "../../src/sync/sync-engine.ts";
import type { Peer } from "../../../testing/peer/server.ts";
import { seededRandom } from "../../../testing/peer/random.ts";
import { NodeWebSocket } from "../collab-client.ts";

export interface LiveSoakResult {
  seed: number;
  words: number;
  /** Surviving words found neither in the note nor in a conflicted copy. */
  lost: string[];
  /** Words found more than once in the note, and deleted words back in it with no copy keeping the deletion. */
  doubled: string[];
  /** Whether the texts (shared, store, server) differ at the end. */
  diverged: boolean;
  /** Surviving words kept only in a conflicted copy (a clash). */
  copied: string[];
  /** Deleted words back in the note whose deletion a conflicted copy of the deleting writer keeps (a clash). */
  deletionsInCopy: string[];
}

interface Client {
  name: string;
  token: string;
  store: NoteStore;
  engine: SyncEngine;
  transport: LiveTransport;
  live: LiveSessionController;
  key: string;
  inserted: string[];
  /** Each deleted word, with the keys of the notes this client had when it deleted it. */
  deleted: Map<string, Set<string>>;
  close(): void;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until(check: () => boolean | Promise<boolean>, what: string, timeoutMs = 30_000): Promise<void> {
  const started = Date.now();
  while (!(await check())) {
    if (Date.now() - started > timeoutMs) throw new Error(`live soak: timed out waiting for ${what}`);
    await sleep(20);
  }
}

async function client(peer: Peer, name: string, token: string, serverId: string): Promise<Client> {
  const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
  await store.load();
  const api = createApiClient({ baseUrl: peer.url, getToken: async () => token, deviceId: `soak-${name}` });
  const events = new EventTarget();
  const engine = new SyncEngine(api, store, { events });
  await engine.syncNow();
  const transport = new LiveTransport({ apiBaseUrl: peer.url, getToken: async () => token, WebSocket: NodeWebSocket });
  const user = peer.state.userByToken(token)!;
  const live = new LiveSessionController({
    transport,
    store,
    online: () => !["offline", "signedOut"].includes(engine.getStatus().phase),
    subscribeOnline: engine.subscribe,
    me: () => ({ id: user.id, name: user.name }),
    appearance: () => "light",
    onReleasedPending: () => void engine.syncNow(),
    onConnectionLost: () => void engine.syncNow(),
    onNotice: () => {},
    onRemoteText: () => {},
    events: new EventTarget(),
  });
  const key = store.byServerId(serverId)!.key;
  live.focus(key);
  return {
    name,
    token,
    store,
    engine,
    transport,
    live,
    key,
    inserted: [],
    deleted: new Map(),
    close() {
      live.dispose();
      transport.dispose();
      engine.dispose();
    },
  };
}

/** The note's first text: a line per writer, an unchanged line after each. */
function fixture(owners: string[]): string {
  return ["Soak", ...owners.flatMap((owner) => [`${owner}: start`, `(after ${owner})`])].join("\n");
}

/** Where `owner`'s line is in `text`: its start and end offsets, or null. */
function lineOf(text: string, owner: string): { start: number; end: number } | null {
  const found = new RegExp(`^${owner}:.*$`, "m").exec(text);
  return found ? { start: found.index, end: found.index + found[0].length } : null;
}

/** Where " word" may go in on `owner`'s line: before one of its spaces (after the label) or at its end. */
function insertAt(text: string, owner: string, random: () => number): number | null {
  const line = lineOf(text, owner);
  if (!line) return null;
  const labelEnd = line.start + owner.length + 1;
  const gaps = [...text.slice(labelEnd, line.end).matchAll(/ /g)].map((m) => labelEnd + m.index!);
  gaps.push(line.end);
  return gaps[Math.floor(random() * gaps.length)];
}

/** `text` with " word" put in on `owner`'s line (unchanged when the line is missing). */
function withWord(text: string, owner: string, word: string, random: () => number): string {
  const at = insertAt(text, owner, random);
  return at === null ? text : `${text.slice(0, at)} ${word}${text.slice(at)}`;
}

/** Where " word" is in `text`: the offset of its space, or -1. */
const wordAt = (text: string, word: string) => new RegExp(` ${word}(?=[ \n]|$)`).exec(text)?.index ?? -1;

const soakWord = /^(c\d+|rest)w\d+$/;
const wordsOf = (text: string) => text.split(/\s+/).filter((w) => soakWord.test(w));

export async function runLiveSoak(peer: Peer, seed: number, options: { steps?: number; clients?: number } = {}): Promise<LiveSoakResult> {
  const random = seededRandom(seed);
  const steps = options.steps ?? 60;
  const trace = process.env.LIVE_SOAK_TRACE ? (...parts: unknown[]) => process.stdout.write(`${parts.join(" ")}\n`) : () => {};
  peer.control.reset();
  peer.control.collabFaults({ delayMs: 0, refuseMs: 0 });
  const count = options.clients ?? 2 + Math.floor(random() * 2);
  const owners = [...Array.from({ length: count }, (_, i) => `c${i}`), "rest"];
  const { id } = peer.control.act({ op: "create", as: "ada", body: fixture(owners) }) as { id: string };
  peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
  const clients: Client[] = [];
  for (let i = 0; i < count; i++) clients.push(await client(peer, `c${i}`, i % 2 === 0 ? "ada-token" : "bo-token", id));
  const restWords: string[] = [];
  let counter = 0;
  const word = (owner: string) => `${owner}w${counter++}`;

  try {
    for (let step = 0; step < steps; step++) {
      const c = clients[Math.floor(random() * clients.length)];
      const roll = random();
      const binding = c.live.binding();
      trace(`step ${step} ${c.name} roll ${roll.toFixed(2)} mode ${c.live.getState().mode} server ${JSON.stringify(peer.state.note(id)!.body)}`);
      if (roll < 0.55) {
        // Write: in the shared text while live, else in the store (sent by REST later).
        const own = c.inserted.filter((w) => !c.deleted.has(w));
        const remove = own.length > 2 && random() < 0.3 ? own[Math.floor(random() * own.length)] : null;
        if (binding && !c.live.getState().readOnly) {
          const { ytext } = binding;
          const text = ytext.toString();
          const found = remove ? wordAt(text, remove) : -1;
          const at = remove && found >= 0 ? null : insertAt(text, c.name, random);
          if (remove && found >= 0) {
            // Exactly the word and its space, as a person selecting it would delete them.
            ytext.delete(found, remove.length + 1);
            trace(`  ${c.name} live delete ${remove}`);
            c.deleted.set(remove, new Set(c.store.all().map((n) => n.key)));
          } else if (at !== null) {
            const w = word(c.name);
            ytext.insert(at, ` ${w}`);
            c.inserted.push(w);
            trace(`  ${c.name} live insert ${w}`);
          }
        } else {
          const note = c.store.get(c.key);
          if (note && lineOf(note.body, c.name)) {
            const w = word(c.name);
            c.store.editBody(c.key, withWord(note.body, c.name, w, random));
            c.inserted.push(w);
            trace(`  ${c.name} store insert ${w}`);
          }
        }
      } else if (roll < 0.65) {
        peer.control.collabFaults({ drop: true });
      } else if (roll < 0.72) {
        peer.control.collabFaults({ delayMs: [0, 60], seed: seed * 100 + step });
      } else if (roll < 0.76) {
        peer.control.collabFaults({ delayMs: 0 });
      } else if (roll < 0.8) {
        peer.control.collabFaults({ refuseMs: 200 + Math.floor(random() * 400) });
      } else if (roll < 0.88) {
        // Away and back, with a local edit between.
        const before = c.live.getState();
        c.live.focus(null);
        const left = c.store.get(c.key);
        trace(`  ${c.name} away: was ${before.mode} connected ${before.connected}; pending ${left?.pending.body === true} revision ${left?.revision} (server ${peer.state.note(id)!.revision}) body ${JSON.stringify(left?.body)} base ${JSON.stringify(left?.baseBody)}`);
        const note = c.store.get(c.key);
        if (note && lineOf(note.body, c.name)) {
          const w = word(c.name);
          c.store.editBody(c.key, withWord(note.body, c.name, w, random));
          c.inserted.push(w);
          trace(`  ${c.name} away insert ${w}`);
        }
        void c.engine.syncNow();
        await sleep(Math.floor(random() * 150));
        c.live.focus(c.key);
      } else if (roll < 0.95) {
        // Another device's REST edit (the server's text includes the live one first).
        peer.control.collab.flush();
        const note = peer.state.note(id)!;
        const w = word("rest");
        peer.control.act({ op: "edit", as: "ada", note: id, body: withWord(note.body, "rest", w, random) });
        restWords.push(w);
        trace(`  rest insert ${w}`);
      } else {
        // Everyone leaves, so the document unloads, then comes back.
        for (const other of clients) other.live.focus(null);
        const leaving = Date.now();
        await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0, "the document to unload", 10_000).catch(() => {});
        trace(`  unloaded in ${Date.now() - leaving} ms`);
        for (const other of clients) other.live.focus(other.key);
      }
      for (const other of clients) void other.engine.syncNow();
      await sleep(10 + Math.floor(random() * 40));
    }

    // The faults stop; everyone comes back and settles.
    peer.control.collabFaults({ delayMs: 0, refuseMs: 0 });
    for (const c of clients) c.live.focus(c.key);
    let lastReport = Date.now();
    const settledText = async () => {
      for (const c of clients) await c.engine.syncNow();
      const res = await fetch(`${peer.url}/api/v1/notes/${id}`, { headers: { authorization: "Bearer ada-token" } });
      const server = ((await res.json()) as { body: string }).body;
      const settled = (c: Client) => {
        const b = c.live.binding();
        const note = c.store.get(c.key);
        return c.live.getState().mode === "live" && c.live.getState().connected && b !== null && b.ytext.toString() === server && note?.body === server && note.pending.body !== true;
      };
      if (Date.now() - lastReport > 3_000) {
        lastReport = Date.now();
        for (const c of clients.filter((c) => !settled(c))) {
          const note = c.store.get(c.key);
          trace(`  unsettled ${c.name} ${JSON.stringify(c.live.getState())} text ${JSON.stringify(c.live.binding()?.ytext.toString())} store ${JSON.stringify(note?.body)} pending ${JSON.stringify(note?.pending)} server ${JSON.stringify(server)}`);
        }
      }
      return clients.every(settled);
    };
    let diverged = false;
    const settling = Date.now();
    await until(settledText, "every text to settle", 45_000).catch(() => (diverged = true));
    trace(`settled in ${Date.now() - settling} ms`);

    const server = peer.state.note(id)!.body;
    trace(`final ${JSON.stringify(server)}`);
    // Copies a client made itself (a pulled note is keyed by its server id).
    const ownCopies = (c: Client) => c.store.all().filter((n) => n.key !== c.key && n.key !== n.serverId);
    for (const c of clients) {
      const note = c.store.get(c.key);
      trace(`  ${c.name} ${JSON.stringify(c.live.getState())} sync ${JSON.stringify(c.engine.getStatus())} pending ${JSON.stringify(note?.pending)} revision ${note?.revision}`);
    }
    for (const c of clients) trace(`  ${c.name} deleted ${[...c.deleted.keys()].join(",")} copies ${JSON.stringify(ownCopies(c).map((n) => n.body))}`);
    const inNote = wordsOf(server);
    const copies = clients.flatMap((c) => c.store.all().filter((n) => n.key !== c.key && n.serverId !== id).map((n) => n.body));
    const surviving = [...clients.flatMap((c) => c.inserted.filter((w) => !c.deleted.has(w))), ...restWords];
    const lost: string[] = [];
    const copied: string[] = [];
    for (const w of surviving) {
      if (inNote.includes(w)) continue;
      if (copies.some((body) => wordsOf(body).includes(w))) copied.push(w);
      else lost.push(w);
    }
    const doubled = inNote.filter((w, i) => inNote.indexOf(w) !== i);
    const deletionsInCopy: string[] = [];
    for (const c of clients) {
      for (const [w, known] of c.deleted) {
        if (!inNote.includes(w)) continue;
        // Kept when a copy this client made after the deletion lacks the word.
        if (ownCopies(c).some((n) => !known.has(n.key) && !wordsOf(n.body).includes(w))) deletionsInCopy.push(w);
        else doubled.push(w);
      }
    }
    return { seed, words: counter, lost, doubled: [...new Set(doubled)], diverged, copied, deletionsInCopy };
  } finally {
    for (const c of clients) c.close();
  }
}
