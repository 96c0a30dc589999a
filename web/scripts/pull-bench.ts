// Prints the time of a first sign-in's sync of many notes in the real app page in Chromium
// (sign-in → every note in the page's database), against the sync engine alone in Node over the
// same peer (the ratio is what the page's views and database add).
//   npm run bench:pull -- [notes=10000] [--profile]   (--profile: the page's hottest functions)
import { loadavg } from "node:os";
import { performance } from "node:perf_hooks";
import type { Page } from "playwright-core";
import { createApiClient } from "../src/api/client.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { SyncEngine } from "../src/sync/sync-engine.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { startBrowser } from "../test/browser.ts";
import { browse } from "../test/auth-support.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";

const count = Number(process.argv.slice(2).find((a) => !a.startsWith("--")) ?? 10_000);
const profile = process.argv.includes("--profile");
const harness = await startBrowser({ pages: ["/"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });

async function engineAlone(): Promise<number> {
  const store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
  await store.load();
  const api = createApiClient({ baseUrl: peer.url, getToken: async () => "ada-token", deviceId: "bench" });
  const engine = new SyncEngine(api, store, { events: new EventTarget() });
  const started = performance.now();
  await engine.syncNow();
  const ms = performance.now() - started;
  if (store.all().length !== count) throw new Error(`engine holds ${store.all().length} of ${count} notes`);
  engine.dispose();
  return ms;
}

const notesOnDevice = (page: Page) =>
  page.evaluate(async () => {
    let total = 0;
    for (const { name } of await indexedDB.databases()) {
      if (!name?.startsWith("orvu-cache-v1:")) continue;
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      if (db.objectStoreNames.contains("notes"))
        total += await new Promise<number>((resolve) => {
          const req = db.transaction("notes").objectStore("notes").count();
          req.onsuccess = () => resolve(req.result);
        });
      db.close();
    }
    return total;
  });

async function pageSync(): Promise<number> {
  const context = await harness.browser.newContext();
  try {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await harness.open("/", { context });
    page.setDefaultTimeout(1_800_000);
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
    const { args } = (await shellCalls(page, "open_external")).at(-1)!;
    const back = new URL(await browse(peer, args.url, "ada"));
    const cdp = profile ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.start");
    }
    const started = performance.now();
    await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
    for (;;) {
      if ((await notesOnDevice(page)) >= count) break;
      await page.waitForTimeout(100);
    }
    const ms = performance.now() - started;
    if (cdp) printHottest((await cdp.send("Profiler.stop")).profile);
    return ms;
  } finally {
    await context.close();
  }
}

type CpuProfile = { nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number } }[]; samples?: number[]; timeDeltas?: number[] };

/** The functions that took the most time of their own, summed over the profile. */
function printHottest(cpu: CpuProfile): void {
  const byNode = new Map(cpu.nodes.map((n) => [n.id, n.callFrame]));
  const self = new Map<string, number>();
  const samples = cpu.samples ?? [];
  samples.forEach((id, i) => {
    const frame = byNode.get(id)!;
    const name = `${frame.functionName || "(anonymous)"} ${frame.url.replace(/^.*\/(src|node_modules)\//, "$1/")}:${frame.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + (cpu.timeDeltas?.[i] ?? 0) / 1000);
  });
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20)) console.log(`${ms.toFixed(0).padStart(8)} ms  ${name}`);
}

try {
  peer.control.seed({ count, seed: 42 });
  await engineAlone(); // warms the peer and the client once
  const node = await engineAlone();
  const page = await pageSync();
  const [load] = loadavg();
  console.log(`first sync of ${count} notes: app page in Chromium ${page.toFixed(0)} ms (sign-in → all in IndexedDB), engine alone in Node ${node.toFixed(0)} ms, ratio ${(page / node).toFixed(2)} (load ${load.toFixed(1)})`);
} finally {
  await harness.close();
  await peer.close();
}
