// Where a signed-in start allocates (npm run bench:startup-allocations): the app's production
// build, unminified so that functions keep their names, served to Chromium over the local peer
// holding N notes (default 10,000; ORVU_BENCH_NOTES). After a first sign-in and sync, the page
// is reloaded with V8's sampling heap profiler on, garbage included, and left 10 s idle. Printed:
// the main thread's heap in use over time, what the heap still holds after a collection (by
// kind and constructor), then the bytes allocated during the start by the functions that
// allocated most (self) and by the app's own functions below which they ran (total), and the
// workers started. This is Chromium's engine, not the shell's: it shows what
// the app's code allocates, not what WebKit keeps.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { preview } from "vite";
import { launchChromium, webRoot } from "../test/browser.ts";
import { installFakeShell } from "../test/fake-shell-bridge.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { signInAsAda } from "./signed-in-page.ts";

const count = Number(process.env.ORVU_BENCH_NOTES ?? 10_000);
const outDir = mkdtempSync(join(tmpdir(), "orvu-alloc-dist-"));
execFileSync("npx", ["vite", "build", "--minify", "false", "--outDir", outDir, "--logLevel", "error"], { cwd: webRoot, stdio: "inherit" });
const server = await preview({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), build: { outDir }, preview: { port: 0, host: "127.0.0.1" }, logLevel: "error" });
const address = server.httpServer.address();
if (!address || typeof address === "string") throw new Error("preview server has no port");
const origin = `http://127.0.0.1:${address.port}`;
const peer = await startTestPeer({ devMode: true, allowedOrigins: [origin] });
const browser = await launchChromium();

interface ProfileNode {
  callFrame: { functionName: string; url: string; lineNumber: number };
  selfSize: number;
  children: ProfileNode[];
}

const mib = (n: number) => `${(n / 1048576).toFixed(1)} MiB`;
const where = (frame: ProfileNode["callFrame"]) => `${frame.functionName || "(anonymous)"} ${frame.url.replace(/^.*\//, "")}:${frame.lineNumber + 1}`;
const ours = (frame: ProfileNode["callFrame"]) => /\/assets\/(?!vendor)/.test(frame.url) && frame.url.startsWith(origin);

try {
  peer.control.seed({ count, seed: 7, user: "ada" });
  const context = await browser.newContext({ locale: "en-US", viewport: { width: 1200, height: 800 } });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  const page = await context.newPage();
  page.setDefaultTimeout(600_000);
  await page.goto(`${origin}/`);
  await signInAsAda(page, peer);
  // Every note in the device's database before the measured start.
  await page.waitForFunction(async (n) => {
    let total = 0;
    for (const { name } of await indexedDB.databases()) {
      const db = await new Promise<IDBDatabase>((res, rej) => { const r = indexedDB.open(name!); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
      if (db.objectStoreNames.contains("notes")) total += await new Promise<number>((res) => { const c = db.transaction("notes").objectStore("notes").count(); c.onsuccess = () => res(c.result); });
      db.close();
    }
    return total >= n;
  }, count, { polling: 1000 });
  await page.waitForTimeout(3000);

  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.startSampling", { samplingInterval: 8192, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  const workers: string[] = [];
  page.on("worker", (w) => workers.push(w.url().replace(/^.*\//, "")));
  const started = Date.now();
  const usage: string[] = [];
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      try {
        const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
        usage.push(`${((Date.now() - started) / 1000).toFixed(1)}s ${(usedSize / 1048576).toFixed(0)}`);
      } catch {
        // navigating
      }
      await new Promise((r) => setTimeout(r, 500));
    }
  })();
  await page.reload();
  await page.waitForSelector("#pane-list");
  await page.waitForTimeout(10_000);
  sampling = false;
  await sampler;
  const { profile } = (await cdp.send("HeapProfiler.stopSampling")) as { profile: { head: ProfileNode } };
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  // What stays: the heap after the collection, by kind and constructor, self sizes.
  const chunks: string[] = [];
  const onChunk = (e: { chunk: string }) => chunks.push(e.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
  const snapshot = JSON.parse(chunks.join("")) as { snapshot: { meta: { node_fields: string[]; node_types: [string[]] } }; nodes: number[]; strings: string[] };
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const [typeAt, nameAt, sizeAt] = ["type", "name", "self_size"].map((f) => fields.indexOf(f));
  const kept = new Map<string, { bytes: number; count: number }>();
  for (let at = 0; at < snapshot.nodes.length; at += fields.length) {
    const type = types[snapshot.nodes[at + typeAt]];
    const name = type === "object" || type === "closure" || type === "native" ? `${type} ${snapshot.strings[snapshot.nodes[at + nameAt]]}` : type;
    const entry = kept.get(name) ?? { bytes: 0, count: 0 };
    entry.bytes += snapshot.nodes[at + sizeAt];
    entry.count++;
    kept.set(name, entry);
  }
  const keptTop = [...kept].sort((a, b) => b[1].bytes - a[1].bytes).slice(0, 25).map(([k, v]) => `    ${mib(v.bytes).padStart(10)} ${String(v.count).padStart(8)}  ${k.slice(0, 100)}`).join("\n");

  const self = new Map<string, number>();
  const total = new Map<string, number>();
  let all = 0;
  const walk = (node: ProfileNode, stack: string[]) => {
    const here = where(node.callFrame);
    const next = ours(node.callFrame) && !stack.includes(here) ? [...stack, here] : stack;
    if (node.selfSize > 0) {
      all += node.selfSize;
      self.set(here, (self.get(here) ?? 0) + node.selfSize);
      for (const frame of next) total.set(frame, (total.get(frame) ?? 0) + node.selfSize);
    }
    for (const child of node.children) walk(child, next);
  };
  walk(profile.head, []);
  const top = (map: Map<string, number>, n: number) => [...map].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `    ${mib(v).padStart(10)}  ${k}`).join("\n");
  console.log(`startup allocations: ${count} notes, Chromium, production build unminified; load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  console.log(`  main heap used (MiB) over the start: ${usage.join(", ")}`);
  console.log(`  after 10 s idle and a collection: ${mib(usedSize)}; allocated during the start (sampled, garbage included): ${mib(all)}`);
  console.log(`  workers started: ${workers.join(", ") || "none"}`);
  console.log(`  kept after the collection, by kind (self bytes, count):\n${keptTop}`);
  console.log(`  by function (self):\n${top(self, 30)}`);
  console.log(`  by the app's functions (total, anything below them):\n${top(total, 40)}`);
  await context.close();
} finally {
  await browser.close();
  await peer.close();
  await new Promise<void>((resolve) => server.httpServer.close(() => resolve()));
  rmSync(outDir, { recursive: true, force: true });
}
