// Prints the time of a first sign-in's sync of many notes in the real app page in Chromium
// (sign-in → every note in the page's database), against the sync engine alone in Node over the
// same peer (the ratio is what the page's views and database add), in alternating pairs, with
// the median ratio, its spread and the load. The app is built as the shell embeds it (--dev:
// the development server instead).
//   npm run bench:pull -- [notes=10000] [pairs=5] [--profile] [--dev]
//   (--profile: the page's hottest functions in the first pair, built unminified)
import { loadavg } from "node:os";
import { performance } from "node:perf_hooks";
import { createApiClient } from "../src/api/client.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { SyncEngine } from "../src/sync/sync-engine.ts";
import { build } from "vite";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTestPeer } from "../test/peer-harness.ts";
import { launchChromium, startBrowser } from "../test/browser.ts";
import { servePolicy } from "../bench/build-bench.ts";
import { browse } from "../test/auth-support.ts";
import { notesOnDevice } from "../test/app-sign-in.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";

const [count = 10_000, pairs = 5] = process.argv.slice(2).filter((a) => !a.startsWith("--")).map(Number);
let profile = process.argv.includes("--profile");
const dev = process.argv.includes("--dev");
const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

/** The app built for production and served under the release policy, with one browser. */
async function productionApp() {
  const outDir = mkdtempSync(join(tmpdir(), "orvu-pull-bench-"));
  await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "error", build: { outDir, emptyOutDir: true, minify: !profile } });
  const served = await servePolicy(outDir);
  const browser = await launchChromium();
  return {
    origin: served.origin,
    browser,
    open: async (path: string, options: { context: import("playwright-core").BrowserContext }) => {
      const page = await options.context.newPage();
      await page.goto(`${served.origin}${path === "/" ? "/index.html" : path}`);
      return page;
    },
    close: async () => {
      await browser.close();
      await served.close();
    },
  };
}
const harness = dev ? await startBrowser({ pages: ["/"] }) : await productionApp();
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
  const rows: { page: number; node: number; load: number }[] = [];
  for (let i = 0; i < pairs; i++) {
    const node = await engineAlone();
    const page = await pageSync();
    profile = false;
    const [load] = loadavg();
    rows.push({ page, node, load: load! });
    console.log(`pair ${i + 1}: app page in Chromium ${page.toFixed(0)} ms (sign-in → all in IndexedDB), engine alone in Node ${node.toFixed(0)} ms, ratio ${(page / node).toFixed(2)} (load ${load!.toFixed(1)})`);
  }
  const ratios = rows.map((r) => r.page / r.node).sort((a, b) => a - b);
  const median = ratios.length % 2 ? ratios[(ratios.length - 1) / 2]! : (ratios[ratios.length / 2 - 1]! + ratios[ratios.length / 2]!) / 2;
  console.log(`first sync of ${count} notes in Chromium${dev ? " (development server)" : ""}: ratio to the engine in Node median ${median.toFixed(2)} (spread ${ratios[0]!.toFixed(2)}–${ratios.at(-1)!.toFixed(2)}, loads ${rows.map((r) => r.load.toFixed(1)).join(", ")})`);
} finally {
  await harness.close();
  await peer.close();
}
