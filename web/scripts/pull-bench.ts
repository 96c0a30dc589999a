// Prints the time of a first sign-in's sync of many notes in the real app page in Chromium
// (sign-in → every note in the page's database), against the sync engine alone in Node over the
// same peer (the ratio is what the page's views and database add) and against the same requests
// as a plain fetch loop in a page of the app's origin in the same browser, four in flight (what
// the browser's own network path costs), in alternating runs, with the median ratios, their
// spread and the load. The app is built as the shell embeds it (--dev: the development server
// instead).
//   npm run bench:pull -- [notes=10000] [pairs=5] [--profile] [--dev] [--keys] [--cpu=N] [--against=ROOT]
//   (--profile: the page's hottest functions in the first pair, built unminified, the whole
//    profile written to the file PULL_BENCH_PROFILE names when set;
//    --keys: keys typed into the list's search field while the sync runs and as many once it
//    is over, each timed from its keydown to the painting of the first frame whose rows show
//    the field's query, as p95 during against p95 after; --cpu=N: both pages' main threads
//    slowed N times, as a slower web engine would run them; --against=ROOT: the app of another
//    web root, an older checkout's, synced in turn in each pair and compared)
import { loadavg } from "node:os";
import { performance } from "node:perf_hooks";
import { createApiClient } from "../src/api/client.ts";
import { MemoryNoteRepository } from "../src/store/repository.ts";
import { NoteStore } from "../src/store/note-store.ts";
import { SyncEngine } from "../src/sync/sync-engine.ts";
import { build } from "vite";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTestPeer } from "../test/peer-harness.ts";
import { launchChromium, startBrowser } from "../test/browser.ts";
import { servePolicy } from "../bench/build-bench.ts";
import { browse } from "../test/auth-support.ts";
import { notesOnDevice } from "../test/app-sign-in.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";

const [count = 10_000, pairs = 5] = process.argv.slice(2).filter((a) => !a.startsWith("--")).map(Number);
let profile = process.argv.includes("--profile");
const dev = process.argv.includes("--dev");
const keys = process.argv.includes("--keys");
const slowdown = Number(process.argv.find((a) => a.startsWith("--cpu="))?.slice(6) ?? 1);

async function slowed(context: import("playwright-core").BrowserContext, page: import("playwright-core").Page) {
  if (slowdown === 1) return;
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
}
const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

type BrowserContext = import("playwright-core").BrowserContext;
type App = { origin: string; open: (path: string, options: { context: BrowserContext }) => Promise<import("playwright-core").Page>; close: () => Promise<void> };

/** The app of the web root built for production and served under the release policy. */
async function builtApp(root: string): Promise<App> {
  const outDir = mkdtempSync(join(tmpdir(), "orvu-pull-bench-"));
  await build({ root, configFile: join(root, "vite.config.ts"), logLevel: "error", build: { outDir, emptyOutDir: true, minify: !profile } });
  const served = await servePolicy(outDir);
  return {
    origin: served.origin,
    open: async (path, options) => {
      const page = await options.context.newPage();
      await page.goto(`${served.origin}${path === "/" ? "/index.html" : path}`);
      return page;
    },
    close: () => served.close(),
  };
}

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
// --against=ROOT: the app of another web root (an older checkout) synced too in each pair, in
// turn with this one, so a change is compared in the same run.
const againstRoot = process.argv.find((a) => a.startsWith("--against="))?.slice(10);
const other = againstRoot && !dev ? await builtApp(againstRoot) : undefined;
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin, ...(other ? [other.origin] : [])] });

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

/** Starts counting the page's main-thread work; the function answers what was done since, as a text. */
async function mainThreadMetrics(context: import("playwright-core").BrowserContext, page: import("playwright-core").Page): Promise<() => Promise<string>> {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const read = async () => Object.fromEntries(((await cdp.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] }).metrics.map((m) => [m.name, m.value]));
  const before = await read();
  return async () => {
    const after = await read();
    const ms = (name: string) => (((after[name] ?? 0) - (before[name] ?? 0)) * 1000).toFixed(0);
    const n = (name: string) => (after[name] ?? 0) - (before[name] ?? 0);
    return `tasks ${ms("TaskDuration")} ms, script ${ms("ScriptDuration")} ms, ${n("LayoutCount")} layouts ${ms("LayoutDuration")} ms, ${n("RecalcStyleCount")} style recalculations ${ms("RecalcStyleDuration")} ms`;
  };
}

// The pull's requests without the app: listings page by page, then every note, four at a time.
async function rawLoopInPage(): Promise<number> {
  const context = await harness.browser.newContext();
  try {
    const page = await harness.open("/", { context });
    await slowed(context, page);
    const metrics = await mainThreadMetrics(context, page);
    const result = await page.evaluate(async ([base, token]) => {
      const headers = { accept: "application/json", authorization: `Bearer ${token}`, "x-orvu-device": "bench-raw" };
      const started = performance.now();
      const ids: string[] = [];
      const list = async (first: string) => {
        let cursor: string | null = null;
        do {
          const page: { items: { id: string }[]; nextCursor: string | null } = await (await fetch(base + first + (cursor === null ? "" : `&cursor=${encodeURIComponent(cursor)}`), { headers, credentials: "omit" })).json();
          for (const n of page.items) ids.push(n.id);
          cursor = page.nextCursor;
        } while (cursor !== null);
      };
      for (const view of ["notes", "archive", "trash"]) await list(`/notes?view=${view}&limit=100`);
      await list("/notes/shared?limit=100");
      let next = 0;
      const worker = async () => {
        while (next < ids.length) {
          const id = ids[next++]!;
          await (await fetch(`${base}/notes/${id}`, { headers, credentials: "omit" })).json();
        }
      };
      await Promise.all([worker(), worker(), worker(), worker()]);
      return { ms: performance.now() - started, notes: ids.length };
    }, [`${peer.url}/api/v1`, "ada-token"] as const);
    if (result.notes !== count) throw new Error(`the raw loop listed ${result.notes} of ${count} notes`);
    console.log(`  raw loop page's main thread: ${await metrics()}`);
    return result.ms;
  } finally {
    await context.close();
  }
}

// Each key timed from its keydown to the frame whose rows show the field's query (a task
// posted from that frame's callback runs once it is painted).
const installKeyTimes = () => {
  const w = window as unknown as { __keyTimes: number[] };
  w.__keyTimes = [];
  const input = document.querySelector<HTMLInputElement>("#pane-list input[type=search]")!;
  input.addEventListener(
    "keydown",
    (event) => {
      const start = event.timeStamp;
      const look = () => {
        const cells = document.querySelector<HTMLElement>("#pane-list .cells");
        if (cells && cells.dataset.query === input.value) {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => w.__keyTimes.push(performance.now() - start);
          channel.port2.postMessage(0);
        } else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    },
    true,
  );
};
const keyCycle = ["n", "o", "t", "e", "Backspace", "Backspace", "Backspace", "Backspace"];

/** Types the cycle of keys into the search field until `done` (or `most` keys); answers the new times. */
async function typeKeys(page: import("playwright-core").Page, done: () => boolean, most = Infinity): Promise<number[]> {
  const field = page.locator("#pane-list input[type=search]");
  const before = await page.evaluate(() => (window as unknown as { __keyTimes: number[] }).__keyTimes.length);
  let sent = 0;
  while (!done() && sent < most) {
    await field.focus();
    await page.keyboard.press(keyCycle[sent % keyCycle.length]!);
    sent++;
    await page.waitForTimeout(120 + Math.random() * 80);
  }
  await page.waitForTimeout(1500);
  return (await page.evaluate(() => (window as unknown as { __keyTimes: number[] }).__keyTimes)).slice(before);
}
const p95 = (xs: number[]) => (xs.length === 0 ? NaN : [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))]!);

async function pageSync(app: Pick<App, "open"> = harness): Promise<{ ms: number; during?: number[]; after?: number[] }> {
  const context = await harness.browser.newContext();
  try {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await app.open("/", { context });
    page.setDefaultTimeout(1_800_000);
    await slowed(context, page);
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
    const { args } = (await shellCalls(page, "open_external")).at(-1)!;
    const back = new URL(await browse(peer, args.url, "ada"));
    const cdp = profile ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.start");
    }
    const metrics = await mainThreadMetrics(context, page);
    const started = performance.now();
    await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
    let synced = false;
    let typing: Promise<number[]> | undefined;
    if (keys) {
      await page.locator("#pane-list input[type=search]").waitFor();
      await page.evaluate(installKeyTimes);
      typing = typeKeys(page, () => synced);
    }
    for (;;) {
      if ((await notesOnDevice(page)) >= count) break;
      await page.waitForTimeout(100);
    }
    synced = true;
    const ms = performance.now() - started;
    console.log(`  app page's main thread over the sync: ${await metrics()}`);
    if (cdp) {
      const cpu = (await cdp.send("Profiler.stop")).profile as CpuProfile;
      printProfile("the page during the first sync", cpu, 30);
      if (process.env.PULL_BENCH_PROFILE) writeFileSync(process.env.PULL_BENCH_PROFILE, JSON.stringify(cpu));
    }
    if (!typing) return { ms };
    const during = await typing;
    // The list's usual pace: the same keys once the sync is over and the page has settled.
    await page.waitForTimeout(5000);
    const later = await typeKeys(page, () => false, during.length);
    return { ms, during, after: later };
  } finally {
    await context.close();
  }
}

try {
  peer.control.seed({ count, seed: 42 });
  await engineAlone(); // warms the peer and the client once
  const rows: { page: number; node: number; raw: number; load: number; against?: number }[] = [];
  for (let i = 0; i < pairs; i++) {
    const node = await engineAlone();
    const raw = await rawLoopInPage();
    // In turn, which of the two apps goes first.
    const againstFirst = other && i % 2 === 1 ? (await pageSync(other)).ms : undefined;
    const { ms: page, during, after } = await pageSync();
    const against = againstFirst ?? (other ? (await pageSync(other)).ms : undefined);
    profile = false;
    const [load] = loadavg();
    rows.push({ page, node, raw, load: load!, against });
    if (against !== undefined) console.log(`  the app of ${againstRoot}: ${against.toFixed(0)} ms; this one against it ${(page / against).toFixed(2)}`);
    console.log(
      `pair ${i + 1}: app page in Chromium ${page.toFixed(0)} ms (sign-in → all in IndexedDB), engine alone in Node ${node.toFixed(0)} ms, raw fetch loop in a page ${raw.toFixed(0)} ms; ratio to Node ${(page / node).toFixed(2)}, to the raw loop ${(page / raw).toFixed(2)} (load ${load!.toFixed(1)})`,
    );
    if (during && after)
      console.log(`  search keys → list painted: during the sync p95 ${p95(during).toFixed(0)} ms (${during.length} keys), after it p95 ${p95(after).toFixed(0)} ms (${after.length} keys), ratio ${(p95(during) / p95(after)).toFixed(2)}`);
  }
  const median = (xs: number[]) => (xs.length % 2 ? xs[(xs.length - 1) / 2]! : (xs[xs.length / 2 - 1]! + xs[xs.length / 2]!) / 2);
  const summary = (ratios: number[]) => {
    const sorted = [...ratios].sort((a, b) => a - b);
    return `median ${median(sorted).toFixed(2)} (spread ${sorted[0]!.toFixed(2)}–${sorted.at(-1)!.toFixed(2)})`;
  };
  console.log(`first sync of ${count} notes in Chromium${dev ? " (development server)" : ""}${slowdown === 1 ? "" : ` (pages slowed ${slowdown}×)`}: ratio to the engine in Node ${summary(rows.map((r) => r.page / r.node))}, to the raw fetch loop in a page ${summary(rows.map((r) => r.page / r.raw))} ${other ? `, to the app of ${againstRoot} ${summary(rows.map((r) => r.page / r.against!))}` : ""} (loads ${rows.map((r) => r.load.toFixed(1)).join(", ")})`);
} finally {
  await harness.close();
  await other?.close();
  await peer.close();
}
