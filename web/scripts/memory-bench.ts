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
import { openSignedIn } from "./signed-in-page.ts";

const count = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const snapshotPath = process.env.ORVU_HEAP_SNAPSHOT;
const harness = await startBrowser({ pages: ["/", "/test/pages/smoke.html"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });

async function measure(notes: number, snapshot?: string) {
  peer.control.reset();
  if (notes > 0) peer.control.seed({ count: notes, seed: 7, user: "ada" });
  const { context, page, own } = await openSignedIn(harness, peer);
  try {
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
