// The live-collaboration benchmark's page: the window's store, sync engine, transport and live
// session in Chromium against the local peer, beside a bare provider joining the same document and
// a bare Y.Doc applying the same updates (the baselines scripts/live-bench.ts prints ratios against).
import { HocuspocusProvider, HocuspocusProviderWebsocket } from "@hocuspocus/provider";
import { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import { createApiClient } from "../../src/api/client.ts";
import { LiveSessionController } from "../../src/collab/live-session.ts";
import { collabSocketUrl } from "../../src/collab/socket-url.ts";
import { LiveTransport, type LiveConnection, type LiveEvent } from "../../src/collab/live-transport.ts";
import { MemoryNoteRepository } from "../../src/store/repository.ts";
import { NoteStore } from "../../src/store/note-store.ts";
import { SyncEngine } from "../../src/sync/sync-engine.ts";

let baseUrl = "";
let token = "";

function controllerOf(transport: Pick<LiveTransport, "connect">, store: NoteStore, engine?: SyncEngine) {
  return new LiveSessionController({
    transport,
    store,
    online: () => true,
    subscribeOnline: engine?.subscribe ?? (() => () => {}),
    me: () => ({ id: "ada", name: "Ada" }),
    appearance: () => "light",
    onReleasedPending: () => {},
    onConnectionLost: () => {},
    onNotice: () => {},
    onRemoteText: () => {},
    events: new EventTarget(),
  });
}

async function device() {
  const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
  await store.load();
  const engine = new SyncEngine(createApiClient({ baseUrl, getToken: async () => token, deviceId: "bench" }), store, { events: new EventTarget() });
  await engine.syncNow();
  const transport = new LiveTransport({ apiBaseUrl: baseUrl, getToken: async () => token });
  const live = controllerOf(transport, store, engine);
  return { store, engine, transport, live, close: () => (live.dispose(), transport.dispose(), engine.dispose()) };
}
type Device = Awaited<ReturnType<typeof device>>;

/** Resolves once `check` holds, checked at each of the controller's changes. */
function liveOn(d: Device, serverId: string): Promise<void> {
  return new Promise((resolve) => {
    const stop = d.live.subscribe(() => {
      if (d.live.getState().mode !== "live") return;
      stop();
      resolve();
    });
    d.live.focus(d.store.byServerId(serverId)!.key);
  });
}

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

let lag: { d: Device; key: string; arrivals: { at: number; length: number }[]; stored: { at: number; length: number }[] } | null = null;
let agents: { d: Device; key: string; received: Uint8Array[] } | null = null;

const bench = {
  setup(url: string, bearer: string) {
    baseUrl = url;
    token = bearer;
  },

  /** Milliseconds from focus to "live" for a fresh window on the note. */
  async focusToLive(serverId: string): Promise<number> {
    const d = await device();
    const started = performance.now();
    await liveOn(d, serverId);
    const ms = performance.now() - started;
    d.close();
    return ms;
  },

  /** Milliseconds for a bare provider on a socket of its own to join and sync the note. */
  bareJoin(serverId: string): Promise<number> {
    return new Promise((resolve) => {
      const started = performance.now();
      const socket = new HocuspocusProviderWebsocket({ url: collabSocketUrl(baseUrl) });
      const provider = new HocuspocusProvider({
        websocketProvider: socket,
        name: serverId,
        document: new Y.Doc(),
        token,
        onSynced: ({ state }) => {
          if (!state) return;
          const ms = performance.now() - started;
          provider.destroy();
          socket.destroy();
          resolve(ms);
        },
      });
      provider.attach();
    });
  },

  /** Goes live on the note and records when the shared text and the store change. */
  async startLag(serverId: string): Promise<void> {
    const d = await device();
    await liveOn(d, serverId);
    const key = d.store.byServerId(serverId)!.key;
    const ytext = d.live.binding()!.ytext;
    const run = { d, key, arrivals: [] as { at: number; length: number }[], stored: [] as { at: number; length: number }[] };
    ytext.observe(() => run.arrivals.push({ at: performance.now(), length: ytext.length }));
    d.store.subscribe(() => run.stored.push({ at: performance.now(), length: d.store.get(key)!.body.length }));
    lag = run;
  },

  /** Each arrival's wait until the store held it, once the store holds `length` characters; else null. */
  lagResult(length: number): number[] | null {
    if (!lag || lag.d.store.get(lag.key)!.body.length !== length) return null;
    const { arrivals, stored } = lag;
    const lags = arrivals.map((a) => stored.find((s) => s.at >= a.at && s.length >= a.length)!.at - a.at);
    lag.d.close();
    lag = null;
    return lags;
  },

  /** Goes live on the note and keeps every update that reaches the shared text from the server. */
  async startAgents(serverId: string): Promise<void> {
    const d = await device();
    await liveOn(d, serverId);
    const run = { d, key: d.store.byServerId(serverId)!.key, received: [] as Uint8Array[] };
    d.live.binding()!.ytext.doc!.on("update", (u: Uint8Array, origin: unknown) => {
      if (origin !== null) run.received.push(u);
    });
    agents = run;
  },

  /** Resolves with the wall-clock time at which both the shared text and the store hold `text`. */
  converged(text: string): Promise<number> {
    const run = agents!;
    return new Promise((resolve) => {
      const check = () => {
        if (run.d.live.binding()?.ytext.toString() !== text || run.d.store.get(run.key)?.body !== text) return false;
        resolve(Date.now());
        return true;
      };
      if (check()) return;
      const ytext = run.d.live.binding()!.ytext;
      const observer = () => check() && (ytext.unobserve(observer), stop());
      ytext.observe(observer);
      const stop = run.d.store.subscribe(() => check() && (ytext.unobserve(observer), stop()));
    });
  },

  /**
   * The recorded updates replayed into a bare Y.Doc and into a live session over the same kind of
   * document (its observers and the mirror into the store included): milliseconds for each, summed
   * over `rounds` runs after a first that warms up both (the page's clock is coarse).
   */
  async replay(replayServerId: string, rounds: number): Promise<{ updates: number; liveMs: number; bareMs: number }> {
    const received = agents!.received;
    agents!.d.close();
    agents = null;
    const replayBare = () => {
      const begun = performance.now();
      const plain = new Y.Doc();
      for (const u of received) Y.applyUpdate(plain, u, "remote");
      return performance.now() - begun;
    };
    const replayLive = async () => {
      const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
      await store.load();
      const engine = new SyncEngine(createApiClient({ baseUrl, getToken: async () => token, deviceId: "bench-replay" }), store, { events: new EventTarget() });
      await engine.syncNow();
      const connection = replayConnection();
      const live = controllerOf({ connect: () => connection }, store);
      live.focus(store.byServerId(replayServerId)!.key);
      connection.emit({ type: "synced" });
      if (live.getState().mode !== "live") throw new Error("bench: the replay session did not go live");
      const begun = performance.now();
      for (const u of received) connection.feed(u);
      (live as unknown as { mirror(): void }).mirror();
      const ms = performance.now() - begun;
      live.dispose();
      engine.dispose();
      return ms;
    };
    replayBare();
    await replayLive();
    let bareMs = 0;
    let liveMs = 0;
    for (let round = 0; round < rounds; round++) {
      bareMs += replayBare();
      liveMs += await replayLive();
    }
    return { updates: received.length * rounds, bareMs, liveMs };
  },
};

declare global {
  interface Window {
    liveBench: typeof bench;
    ready: boolean;
  }
}
window.liveBench = bench;
window.ready = true;
