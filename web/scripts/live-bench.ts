// Prints live-collaboration figures, each against a baseline measured in the same run:
//   1. focus → "live" for 1 KB and 500 KB notes, against a bare provider joining the same document;
//   2. the store's lag behind the shared text under a remote edit every 50 ms (p95, max);
//   3. 10, 25 and 50 agents typing 5 characters a second: the client's time per remote update
//      (the live session's observers and mirror included) against a bare Y.Doc applying the
//      same updates, and the time until the client holds every agent's text.
// The same figures follow measured in Chromium (scripts/live-bench-chromium.ts).
//   npm run bench:live [-- node | chromium]
import { performance } from "node:perf_hooks";
import { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import { createApiClient } from "../src/api/client.ts";
import { LiveSessionController } from "../src/collab/live-session.ts";
import { LiveTransport, type LiveConnection, type LiveEvent } from "../src/collab/live-transport.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { SyncEngine } from "../src/sync/sync-engine.ts";
import { startPeer } from "../../testing/peer/server.ts";
import { bareClient, NodeWebSocket } from "../test/collab-client.ts";
import { liveBenchInChromium } from "./live-bench-chromium.ts";

const where = process.argv[2] ?? "both";
if (where === "chromium") {
  await liveBenchInChromium();
  process.exit(0);
}
const peer = await startPeer({ testMode: false, collabStoreDebounceMs: 500 });
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
async function until(check: () => boolean, timeoutMs = 60_000): Promise<void> {
  const started = Date.now();
  while (!check()) {
    if (Date.now() - started > timeoutMs) throw new Error("bench: timed out");
    await sleep(1);
  }
}
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function device() {
  const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
  await store.load();
  const engine = new SyncEngine(createApiClient({ baseUrl: peer.url, getToken: async () => "ada-token", deviceId: "bench" }), store, { events: new EventTarget() });
  await engine.syncNow();
  const transport = new LiveTransport({ apiBaseUrl: peer.url, getToken: async () => "ada-token", WebSocket: NodeWebSocket });
  const live = new LiveSessionController({
    transport,
    store,
    online: () => true,
    subscribeOnline: engine.subscribe,
    me: () => ({ id: "ada", name: "Ada" }),
    appearance: () => "light",
    onReleasedPending: () => {},
    onConnectionLost: () => {},
    onNotice: () => {},
    onRemoteText: () => {},
    events: new EventTarget(),
  });
  return { store, engine, transport, live, close: () => (live.dispose(), transport.dispose(), engine.dispose()) };
}

// --- 1. focus → live ------------------------------------------------------------------------
for (const size of [1_000, 500_000]) {
  const line = "The quick brown fox jumps over the lazy dog, again and again.\n";
  const body = line.repeat(Math.ceil(size / line.length)).slice(0, size);
  const { id } = peer.control.act({ op: "create", body }) as { id: string };
  const controller: number[] = [];
  const bare: number[] = [];
  for (let run = 0; run < 7; run++) {
    const d = await device();
    const key = d.store.byServerId(id)!.key;
    let started = performance.now();
    d.live.focus(key);
    await until(() => d.live.getState().mode === "live");
    controller.push(performance.now() - started);
    d.close();
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0);
    started = performance.now();
    const c = bareClient(peer, "ada-token", id);
    await until(() => c.provider.isSynced);
    bare.push(performance.now() - started);
    c.close();
    await until(() => peer.control.collab.hocuspocus.getDocumentsCount() === 0);
  }
  const [a, b] = [median(controller.slice(1)), median(bare.slice(1))];
  console.log(`focus → live, ${size / 1000} KB note: ${ms(a)} vs a bare provider ${ms(b)} (ratio ${(a / b).toFixed(2)}, goal ≤ 1.25)`);
}

// --- 2. store lag under a remote edit every 50 ms ---------------------------------------------
{
  const { id } = peer.control.act({ op: "create", body: "" }) as { id: string };
  const d = await device();
  const key = d.store.byServerId(id)!.key;
  d.live.focus(key);
  await until(() => d.live.getState().mode === "live");
  const writer = bareClient(peer, "ada-token", id);
  await until(() => writer.provider.isSynced);
  const ytext = d.live.binding()!.ytext;
  const arrivals: { at: number; length: number }[] = [];
  ytext.observe(() => arrivals.push({ at: performance.now(), length: ytext.length }));
  const stored: { at: number; length: number }[] = [];
  d.store.subscribe(() => stored.push({ at: performance.now(), length: d.store.get(key)!.body.length }));
  for (let i = 0; i < 100; i++) {
    writer.text.insert(writer.text.length, "x");
    await sleep(50);
  }
  await until(() => d.store.get(key)!.body.length === writer.text.length);
  const lags = arrivals.map((a) => stored.find((s) => s.at >= a.at && s.length >= a.length)!.at - a.at);
  console.log(`store lag, a remote edit every 50 ms (${lags.length} arrivals): p95 ${ms(quantile(lags, 0.95))}, max ${ms(Math.max(...lags))} (goal ≤ 200 ms plus a timer tick)`);
  writer.close();
  d.close();
}

// --- 3. agents typing ------------------------------------------------------------------------
/** A connection over a local document, so recorded updates can be replayed into a live session. */
function replayConnection(): LiveConnection & { feed(update: Uint8Array): void; emit(event: LiveEvent): void } {
  const doc = new Y.Doc();
  const awareness = new Awareness(doc);
  const listeners: ((e: LiveEvent) => void)[] = [];
  return {
    doc,
    awareness,
    scope: "read-write",
    synced: true,
    connected: true,
    unsyncedChanges: 0,
    on(listener) {
      listeners.push(listener);
      return () => listeners.splice(listeners.indexOf(listener), 1);
    },
    destroy() {},
    feed(update) {
      Y.applyUpdate(doc, update, "remote");
    },
    emit(event) {
      for (const listener of [...listeners]) listener(event);
    },
  };
}

for (const agents of [10, 25, 50]) {
  const { id } = peer.control.act({ op: "create", body: "" }) as { id: string };
  const d = await device();
  const key = d.store.byServerId(id)!.key;
  d.live.focus(key);
  await until(() => d.live.getState().mode === "live");
  const received: Uint8Array[] = [];
  d.live.binding()!.ytext.doc!.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== null) received.push(u);
  });
  const clients = Array.from({ length: agents }, () => bareClient(peer, "ada-token", id));
  await until(() => clients.every((c) => c.provider.isSynced));
  for (const [i, c] of clients.entries()) c.provider.setAwarenessField("user", { name: `Agent ${i}`, id: `agent-${i}`, kind: "agent", color: "#525568" });
  const seconds = 3;
  for (let tick = 0; tick < seconds * 5; tick++) {
    for (const c of clients) c.text.insert(Math.floor(Math.random() * (c.text.length + 1)), "a");
    await sleep(200);
  }
  const last = performance.now();
  const expected = () => clients[0].text.toString();
  await until(() => clients.every((c) => c.text.toString() === expected()) && d.live.binding()!.ytext.toString() === expected() && d.store.get(key)!.body === expected());
  const converge = performance.now() - last;
  for (const c of clients) c.close();
  d.close();

  // Replay the same updates: a bare Y.Doc, then a live session over the same kind of document.
  // Twice, the first run warming up the code paths both share.
  const replayBare = () => {
    const begun = performance.now();
    const plain = new Y.Doc();
    for (const u of received) Y.applyUpdate(plain, u, "remote");
    return performance.now() - begun;
  };
  replayBare();
  const bareMs = replayBare();
  let started: number;
  const { id: replayId } = peer.control.act({ op: "create", body: "" }) as { id: string };
  const r = await device();
  r.live.dispose();
  const connection = replayConnection();
  const live = new LiveSessionController({
    transport: { connect: () => connection },
    store: r.store,
    online: () => true,
    subscribeOnline: () => () => {},
    me: () => null,
    appearance: () => "light",
    onReleasedPending: () => {},
    onConnectionLost: () => {},
    onNotice: () => {},
    onRemoteText: () => {},
    events: new EventTarget(),
  });
  live.focus(r.store.byServerId(replayId)!.key);
  connection.emit({ type: "synced" });
  if (live.getState().mode !== "live") throw new Error("bench: the replay session did not go live");
  started = performance.now();
  for (const u of received) connection.feed(u);
  (live as unknown as { mirror(): void }).mirror();
  const liveMs = performance.now() - started;
  live.dispose();
  r.close();
  console.log(
    `${agents} agents × 5 chars/s for ${seconds} s: ${received.length} remote updates, ${((liveMs / received.length) * 1000).toFixed(1)} µs each in the live session vs ${((bareMs / received.length) * 1000).toFixed(1)} µs in a bare Y.Doc (ratio ${(liveMs / bareMs).toFixed(2)}); converged ${ms(converge)} after the last keystroke`,
  );
}

await peer.close();
if (where === "both") await liveBenchInChromium();
process.exit(0);
