// Where the signed-in page's start-up goes over many notes, in Chromium (dev build): the device
// holds N notes (default 10,000; ORVU_BENCH_NOTES) and a session; the page is loaded again with
// a CPU profile running until its first screen, and prints its start-up marks, the profile's
// busiest functions, and the main heap after 10 s idle and a collection.
import { loadavg } from "node:os";
import { startBrowser } from "../test/browser.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { browse } from "../test/auth-support.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";

const count = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const adaId = "5b1e6a2c-7d3f-4e8a-9b0c-1d2e3f4a5b6c";
const harness = await startBrowser({ pages: ["/", "/test/pages/smoke.html"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });

try {
  peer.control.seed({ count, seed: 7, user: "ada" });
  const own = (peer.control.notes() as { notes: { id: string; ownerId: string; body: string; pinned: boolean; archived: boolean; trashed: boolean; revision: number }[] }).notes.filter((n) => n.ownerId === adaId);
  const context = await harness.browser.newContext({ locale: "en-US", viewport: { width: 1200, height: 800 } });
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
  for (let round = 0; round < 2; round++) {
    // The first reload warms the dev server's transforms; the second is measured.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
    await page.reload();
    await page.waitForFunction(() => performance.getEntriesByName("orvu:first-screen").length > 0, null, { timeout: 600_000 });
    const { profile } = (await cdp.send("Profiler.stop")) as { profile: CpuProfile };
    const marks = await page.evaluate(() => performance.getEntriesByType("mark").filter((m) => m.name.startsWith("orvu:")).map((m) => `${m.name}=${m.startTime.toFixed(0)}`));
    if (round === 0) continue;
    console.log(`startup profile: ${own.length} notes; load average ${loadavg().map((n) => n.toFixed(2)).join(" ")}`);
    console.log(`  marks (ms since navigation): ${marks.join(" ")}`);
    printProfile("  page until first screen", profile, 30);
    await page.waitForTimeout(10_000);
    await cdp.send("HeapProfiler.enable");
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
    console.log(`  main heap after 10 s idle: ${(heap.usedSize / 1048576).toFixed(1)} MiB`);
  }
  await context.close();
} finally {
  await harness.close();
  await peer.close();
}
