// Prints the live-preview editor's cost against a plain CodeMirror Markdown editor
// (`markdown()`, the default highlight style, line wrapping) measured in the same run, on the
// production bench page in Chromium under the release policy:
//   1. 200 keystrokes after a warm-up at the start, the middle and the end of a 1 MiB note, and
//      200 caret moves: the editor's own work per key (update and measure) p95 and its ratio
//      (goal ≤ 1.5×), keydown to the painted frame that shows the key p95 (goal < 17 ms; each
//      key is sent at a seeded random point of a frame, as a typist's keys fall), tasks over 50 ms,
//      and for the bare text area, the plain and the live-preview editor that time split into the
//      wait from the key to the start of the frame that shows it and that frame's own rendering,
//      with the share of keys the very next frame showed;
//   2. the render caches under churn: the note scrolled top to bottom twice, then 20 other
//      notes opened in turn: renders per pass, hit rates, duplicate in-flight requests (goal 0),
//      the mark-decoration cache's size and the JS heap after.
//   npm run bench:editor
// `npm run bench:editor -- texts` types into hostile and long notes instead (scripts/typing-bench.ts),
// `-- texts --webkit` the same in the shell's WebKitGTK (inside testing/shell/session.sh);
// `npm run bench:editor -- surface` measures the editor surface instead (scripts/surface-bench.ts);
// `npm run bench:editor -- profile` builds the page unminified and prints where the caret
// moves' time goes in each editor (Chromium's CPU profile); `-- trace` runs the plain and the
// live-preview editor under Chromium's tracing and prints their tasks over 50 ms with what ran
// inside them, and where the keys' time to their frame went.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildBenchPage, servePolicy } from "../bench/build-bench.ts";
import { launchChromium } from "../test/browser.ts";
import { seededRandom } from "../../testing/peer/random.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { runSurfaceBench } from "./surface-bench.ts";
import { runTypingBench, runTypingBenchInShell } from "./typing-bench.ts";
import { markTime, printKeyFrames, printLongTasks } from "./trace-tasks.ts";

const keysPerPlace = 200;
const warmUp = 20;
const caretMoves = 200;

const mode = process.argv[2] ?? "preview";
const outDir = mkdtempSync(join(tmpdir(), "orvu-editor-bench-"));
const pagePath = await buildBenchPage(outDir, { minify: mode !== "profile" && mode !== "trace" && !process.argv.includes("--profile") && !process.argv.includes("--trace") });
const served = await servePolicy(outDir);
if (mode === "texts" && process.argv.includes("--webkit")) {
  try {
    await runTypingBenchInShell(`${served.origin}${pagePath}`);
  } finally {
    await served.close();
    rmSync(outDir, { recursive: true, force: true });
  }
  process.exit(0);
}
const browser = await launchChromium(["--enable-precise-memory-info"]);

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? 0;

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}

interface Samples {
  work: number[];
  frame: number[];
  wait: number[];
  render: number[];
  late: number[];
  phase: number[];
  longTasks: number;
  longTaskStarts: number[];
}

interface Run {
  keys: Samples;
  moves: Samples;
  firstWalk: Samples;
}

const seed = 1607;

try {
  const page = await browser.newPage();
  if (mode === "surface") {
    page.setDefaultTimeout(600_000);
    page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
    await runSurfaceBench(page, served.origin);
  } else if (mode === "profile") await caretProfile(page);
  else if (mode === "texts") await runTypingBench(page, `${served.origin}${pagePath}`);
  else await previewBench(page);
} finally {
  await browser.close();
  await served.close();
  rmSync(outDir, { recursive: true, force: true });
}

async function previewBench(page: import("playwright-core").Page): Promise<void> {
  page.setDefaultTimeout(300_000);
  page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
  await page.goto(`${served.origin}${pagePath}`);
  await page.waitForFunction(() => typeof window.bench?.mount === "function");
  const length = await page.evaluate(() => window.bench.fixtureLength());

  // One key at a time, as a typist: the next key goes once the last one's frame was measured,
  // at a random point of a frame interval (the same seeded points for both editors).
  const interval = await page.evaluate(() => window.bench.measureFrameInterval());
  let taken = 0;
  let random = seededRandom(seed);
  const press = async (key: string) => {
    await page.evaluate((f) => window.bench.atFramePhase(f), random());
    await page.keyboard.press(key);
    await page.evaluate((n) => window.bench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.bench.resetSamples());
    taken = 0;
  };

  const run = async (kind: "plain" | "preview" | "textarea"): Promise<Run> => {
    random = seededRandom(seed);
    await page.evaluate((k) => window.bench.mount(k, "fixture"), kind);
    const keys: Samples = { work: [], frame: [], wait: [], render: [], late: [], phase: [], longTasks: 0, longTaskStarts: [] };
    for (const fraction of [0, 0.5, 1]) {
      await page.evaluate((f) => window.bench.place(f), fraction);
      await reset();
      for (let i = 0; i < warmUp; i++) await press("KeyA");
      await reset();
      for (let i = 0; i < keysPerPlace; i++) await press(i % 10 === 9 ? "Space" : "KeyX");
      const s = await page.evaluate(() => window.bench.samples());
      keys.work.push(...s.work);
      keys.frame.push(...s.frame);
      keys.wait.push(...s.wait);
      keys.render.push(...s.render);
      keys.late.push(...s.late);
      keys.phase.push(...s.phase);
      keys.longTasks += s.longTasks;
      keys.longTaskStarts.push(...s.longTaskStarts);
    }
    // The moves walk the same stretch twice: the first walk meets its formulas and diagrams for
    // the first time (their renders wait for idle moments between moves); the second, once those
    // have settled, is the editor's own work on a caret move.
    const walk = async () => {
      await page.evaluate(() => window.bench.place(0.3));
      await reset();
      for (let i = 0; i < caretMoves; i++) await press(i % 4 === 3 ? "ArrowRight" : "ArrowDown");
      return page.evaluate(() => window.bench.samples());
    };
    const firstWalk = await walk();
    await page.evaluate(() => window.bench.settle());
    const moves = await walk();
    return { keys, moves, firstWalk };
  };

  if (mode === "trace") {
    // Each editor's whole run under Chromium's tracing: the tasks over 50 ms that the figures
    // count, with what ran in them, and where the keys' time to their frame went.
    for (const kind of ["plain", "preview"] as const) {
      const browser = page.context().browser()!;
      await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8.execute", "toplevel", "blink.user_timing"] });
      const origin = await page.evaluate(() => window.bench.mark("bench-origin"));
      const r = await run(kind);
      const trace = JSON.parse((await browser.stopTracing()).toString("utf8")) as { traceEvents: never[] };
      const at = markTime(trace.traceEvents, "bench-origin");
      const counted = [...r.keys.longTaskStarts, ...r.moves.longTaskStarts].map((t) => (at ?? 0) + (t - origin) * 1000);
      console.log(`\n== ${kind}: tasks over 50 ms while keys and moves were measured (keys ${r.keys.longTasks}, moves ${r.moves.longTasks}; first walk ${r.firstWalk.longTasks}) ==`);
      // A task the page saw begin within 3 ms of the trace's.
      printLongTasks(trace.traceEvents, 50, (ts) => at !== null && counted.some((c) => Math.abs(c - ts) < 3000));
      console.log(`\n== ${kind}: keys and moves slower than 17 ms to their frame ==`);
      printKeyFrames(trace.traceEvents, 17);
    }
    return;
  }
  console.error("measuring a bare text area (the browser's floor)…");
  const floor = await run("textarea");
  console.error("measuring the plain editor…");
  const plain = await run("plain");
  console.error("measuring the live-preview editor…");
  const preview = await run("preview");
  const f = (n: number) => n.toFixed(2).padStart(8);
  console.log(`editor bench: ${length} units (1 MiB fixture), Chromium, production build`);
  console.log(`${"".padEnd(34)}   plain  preview   ratio`);
  for (const [label, pick] of [
    [`keystrokes (${3 * keysPerPlace}) work p95 ms`, (r: Run) => p95(r.keys.work)],
    [`caret moves (${caretMoves}) work p95 ms`, (r: Run) => p95(r.moves.work)],
    ["  first walk, renders due, work p95", (r: Run) => p95(r.firstWalk.work)],
    ["keystrokes keydown→frame p95 ms", (r: Run) => p95(r.keys.frame)],
    ["caret moves keydown→frame p95 ms", (r: Run) => p95(r.moves.frame)],
    ["  first walk keydown→frame p95", (r: Run) => p95(r.firstWalk.frame)],
    ["keystrokes keydown→frame median ms", (r: Run) => median(r.keys.frame)],
    ["caret moves keydown→frame median ms", (r: Run) => median(r.moves.frame)],
  ] as const) {
    const a = pick(plain);
    const b = pick(preview);
    console.log(`${label.padEnd(34)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}×${label.includes("frame") ? `   text area ${f(pick(floor)).trim()}` : ""}`);
  }
  console.log(`${"tasks over 50 ms (keys + moves)".padEnd(34)} ${String(plain.keys.longTasks + plain.moves.longTasks).padStart(8)} ${String(preview.keys.longTasks + preview.moves.longTasks).padStart(8)}   first walk ${plain.firstWalk.longTasks} / ${preview.firstWalk.longTasks}`);
  const phases = [...floor.keys.phase, ...floor.moves.phase, ...plain.keys.phase, ...plain.moves.phase, ...preview.keys.phase, ...preview.moves.phase].sort((a, b) => a - b);
  const quartiles = [0.25, 0.5, 0.75].map((q) => phases[Math.floor(q * phases.length)].toFixed(2)).join(" / ");
  console.log(`keys sent at seeded random points of the ${interval.toFixed(2)} ms frame (seed ${seed}); arrival in the frame, quartiles ${quartiles}`);
  // Where keydown→frame goes: the wait from the key to the start of the frame that shows it,
  // then that frame's own rendering; and the share of keys the very next frame showed.
  console.log("keydown→frame split, p95 / median ms: key → start of the frame that shows it | that frame's rendering | shown in the next frame");
  const split = (s: Samples) => {
    const next = s.late.filter((n) => n === 0).length / Math.max(1, s.late.length);
    return `${p95(s.wait).toFixed(2).padStart(6)} / ${median(s.wait).toFixed(2).padStart(5)} | ${p95(s.render).toFixed(2).padStart(6)} / ${median(s.render).toFixed(2).padStart(5)} | ${(next * 100).toFixed(1).padStart(5)}%`;
  };
  for (const [name, r] of [["text area", floor], ["plain", plain], ["preview", preview]] as const) {
    console.log(`  ${`${name} keystrokes`.padEnd(22)} ${split(r.keys)}`);
    console.log(`  ${`${name} caret moves`.padEnd(22)} ${split(r.moves)}`);
  }
  console.log("goals: work ratio ≤ 1.5×, keydown→frame p95 < 17 ms (keydown from the key event's time stamp to the painted frame that shows it)");

  console.error("churning the render caches…");
  await page.evaluate(() => window.bench.mount("preview", "fixture"));
  const churn = await page.evaluate(() => window.bench.churn());
  console.log("render caches under churn (scroll top to bottom twice, then 20 other notes):");
  churn.passes.forEach((pass, i) => console.log(`  pass ${i + 1}: renders math ${pass.math}, diagrams ${pass.diagrams}, tokens ${pass.tokens}`));
  console.log(`  20 other notes: renders math ${churn.others.math}, diagrams ${churn.others.diagrams}, tokens ${churn.others.tokens}`);
  const c = churn.caches;
  const pct = (n: number) => `${(n * 100).toFixed(1)}%`;
  console.log(`  math cache ${c.math.size}/500 hit rate ${pct(c.math.hitRate)}; diagram cache ${c.diagrams.size}/100 hit rate ${pct(c.diagrams.hitRate)}; token cache ${c.tokens.size}/400 hit rate ${pct(c.tokens.hitRate)}`);
  console.log(`  duplicate in-flight requests ${c.duplicates} (goal 0); mark decorations ${c.markDecorations}; JS heap ${c.heapMiB.toFixed(1)} MiB`);
}

// The caret moves of the bench under Chromium's profiler, plain and preview in turn.
async function caretProfile(page: import("playwright-core").Page): Promise<void> {
  page.setDefaultTimeout(300_000);
  await page.goto(`${served.origin}${pagePath}`);
  await page.waitForFunction(() => typeof window.bench?.mount === "function");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  let taken = 0;
  const press = async (key: string) => {
    await page.keyboard.press(key);
    await page.evaluate((n) => window.bench.samplesTaken(n), ++taken);
  };
  for (const kind of ["plain", "preview"] as const) {
    await page.evaluate((k) => window.bench.mount(k, "fixture"), kind);
    // As the bench's measured walk: the same stretch once before, and its renders settled.
    await page.evaluate(() => window.bench.place(0.3));
    for (let i = 0; i < caretMoves; i++) await press(i % 4 === 3 ? "ArrowRight" : "ArrowDown");
    await page.evaluate(() => window.bench.settle());
    await page.evaluate(() => window.bench.place(0.3));
    await page.evaluate(() => window.bench.resetSamples());
    taken = 0;
    await cdp.send("Profiler.start");
    for (let i = 0; i < caretMoves; i++) await press(i % 4 === 3 ? "ArrowRight" : "ArrowDown");
    const { profile } = (await cdp.send("Profiler.stop")) as { profile: CpuProfile };
    const s = await page.evaluate(() => window.bench.samples());
    const sum = (v: number[]) => v.reduce((a, b) => a + b, 0);
    const moved = s.work.filter((_, i) => s.viewport[i]);
    const still = s.work.filter((_, i) => !s.viewport[i]);
    console.log(`${kind}: caret moves (${caretMoves}) work p95 ${p95(s.work).toFixed(2)} ms, sum ${sum(s.work).toFixed(0)} ms; preview pass p95 ${p95(s.pass).toFixed(2)} ms, sum ${sum(s.pass).toFixed(0)} ms`);
    const parsed = s.work.filter((_, i) => s.parsed[i]);
    console.log(`  ${moved.length} moves changed the viewport: work p95 ${p95(moved).toFixed(2)} ms; the other ${still.length}: work p95 ${p95(still).toFixed(2)} ms; ${parsed.length} took a further parse: work p95 ${p95(parsed).toFixed(2)} ms`);
    printProfile(`${kind} caret moves`, profile, 30);
  }
}
