// Prints the live-preview editor's cost against a plain CodeMirror Markdown editor
// (`markdown()`, the default highlight style, line wrapping) measured in the same run, on the
// production bench page in Chromium under the release policy:
//   1. 200 keystrokes after a warm-up at the start, the middle and the end of a 1 MiB note, and
//      200 caret moves: the editor's own work per key (update and measure) p95 and its ratio
//      (goal ≤ 1.5×), keydown to the next frame p95 (goal < 17 ms), tasks over 50 ms;
//   2. the render caches under churn: the note scrolled top to bottom twice, then 20 other
//      notes opened in turn: renders per pass, hit rates, duplicate in-flight requests (goal 0),
//      the mark-decoration cache's size and the JS heap after.
//   npm run bench:editor
// `npm run bench:editor -- surface` measures the editor surface instead (scripts/surface-bench.ts).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildBenchPage, servePolicy } from "../bench/build-bench.ts";
import { launchChromium } from "../test/browser.ts";
import { runSurfaceBench } from "./surface-bench.ts";

const keysPerPlace = 200;
const warmUp = 20;
const caretMoves = 200;

const outDir = mkdtempSync(join(tmpdir(), "orvu-editor-bench-"));
const pagePath = await buildBenchPage(outDir);
const served = await servePolicy(outDir);
const browser = await launchChromium(["--enable-precise-memory-info"]);

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}

interface Run {
  keys: { work: number[]; frame: number[]; longTasks: number };
  moves: { work: number[]; frame: number[]; longTasks: number };
}

const mode = process.argv[2] ?? "preview";

try {
  const page = await browser.newPage();
  if (mode === "surface") {
    page.setDefaultTimeout(600_000);
    page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
    await runSurfaceBench(page, served.origin);
  } else await previewBench(page);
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

  // One key at a time, as a typist: the next key goes once the last one's frame was measured.
  let taken = 0;
  const press = async (key: string) => {
    await page.keyboard.press(key);
    await page.evaluate((n) => window.bench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.bench.resetSamples());
    taken = 0;
  };

  const run = async (kind: "plain" | "preview"): Promise<Run> => {
    await page.evaluate((k) => window.bench.mount(k, "fixture"), kind);
    const keys = { work: [] as number[], frame: [] as number[], longTasks: 0 };
    for (const fraction of [0, 0.5, 1]) {
      await page.evaluate((f) => window.bench.place(f), fraction);
      await reset();
      for (let i = 0; i < warmUp; i++) await press("KeyA");
      await reset();
      for (let i = 0; i < keysPerPlace; i++) await press(i % 10 === 9 ? "Space" : "KeyX");
      const s = await page.evaluate(() => window.bench.samples());
      keys.work.push(...s.work);
      keys.frame.push(...s.frame);
      keys.longTasks += s.longTasks;
    }
    await page.evaluate(() => window.bench.place(0.3));
    await reset();
    for (let i = 0; i < caretMoves; i++) await press(i % 4 === 3 ? "ArrowRight" : "ArrowDown");
    const moves = await page.evaluate(() => window.bench.samples());
    return { keys, moves };
  };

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
    ["keystrokes keydown→frame p95 ms", (r: Run) => p95(r.keys.frame)],
    ["caret moves keydown→frame p95 ms", (r: Run) => p95(r.moves.frame)],
  ] as const) {
    const a = pick(plain);
    const b = pick(preview);
    console.log(`${label.padEnd(34)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}×`);
  }
  console.log(`${"tasks over 50 ms (keys + moves)".padEnd(34)} ${String(plain.keys.longTasks + plain.moves.longTasks).padStart(8)} ${String(preview.keys.longTasks + preview.moves.longTasks).padStart(8)}`);
  console.log("goals: work ratio ≤ 1.5×, keydown→frame p95 < 17 ms");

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
