// Prints the page's memory over many small notes (npm run bench:memory): the signed-in app in
// Chromium against the local peer, the device already holding the notes, measured after the
// first sync and 10 s idle and a collection: the main thread's heap with no notes and with
// N (default 10,000; ORVU_BENCH_NOTES), the ratio and the bytes per note, and the workers
// still alive (the summary worker closes once idle). With ORVU_HEAP_SNAPSHOT=path the heap of
// the N-note page is written there for a closer look (DevTools' Memory panel reads it).
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { startBrowser } from "../test/browser.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { browse } from "../test/auth-support.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";

const count = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const snapshotPath = process.env.ORVU_HEAP_SNAPSHOT;
const adaId = "5b1e6a2c-7d3f-4e8a-9b0c-1d2e3f4a5b6c";

interface PeerNote {
  id: string;
  ownerId: string;
  body: string;
  pinned: boolean;
  archived: boolean;
  trashed: boolean;
  revision: number;
}

const harness = await startBrowser({ pages: ["/", "/test/pages/smoke.html"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });

async function measure(notes: number, snapshot?: string) {
  peer.control.reset();
  if (notes > 0) peer.control.seed({ count: notes, seed: 7, user: "ada" });
  const own = (peer.control.notes() as { notes: PeerNote[] }).notes.filter((n) => n.ownerId === adaId);
  const context = await harness.browser.newContext({ locale: "en-US", viewport: { width: 1200, height: 800 } });
  try {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await harness.open("/test/pages/smoke.html", { context });
    page.setDefaultTimeout(600_000);
    const at = Date.UTC(2026, 0, 1);
    const records = own.map((n, i) => ({
      key: n.id, serverId: n.id, body: n.body, pinned: n.pinned, archived: n.archived, trashed: n.trashed,
      createdAt: new Date(at + i * 60_000).toISOString(), updatedAt: new Date(at + i * 60_000).toISOString(), trashedAt: null,
      revision: n.revision, baseBody: n.body, role: "owner", ownerName: "Ada Lovelace", ownerIsYou: true, sharedWithMe: false, openedAt: null, pending: {},
    }));
    const name = `orvu-cache-v1:${new URL(peer.url).origin}:${adaId}`;
    // As a string: the transform would rewrite a dynamic import inside a function.
    await page.evaluate(`(async () => {
      const { IndexedDbNoteRepository } = await import("/src/store/indexeddb-repository.ts");
      const repo = new IndexedDbNoteRepository(${JSON.stringify(name)}, indexedDB);
      await Promise.all(${JSON.stringify(records)}.map((record) => repo.put(record)));
    })()`);
    await page.goto(`${harness.origin}/`);
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
    const { args } = (await shellCalls(page, "open_external")).at(-1)!;
    const back = new URL(await browse(peer, args.url, "ada"));
    await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
    await page.waitForFunction(() => document.querySelector("#pane-sidebar .sb-foot [role=status]")?.textContent === "Synced just now", null, { timeout: 600_000 });
    await page.waitForTimeout(10_000);
    const cdp = await context.newCDPSession(page);
    await cdp.send("HeapProfiler.enable");
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
    const workers = page.workers().map((w) => w.url().replace(/^.*\//, ""));
    if (snapshot) {
      const chunks: string[] = [];
      cdp.on("HeapProfiler.addHeapSnapshotChunk", (e: { chunk: string }) => chunks.push(e.chunk));
      await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
      writeFileSync(snapshot, chunks.join(""));
    }
    return { notes: own.length, bytes: own.reduce((n, note) => n + note.body.length, 0), used: heap.usedSize, workers };
  } finally {
    await context.close();
  }
}

try {
  console.error("no notes…");
  const none = await measure(0);
  console.error(`${count} notes…`);
  const many = await measure(count, snapshotPath);
  const mib = (n: number) => `${(n / 1048576).toFixed(1)} MiB`;
  console.log(`memory bench: the signed-in app in Chromium (dev build), after the first sync, 10 s idle and a collection; load average ${loadavg().map((n) => n.toFixed(2)).join(" ")}`);
  console.log(`  no notes: main heap ${mib(none.used)}; workers alive: ${none.workers.join(", ") || "none"}`);
  console.log(`  ${many.notes} notes (${many.bytes} characters of text): main heap ${mib(many.used)} (${(many.used / none.used).toFixed(2)}×), ${((many.used - none.used) / Math.max(1, many.notes)).toFixed(0)} bytes per note; workers alive: ${many.workers.join(", ") || "none"}`);
  if (snapshotPath) console.log(`  heap snapshot: ${snapshotPath}`);
} finally {
  await harness.close();
  await peer.close();
}
