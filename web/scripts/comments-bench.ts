// Typing on a 1 MiB note with 100 open comment threads highlighted, and with 100 whose quotes are
// gone from the text, against the same note without threads measured in the same run, on a
// production build in Chromium under the release policy: the editor's own work per key p95 and its
// ratio, keydown to the next frame p95 (goal < 17 ms), and what a commit costs the marks: the
// rule (against a full recompute of the same marks) and the editor's new layer; and, for a live
// note, resolving the threads' anchors one by one against resolving them together.
// Each key is sent at a random point of a frame (seeded; SEED=n repeats a run), not right after the
// previous key's frame, where the page would have the most time left (bench/key-frames.ts).
//   npm run bench:comments
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { servePolicy } from "../bench/build-bench.ts";
import { seededRandom } from "../../testing/peer/random.ts";
import { launchChromium } from "../test/browser.ts";

const keysPerPlace = 100;
const seed = Number(process.env.SEED ?? Date.now() % 100_000);
const warmUp = 20;
const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

const outDir = mkdtempSync(join(tmpdir(), "orvu-comments-bench-"));
await build({
  root: webRoot,
  configFile: join(webRoot, "vite.config.ts"),
  logLevel: "error",
  build: { outDir, emptyOutDir: true, rolldownOptions: { input: { comments: join(webRoot, "bench", "comments.html") } } },
});
const served = await servePolicy(outDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(600_000);
  page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
  await page.goto(`${served.origin}/bench/comments.html`);
  await page.waitForFunction(() => typeof window.commentsBench?.mount === "function");
  const length = await page.evaluate(() => window.commentsBench.fixtureLength());

  let taken = 0;
  // One key at a time, as a typist: the next goes once the last one's frame was measured, at a
  // seeded random point of a frame interval (the same points for every kind of note).
  const interval = await page.evaluate(() => window.commentsBench.measureFrameInterval());
  let random = seededRandom(seed);
  const press = async (key: string) => {
    await page.evaluate((f) => window.commentsBench.atFramePhase(f), random());
    await page.keyboard.press(key);
    await page.evaluate((n) => window.commentsBench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.commentsBench.resetSamples());
    taken = 0;
  };
  // Bursts of ten keys, then the commit and its new marks, as for a typist.
  type Samples = Awaited<ReturnType<typeof window.commentsBench.samples>>;
  const type = async (): Promise<Samples> => {
    random = seededRandom(seed);
    const all = { work: [], frame: [], phase: [], marks: [], wait: [], rule: [], full: [], layer: [] } as Samples;
    for (const fraction of [0, 0.5, 1]) {
      await page.evaluate((f) => window.commentsBench.place(f), fraction);
      await reset();
      for (let i = 0; i < warmUp; i++) await press("KeyA");
      await page.evaluate(() => window.commentsBench.committed());
      await reset();
      for (let i = 0; i < keysPerPlace; i++) {
        await press(i % 10 === 9 ? "Space" : "KeyX");
        if (i % 10 === 9) await page.evaluate(() => window.commentsBench.committed());
      }
      const s = await page.evaluate(() => window.commentsBench.samples());
      for (const key of Object.keys(all) as (keyof Samples)[]) all[key].push(...s[key]);
    }
    return all;
  };

  // A first pass the figures leave out, so that no kind is measured on a colder engine.
  console.error("warming up…");
  await page.evaluate(() => window.commentsBench.mount("threads"));
  await type();
  const runs = {} as Record<"bare" | "threads" | "gone", Samples>;
  let shown = 0;
  for (const kind of ["bare", "threads", "gone"] as const) {
    console.error(`typing: ${kind}…`);
    await page.evaluate((k) => window.commentsBench.mount(k), kind);
    if (kind === "threads") shown = await page.evaluate(() => window.commentsBench.shownThreads());
    runs[kind] = await type();
  }
  const { bare, threads, gone } = runs;
  console.error("typing: a bare text area (the browser's floor)…");
  await page.evaluate(() => window.commentsBench.mountTextarea());
  const floor = await type();

  const f = (n: number) => n.toFixed(2).padStart(8);
  console.log(`comments bench: ${length} units (1 MiB note), 100 open threads (${shown} highlighted on the first screen), Chromium ${browser.version()}, production build, seed ${seed}, frame interval ${interval.toFixed(1)} ms`);
  console.log(`${"".padEnd(40)}    bare  threads    ratio     gone    ratio`);
  const row = (label: string, pick: (s: Samples) => number, withFloor = false) => {
    const [a, b, c] = [pick(bare), pick(threads), pick(gone)];
    console.log(`${label.padEnd(40)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}× ${f(c)} ${f(a ? c / a : 0)}×${withFloor ? `   text area ${pick(floor).toFixed(2)}` : ""}`);
  };
  row(`keystrokes (${3 * keysPerPlace}) work p95 ms`, (s) => p95(s.work));
  row("keystrokes keydown→frame p95 ms", (s) => p95(s.frame), true);
  row("keystrokes keydown→frame median ms", (s) => median(s.frame), true);
  row(`commits (${threads.marks.length}) to new marks, median ms`, (s) => median(s.marks));
  row("commits to new marks, p95 ms", (s) => p95(s.marks));
  row("  of which waiting for the render, p95", (s) => p95(s.wait));
  row("  the editor's work on the layer, p95", (s) => p95(s.layer));
  const rule = (label: string, s: Samples) =>
    console.log(
      `marks rule per commit (${label}): tracker median ${median(s.rule).toFixed(3)} ms, p95 ${p95(s.rule).toFixed(3)} ms; full recompute median ${median(s.full).toFixed(3)} ms, p95 ${p95(s.full).toFixed(3)} ms (${(median(s.full) / Math.max(median(s.rule), 0.001)).toFixed(1)}× the tracker's median)`,
    );
  rule("threads", threads);
  rule("gone", gone);
  const phases = [...bare.phase, ...threads.phase, ...gone.phase].sort((a, b) => a - b);
  console.log(`keys' arrival in the frame (quartiles, 0 to 1): ${[0.25, 0.5, 0.75].map((q) => phases[Math.floor(q * phases.length)]?.toFixed(2)).join(" / ")}`);
  for (const edits of [0, 2000, 20000]) {
    const a = await page.evaluate((n) => window.commentsBench.anchorFigures(n), edits);
    console.log(
      `live note, 100 anchors after ${edits} scattered edits of the shared text: one by one ${a.single.toFixed(2)} ms, together ${a.batch.toFixed(2)} ms (${(a.single / Math.max(a.batch, 0.05)).toFixed(1)}×)`,
    );
  }
  console.log("goal: keydown→frame p95 < 17 ms");
} finally {
  await browser.close();
  await served.close();
  rmSync(outDir, { recursive: true, force: true });
}
