// Where the signed-in page's start-up goes over many notes, in Chromium (dev build): the device
// holds N notes (default 10,000; ORVU_BENCH_NOTES) and a session; the page is loaded again with
// a CPU profile running until its first screen, and prints its start-up marks, the profile's
// busiest functions, those of the 10 s after the first screen, and the main heap after them
// and a collection.
import { loadavg } from "node:os";
import { startBrowser } from "../test/browser.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { openSignedIn } from "./signed-in-page.ts";

const count = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const harness = await startBrowser({ pages: ["/", "/test/pages/smoke.html"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });

try {
  peer.control.seed({ count, seed: 7, user: "ada" });
  const { context, page, own } = await openSignedIn(harness, peer);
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
    // The 10 s after the first screen: what the start leaves behind on the main thread.
    await cdp.send("Profiler.start");
    await page.waitForTimeout(10_000);
    const after = (await cdp.send("Profiler.stop")) as { profile: CpuProfile };
    printProfile("  page in the 10 s after the first screen", after.profile, 30);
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
