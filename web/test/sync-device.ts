// A device for sync tests: its own note store, a client of the peer and a sync engine.
import { vi } from "vitest";
import { MemoryNoteRepository, type NoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import type { UnsavedStorage } from "../src/store/unsaved-records.ts";
import { SyncEngine, type SyncNotice } from "../src/sync/sync-engine.ts";
import { clientFor, type Peer } from "./peer-harness.ts";

export interface SyncDeviceOptions {
  token?: string;
  device?: string;
  timeoutMs?: number;
  pullIntervalMs?: number;
  /** The device's database (default a fresh memory one); pass the same one again to reload. */
  repository?: NoteRepository;
  storage?: UnsavedStorage;
}

export async function syncDevice(peer: Peer, options: SyncDeviceOptions = {}) {
  const repository = options.repository ?? new MemoryNoteRepository();
  const store = new NoteStore(repository, undefined, { storage: options.storage ?? null });
  await store.load();
  const device = options.device ?? "device-a";
  const api = clientFor(peer, options.token ?? "ada-token", { deviceId: device, timeoutMs: options.timeoutMs });
  const events = new EventTarget();
  const engine = new SyncEngine(api, store, { events, pullIntervalMs: options.pullIntervalMs });
  const notices: SyncNotice[] = [];
  engine.onNotice((n) => notices.push(n));
  const requests = () =>
    peer.control
      .requests()
      .requests.filter((r) => r.device === device)
      .map((r) => `${r.method} ${r.path.replace(/[0-9a-f]{8}-[0-9a-f-]{27}/g, "{id}")}${r.body === undefined ? "" : ` ${JSON.stringify(r.body)}`}`);
  /** Waits (in real time) until no run is going. */
  const settled = () => vi.waitFor(() => {
    if (engine.getStatus().phase === "syncing") throw new Error("still syncing");
  }, { timeout: 10_000, interval: 5 });
  return { store, repository, api, engine, events, notices, requests, settled, device };
}

export type SyncDevice = Awaited<ReturnType<typeof syncDevice>>;

/** The requests of a push only (the pull's listings and fetches left out). */
export function pushRequests(all: string[]): string[] {
  return all.filter((r) => !r.startsWith("GET "));
}
