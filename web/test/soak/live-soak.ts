// The live-editing soak: two or three full clients (store, sync engine, transport, live session)
// on one note under seeded socket drops, frame delays, short refusals, focus away and back with
// local edits between, REST edits from another device and document unloads. Each writer inserts
// unique words and deletes only its own. Once the faults stop, every shared text, every store
// body and the server body must be equal and hold each surviving word exactly once.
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
  /** Surviving words found nowhere in the note (a copy kept by a clash does not count as found). */
  lost: string[];
  /** Surviving words found more than once, and deleted words that came back. */
  doubled: string[];
  /** Whether the texts (shared, store, server) differ at the end. */
  diverged: boolean;
  /** Words kept only in a conflicted copy. */
  copied: string[];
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
  deleted: Set<string>;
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
    deleted: new Set(),
    close() {
      live.dispose();
      transport.dispose();
      engine.dispose();
    },
  };
}

/** `text` with `word` put in at a random word boundary. */
function withWord(text: string, word: string, random: () => number): string {
  const gaps = [0, ...[...text.matchAll(/ /g)].map((m) => m.index! + 1), text.length];
  const at = gaps[Math.floor(random() * gaps.length)];
  return `${text.slice(0, at)}${word} ${text.slice(at)}`;
}

function withoutWord(text: string, word: string): string {
  return text.replace(new RegExp(`(^| )${word} `), "$1");
}

const wordsOf = (text: string) => text.split(/\s+/).filter(Boolean);

export async function runLiveSoak(peer: Peer, seed: number, options: { steps?: number; clients?: number } = {}): Promise<LiveSoakResult> {
  const random = seededRandom(seed);
  const steps = options.steps ?? 60;
  const trace = process.env.LIVE_SOAK_TRACE ? (...parts: unknown[]) => process.stdout.write(`${parts.join(" ")}\n`) : () => {};
  peer.control.reset();
  peer.control.collabFaults({ delayMs: 0, refuseMs: 0 });
  const { id } = peer.control.act({ op: "create", as: "ada", body: "start " }) as { id: string };
  peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
  const count = options.clients ?? 2 + Math.floor(random() * 2);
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
          const found = remove ? new RegExp(`(^| )${remove} `).exec(text) : null;
          if (remove && found) {
            // Exactly the word's own characters, as a person selecting it would delete them.
            ytext.delete(found.index + found[1].length, remove.length + 1);
            trace(`  ${c.name} live delete ${remove}`);
            c.deleted.add(remove);
          } else {
            const w = word(c.name);
            const gaps = [0, ...[...text.matchAll(/ /g)].map((m) => m.index! + 1)];
            ytext.insert(gaps[Math.floor(random() * gaps.length)], `${w} `);
            c.inserted.push(w);
            trace(`  ${c.name} live insert ${w}`);
          }
        } else {
          const note = c.store.get(c.key);
          if (note) {
            const w = word(c.name);
            c.store.editBody(c.key, withWord(note.body, w, random));
            c.inserted.push(w);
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
        if (note) {
          const w = word(c.name);
          c.store.editBody(c.key, withWord(note.body, w, random));
          c.inserted.push(w);
        }
        void c.engine.syncNow();
        await sleep(Math.floor(random() * 150));
        c.live.focus(c.key);
      } else if (roll < 0.95) {
        // Another device's REST edit (the server's text includes the live one first).
        peer.control.collab.flush();
        const note = peer.state.note(id)!;
        const w = word("rest");
        peer.control.act({ op: "edit", as: "ada", note: id, body: withWord(note.body, w, random) });
        restWords.push(w);
      } else {
        // Everyone leaves, so the document unloads, then comes back.
        for (const other of clients) other.live.focus(null);
        await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0, "the document to unload", 10_000).catch(() => {});
        for (const other of clients) other.live.focus(other.key);
      }
      for (const other of clients) void other.engine.syncNow();
      await sleep(10 + Math.floor(random() * 40));
    }

    // The faults stop; everyone comes back and settles.
    peer.control.collabFaults({ delayMs: 0, refuseMs: 0 });
    for (const c of clients) c.live.focus(c.key);
    const settledText = async () => {
      for (const c of clients) await c.engine.syncNow();
      const res = await fetch(`${peer.url}/api/v1/notes/${id}`, { headers: { authorization: "Bearer ada-token" } });
      const server = ((await res.json()) as { body: string }).body;
      return clients.every((c) => {
        const b = c.live.binding();
        const note = c.store.get(c.key);
        return c.live.getState().mode === "live" && c.live.getState().connected && b !== null && b.ytext.toString() === server && note?.body === server && note.pending.body !== true;
      });
    };
    let diverged = false;
    await until(settledText, "every text to settle", 45_000).catch(() => (diverged = true));

    const server = peer.state.note(id)!.body;
    trace(`final ${JSON.stringify(server)}`);
    for (const c of clients) trace(`  ${c.name} deleted ${[...c.deleted].join(",")} copies ${JSON.stringify(c.store.all().filter((n) => n.serverId !== id).map((n) => n.body))}`);
    const inNote = wordsOf(server);
    const copies = clients.flatMap((c) => c.store.all().filter((n) => n.key !== c.key && n.serverId !== id).map((n) => n.body));
    const surviving = [...clients.flatMap((c) => c.inserted.filter((w) => !c.deleted.has(w))), ...restWords];
    const deleted = clients.flatMap((c) => [...c.deleted]);
    const lost: string[] = [];
    const copied: string[] = [];
    for (const w of surviving) {
      if (inNote.includes(w)) continue;
      if (copies.some((body) => wordsOf(body).includes(w))) copied.push(w);
      else lost.push(w);
    }
    const doubled = [...surviving.filter((w) => inNote.filter((x) => x === w).length > 1), ...deleted.filter((w) => inNote.includes(w))];
    return { seed, words: counter, lost, doubled, diverged, copied };
  } finally {
    for (const c of clients) c.close();
  }
}
