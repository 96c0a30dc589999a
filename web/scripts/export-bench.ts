// Prints the export archive's figures and the command palette's keystroke latency, measured in
// Chromium, each beside a baseline of the same run and page: the archive against fflate's
// zipSync at level 0; the palette over 10,000 notes of about 2 KB, signed in to the local peer,
// against a bare scan of the same texts.
//   npm run bench:export [-- --palette | --archive] [--profile] [--trace] [--dev] [--query TEXT]
//   (one half only; --profile: the page's hottest functions while the palette is typed in;
//   --trace: the page's main-thread time by kind of work (script, style, layout, paint) then;
//   the palette runs the app's production build under the release policy, --dev the dev server;
//   --query: what is typed into the palette instead of "kitchen trav")
import { rolldown } from "rolldown";
import { build } from "vite";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadavg } from "node:os";
import { launchChromium, startBrowser } from "../test/browser.ts";
import { startTestPeer } from "../test/peer-harness.ts";
import { browse } from "../test/auth-support.ts";
import { notesOnDevice } from "../test/app-sign-in.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";
import { benchNotes } from "../bench/export-fixture.ts";
import { servePolicy } from "../bench/build-bench.ts";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const notesCount = 10_000;
const queryAt = process.argv.indexOf("--query");
const query = queryAt > 0 ? process.argv[queryAt + 1]! : "kitchen trav";

declare const exportBench: typeof import("../bench/export-bench.ts");

console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);


type CpuProfile = { nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number } }[]; samples?: number[]; timeDeltas?: number[] };

/** The functions that took the most time of their own, summed over the profile. */
function printHottest(cpu: CpuProfile): void {
  const byNode = new Map(cpu.nodes.map((n) => [n.id, n.callFrame]));
  const self = new Map<string, number>();
  (cpu.samples ?? []).forEach((id, i) => {
    const frame = byNode.get(id)!;
    const name = `${frame.functionName || "(anonymous)"} ${frame.url.replace(/^.*\/(src|node_modules)\//, "$1/")}:${frame.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + (cpu.timeDeltas?.[i] ?? 0) / 1000);
  });
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`${ms.toFixed(0).padStart(8)} ms  ${name}`);
}

const profile = process.argv.includes("--profile");
const trace = process.argv.includes("--trace");

type TraceEvent = { name: string; ph: string; ts: number; dur?: number; pid: number; tid: number; args?: { name?: string; data?: { type?: string } } };

/** Where the page's main thread spent the typing: time per trace event name, nested events
 *  counted in their parents too (a style recalculation inside a script is in both); then per
 *  typed character, the first round apart from the others (what is cold on the first keys),
 *  each key's share from its keydown to the next. */
function printTimeline(json: string, query: string, rounds: number): void {
  const events = (JSON.parse(json) as { traceEvents: TraceEvent[] }).traceEvents;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const onMain = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur).sort((a, b) => a.ts - b.ts);
  const total = new Map<string, number>();
  for (const e of onMain) total.set(e.name, (total.get(e.name) ?? 0) + e.dur! / 1000);
  const keys = rounds * query.length;
  for (const [name, ms] of [...total].sort((a, b) => b[1] - a[1]).slice(0, 14)) console.log(`${ms.toFixed(0).padStart(8)} ms  ${(ms / keys).toFixed(2).padStart(6)} ms/key  ${name}`);
  const downs = onMain.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown").map((e) => e.ts);
  // Emptying the field before a round is a key press of its own: its share is left out.
  const skipped = downs.length === keys + rounds;
  if (downs.length !== keys && !skipped) return console.log(`  (${downs.length} keydowns traced, ${keys} typed: no per-key split)`);
  const typedAt = downs.map((_, at) => (!skipped ? at : at % (query.length + 1) === 0 ? -1 : at - Math.floor(at / (query.length + 1)) - 1));
  const kinds = ["FunctionCall", "EventDispatch", "TimerFire", "UpdateLayoutTree", "Layout", "Paint", "MinorGC", "MajorGC"];
  const split = kinds.map(() => Array.from({ length: keys }, () => 0));
  let at = 0;
  for (const e of onMain) {
    while (at + 1 < downs.length && e.ts >= downs[at + 1]!) at++;
    const kind = kinds.indexOf(e.name);
    if (kind >= 0 && e.ts >= downs[0]! && typedAt[at]! >= 0) split[kind]![typedAt[at]!]! += e.dur! / 1000;
  }
  console.log(`  per key, main-thread ms by kind, round 1 | median of the later rounds:`);
  [...query].forEach((ch, i) => {
    const cells = kinds.map((kind, k) => {
      const later = Array.from({ length: rounds - 1 }, (_, r) => split[k]![(r + 1) * query.length + i]!).sort((a, b) => a - b);
      return `${kind} ${split[k]![i]!.toFixed(1)}|${(later[Math.floor(later.length / 2)] ?? 0).toFixed(1)}`;
    });
    console.log(`    ${ch === " " ? "␣" : ch}  ${cells.join("  ")}`);
  });
}
const dev = process.argv.includes("--dev");
const only = process.argv.includes("--palette") ? "palette" : process.argv.includes("--archive") ? "archive" : null;

// --- the archive -----------------------------------------------------------------------------
if (only !== "palette") {
  const bundle = await rolldown({ input: join(webRoot, "bench", "export-bench.ts"), logLevel: "silent" });
  const { output } = await bundle.generate({ format: "iife", name: "exportBench" });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(600_000);
    await page.addScriptTag({ content: output[0].code });
    const lines = await page.evaluate(() => exportBench.runExportBench(() => performance.now()));
    console.log(`Export archive, Chromium ${browser.version()}\n${lines.join("\n")}\n`);
  } finally {
    await browser.close();
  }
}

/** The app built for production and served under the release policy, with one browser. */
async function productionApp() {
  const outDir = mkdtempSync(join(tmpdir(), "orvu-palette-bench-"));
  await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "error", build: { outDir, emptyOutDir: true, minify: !profile } });
  const served = await servePolicy(outDir);
  const browser = await launchChromium();
  return {
    origin: served.origin,
    browser,
    open: async (path: string, options: { context: import("playwright-core").BrowserContext }) => {
      const page = await options.context.newPage();
      page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
      await page.goto(`${served.origin}${path}`);
      return page;
    },
    close: async () => {
      await browser.close();
      await served.close();
    },
  };
}

// --- the palette -----------------------------------------------------------------------------
const pct = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length * p) / 100))]!;
if (only !== "archive") {
  // Timings of React's development build say little about what a user sees: by default the app
  // is built as the shell embeds it and served under the release policy.
  const harness = dev ? await startBrowser({ pages: ["/"] }) : await productionApp();
  const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  try {
    const bodies = benchNotes(notesCount).map((note) => note.body);
    for (const body of bodies) peer.control.act({ op: "create", as: "ada", body });
    const context = await harness.browser.newContext();
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await harness.open(dev ? "/" : "/index.html", { context });
    page.setDefaultTimeout(600_000);
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
    const { args } = (await shellCalls(page, "open_external")).at(-1)!;
    const back = new URL(await browse(peer, args.url, "ada"));
    await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
    await page.locator("#pane-sidebar").waitFor();
    // Every note is on the device once the device's store holds them all (the pull may bring
    // the newest first) and the last one made is found by its title; then the page is left to
    // finish what a pull leaves behind, so the keystrokes are measured on a quiet page.
    for (;;) {
      const stored = await notesOnDevice(page);
      if (stored >= notesCount) break;
      await page.waitForTimeout(1000);
    }
    const last = bodies.at(-1)!.split("\n")[0]!.slice(2);
    const field = page.getByRole("combobox", { name: "Type a command or note title" });
    for (;;) {
      await page.locator("#pane-sidebar button").first().focus();
      await page.keyboard.press("Control+K");
      await field.fill(last);
      const found = await page.getByRole("option", { name: last }).count();
      await page.keyboard.press("Escape");
      if (found > 0) break;
      await page.waitForTimeout(1000);
    }
    await page.waitForTimeout(5000);
    await page.locator("#pane-sidebar button").first().focus();
    await page.keyboard.press("Control+K");
    await field.waitFor();
    // Keystroke to painted results: from the key event to a task after the next frame; and to
    // the settled results, the first such task that finds the list no longer busy (note texts
    // are searched in slices across frames, the best results so far painted meanwhile).
    await page.evaluate(() => {
      const w = window as any;
      w.__latency = [];
      w.__settled = [];
      const afterFrame = (then: () => void) => requestAnimationFrame(() => setTimeout(then, 0));
      // What the app asks of the server meanwhile (its sync's pulls list every note's summary).
      w.__requests = { since: performance.now(), lists: 0, other: 0 };
      new PerformanceObserver((entries) => {
        for (const entry of entries.getEntries()) if (/\/notes(\?|\/shared)/.test(entry.name)) w.__requests.lists++;
        else w.__requests.other++;
      }).observe({ type: "resource" });
      window.addEventListener(
        "keydown",
        () => {
          const start = performance.now();
          afterFrame(() => {
            w.__latency.push(performance.now() - start);
            const settle = () => (document.querySelector("#palette-results[aria-busy]") ? afterFrame(settle) : w.__settled.push(performance.now() - start));
            settle();
          });
        },
        true,
      );
    });
    const rounds = 5;
    const latencies: number[] = [];
    const settled: number[] = [];
    const perRound: string[] = [];
    if (trace) await harness.browser.startTracing(page, { categories: ["devtools.timeline"] });
    const cdp = profile ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.start");
    }
    for (let round = 0; round < rounds; round++) {
      await field.fill("");
      await page.evaluate(() => {
        (window as any).__latency = [];
        (window as any).__settled = [];
      });
      for (let i = 0; i < query.length; i++) {
        await page.keyboard.press(query[i] === " " ? "Space" : query[i]!);
        await page.waitForFunction((n) => (window as any).__settled.length > n, i);
      }
      const measured = await page.evaluate(() => ({ painted: (window as any).__latency as number[], settled: (window as any).__settled as number[] }));
      latencies.push(...measured.painted);
      settled.push(...measured.settled);
      perRound.push(`p50 ${pct(measured.painted, 50).toFixed(1)} / p95 ${pct(measured.painted, 95).toFixed(1)} (load ${loadavg()[0]!.toFixed(1)})`);
    }
    const requests = await page.evaluate(() => ({ ...(window as any).__requests, seconds: (performance.now() - (window as any).__requests.since) / 1000 }));
    if (cdp) printHottest((await cdp.send("Profiler.stop")).profile);
    if (trace) printTimeline((await harness.browser.stopTracing()).toString(), query, rounds);
    // The bare scan: the same texts, lower-cased and searched for each prefix, in the same page.
    const scans = await page.evaluate(
      ({ texts, q, rounds }) => {
        const took: number[] = [];
        let sink = 0;
        for (let round = 0; round < rounds; round++)
          for (let i = 1; i <= q.length; i++) {
            const prefix = q.slice(0, i);
            const start = performance.now();
            let hits = 0;
            for (const text of texts) if (text.toLowerCase().includes(prefix)) hits++;
            took.push(performance.now() - start);
            sink += hits;
          }
        return sink >= 0 ? took : [];
      },
      { texts: bodies, q: query, rounds },
    );
    const p50 = pct(latencies, 50);
    const p95 = pct(latencies, 95);
    const scan50 = pct(scans, 50);
    console.log(`Command palette over ${notesCount} notes of about 2 KB, typing “${query}” ${rounds} times, Chromium ${harness.browser.version()}, ${dev ? "development server" : "production build"}`);
    console.log(`  keystroke → results painted   p50 ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (goal < 50 ms)`);
    console.log(`  bare scan of the same texts   p50 ${scan50.toFixed(1)} ms, p95 ${pct(scans, 95).toFixed(1)} ms`);
    console.log(`  ratio p50 to the bare scan    ${(p50 / scan50).toFixed(2)}×`);
    console.log(`  keystroke → settled results   p50 ${pct(settled, 50).toFixed(1)} ms, p95 ${pct(settled, 95).toFixed(1)} ms`);
    perRound.forEach((line, round) => console.log(`  round ${round + 1} painted          ${line}`));
    console.log(`  requests while typing          ${requests.lists} note listings, ${requests.other} others in ${requests.seconds.toFixed(0)} s (a pull lists every note, 100 a page, every 30 s)`);
    // Which keystrokes are slow: the median over the rounds of each typed prefix.
    const byKey = [...query].map((ch, i) => `${ch === " " ? "␣" : ch} ${pct(latencies.filter((_, at) => at % query.length === i), 50).toFixed(0)}`);
    console.log(`  per keystroke (median ms)     ${byKey.join(", ")}`);
    await context.close();
  } finally {
    await harness.close();
    await peer.close();
  }
}
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
