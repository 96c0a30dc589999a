// Prints sync and merge figures:
//   1. initial sync of 10,000 notes from the local peer, against a raw fetch loop of the same
//      requests at the same concurrency (the ratio is the engine's and store's own cost);
//   2. a steady pull of the same 10,000 unchanged notes (full fetches and store publications);
//   3. threeWayMerge of 1k- and 4k-line texts.
//   npm run bench:sync -- [notes=10000]
import { performance } from "node:perf_hooks";
import { createApiClient } from "../src/api/client.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { SyncEngine } from "../src/sync/sync-engine.ts";
import { forEachLimited } from "../src/sync/for-each-limited.ts";
import { threeWayMerge } from "../src/sync/merge.ts";
import { startPeer } from "../../testing/peer/server.ts";

const count = Number(process.argv[2] ?? 10_000);
const peer = await startPeer({});
peer.control.seed({ count, seed: 42 });
const headers = { accept: "application/json", authorization: "Bearer ada-token" };

async function rawLoop(): Promise<number> {
  const started = performance.now();
  const ids: string[] = [];
  const list = async (path: string) => {
    let cursor: string | null = null;
    do {
      const query = cursor === null ? "" : `&cursor=${encodeURIComponent(cursor)}`;
      const page: { items: { id: string }[]; nextCursor: string | null } = await (
        await fetch(`${peer.url}/api/v1${path}${query}`, { headers })
      ).json();
      ids.push(...page.items.map((n) => n.id));
      cursor = page.nextCursor;
    } while (cursor !== null);
  };
  for (const view of ["notes", "archive", "trash"]) await list(`/notes?view=${view}&limit=100`);
  await list("/notes/shared?limit=100");
  await forEachLimited(ids, 4, async (id) => {
    await (await fetch(`${peer.url}/api/v1/notes/${id}`, { headers })).json();
  });
  return performance.now() - started;
}

async function engineSync() {
  const store = new NoteStore(new MemoryNoteRepository());
  await store.load();
  const api = createApiClient({ baseUrl: peer.url, getToken: async () => "ada-token", deviceId: "bench" });
  const engine = new SyncEngine(api, store, { events: new EventTarget() });
  const started = performance.now();
  await engine.syncNow();
  const ms = performance.now() - started;
  if (engine.getStatus().phase !== "idle") throw new Error(`sync failed: ${engine.getStatus().error}`);
  return { ms, store, engine };
}

// Warm both paths once so neither pays for connection set-up and JIT alone.
await rawLoop();
const raw = await rawLoop();
const first = await engineSync();
console.log(`initial sync of ${count} notes: engine ${first.ms.toFixed(0)} ms, raw fetch loop ${raw.toFixed(0)} ms, ratio ${(first.ms / raw).toFixed(2)}`);

let publications = 0;
first.store.subscribe(() => publications++);
peer.control.clearLog();
const steadyStart = performance.now();
await first.engine.syncNow();
const steady = performance.now() - steadyStart;
const fullFetches = peer.control.requests().requests.filter((r) => /^\/notes\/[0-9a-f-]{36}$/.test(r.path)).length;
console.log(`steady pull of ${count} unchanged notes: ${steady.toFixed(0)} ms, ${fullFetches} full fetches, ${publications} store publications`);
await peer.close();

for (const size of [1_000, 4_000]) {
  const base = Array.from({ length: size }, (_, i) => `line ${i} of the note with some words`);
  const ours = base.map((l, i) => (i % 50 === 0 ? `${l} (ours)` : l));
  const theirs = base.map((l, i) => (i % 50 === 25 ? `${l} (theirs)` : l));
  // Worst case: every line differs on our side, so nothing is trimmed and the whole table is built.
  const rewritten = base.map((l) => `${l}!`);
  for (const [name, o] of [["scattered edits", ours], ["every line rewritten", rewritten]] as const) {
    const runs = 5;
    const started = performance.now();
    let clean = false;
    for (let i = 0; i < runs; i++) clean = threeWayMerge(base.join("\n"), o.join("\n"), theirs.join("\n")).clean;
    console.log(`threeWayMerge ${size} lines, ${name}: ${((performance.now() - started) / runs).toFixed(1)} ms (clean: ${clean})`);
  }
}
