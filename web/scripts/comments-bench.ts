// Typing on a 1 MiB note with 100 open comment threads highlighted, against the same note without
// threads measured in the same run, on a production build in Chromium under the release policy:
// the editor's own work per key p95 and its ratio, keydown to the next frame p95 (goal < 17 ms),
// and the time to recompute the marks after a commit.
//   npm run bench:comments
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { servePolicy } from "../bench/build-bench.ts";
import { launchChromium } from "../test/browser.ts";

const keysPerPlace = 100;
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
  const press = async (key: string) => {
    await page.keyboard.press(key);
    await page.evaluate((n) => window.commentsBench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.commentsBench.resetSamples());
    taken = 0;
  };
  // Bursts of ten keys, then the commit and its new marks, as for a typist.
  const type = async () => {
    const all = { work: [] as number[], frame: [] as number[], marks: [] as number[], rule: [] as number[] };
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
      all.work.push(...s.work);
      all.frame.push(...s.frame);
      all.marks.push(...s.marks);
      all.rule.push(...s.rule);
    }
    return all;
  };

  console.error("typing without threads…");
  await page.evaluate(() => window.commentsBench.mount(false));
  const bare = await type();
  console.error("typing with 100 open threads…");
  const threads = await page.evaluate(() => window.commentsBench.mount(true));
  const shown = await page.evaluate(() => window.commentsBench.shownThreads());
  const threaded = await type();

  const f = (n: number) => n.toFixed(2).padStart(8);
  console.log(`comments bench: ${length} units (1 MiB note), ${threads} open threads (${shown} highlighted on the first screen), Chromium ${browser.version()}, production build`);
  console.log(`${"".padEnd(36)}    bare  threads   ratio`);
  const row = (label: string, a: number, b: number) => console.log(`${label.padEnd(36)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}×`);
  row(`keystrokes (${3 * keysPerPlace}) work p95 ms`, p95(bare.work), p95(threaded.work));
  row("keystrokes keydown→frame p95 ms", p95(bare.frame), p95(threaded.frame));
  console.log(
    `marks recomputed after a commit, to the editor's new highlight layer (${threaded.marks.length} commits): median ${median(threaded.marks).toFixed(2)} ms, p95 ${p95(threaded.marks).toFixed(2)} ms, max ${Math.max(0, ...threaded.marks).toFixed(2)} ms`,
  );
  console.log(`  of which the marks rule (finding the quotes): median ${median(threaded.rule).toFixed(2)} ms, p95 ${p95(threaded.rule).toFixed(2)} ms`);
  console.log("goal: keydown→frame p95 < 17 ms");
} finally {
  await browser.close();
  await served.close();
  rmSync(outDir, { recursive: true, force: true });
}
