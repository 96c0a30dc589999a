// The editor surface's cost (npm run bench:editor -- surface), against a plain CodeMirror
// Markdown editor measured in the same run, on the production bench page in Chromium:
//   1. typing in the surface on a 1 MiB note in a store of 10,000 notes on IndexedDB: the
//      editor's own work per key p95 and its ratio to the plain editor (goal ≤ 1.5×), keydown
//      to the next frame p95 (goal < 17 ms), the longest task at a commit (goal ≤ 50 ms);
//   2. switching between two 1 MiB notes to the first painted frame, against creating a plain
//      editor on the same text (ratio);
//   3. typing with find open on over 10,000 matches.
// `-- surface --writes-at-timer` lets the store write at its timer, not in an idle moment.
// `-- surface --profile` traces a burst of typing and a few switches instead, and prints
// what ran between a key and its frame, the long tasks of a switch and the hottest functions.
import type { Page } from "playwright-core";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { printKeyFrames, printLongTasks } from "./trace-tasks.ts";

const keysPerPlace = 100;
const warmUp = 20;
const switches = 10;

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

interface Typing {
  work: number[];
  frame: number[];
  commits: number[];
  keysWithWrite: number;
  longTasks: number;
  longest: number;
}

export async function runSurfaceBench(page: Page, origin: string): Promise<void> {
  // --writes-at-timer: the store writes at its timer instead of waiting for an idle page.
  await page.goto(`${origin}/bench/surface.html${process.argv.includes("--writes-at-timer") ? "?writes=timer" : ""}`);
  await page.waitForFunction(() => typeof window.surfaceBench?.seed === "function");
  console.error("filling the database with 10,000 notes and two of 1 MiB…");
  const notes = await page.evaluate(() => window.surfaceBench.seed());
  const length = await page.evaluate(() => window.surfaceBench.fixtureLength());

  let taken = 0;
  const press = async (key: string) => {
    await page.keyboard.press(key);
    await page.evaluate((n) => window.surfaceBench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.surfaceBench.resetSamples());
    taken = 0;
  };

  // Bursts of ten keys and a pause, so commits happen between them as they do for a typist.
  const type = async (surface: boolean): Promise<Typing> => {
    const all: Typing = { work: [], frame: [], commits: [], keysWithWrite: 0, longTasks: 0, longest: 0 };
    for (const fraction of [0, 0.5, 1]) {
      await page.evaluate((f) => window.surfaceBench.place(f), fraction);
      await reset();
      for (let i = 0; i < warmUp; i++) await press("KeyA");
      if (surface) await page.evaluate(() => window.surfaceBench.committed());
      await reset();
      for (let i = 0; i < keysPerPlace; i++) {
        await press(i % 10 === 9 ? "Space" : "KeyX");
        if (surface && i % 10 === 9) await page.evaluate(() => window.surfaceBench.committed());
      }
      const s = await page.evaluate(() => window.surfaceBench.samples());
      all.work.push(...s.work);
      all.frame.push(...s.frame);
      all.commits.push(...s.commits);
      all.keysWithWrite += s.keysWithWrite;
      all.longTasks += s.longTasks;
      all.longest = Math.max(all.longest, s.longest);
    }
    return all;
  };

  if (process.argv.includes("--profile")) {
    await profileSurface(page, type);
    return;
  }

  console.error("measuring the plain editor…");
  await page.evaluate(() => window.surfaceBench.mountPlain());
  const plain = await type(false);
  console.error("measuring the editor surface…");
  await page.evaluate(() => window.surfaceBench.mountSurface());
  const surface = await type(true);

  console.error("switching notes…");
  const switched: number[] = [];
  const created: number[] = [];
  for (let i = 0; i < switches; i++) {
    switched.push(await page.evaluate((n) => window.surfaceBench.switchTo(n), (i + 1) % 2));
    created.push(await page.evaluate((n) => window.surfaceBench.createPlainTimed(n), (i + 1) % 2));
  }
  await page.evaluate(() => window.surfaceBench.switchTo(0));

  console.error("typing with find open…");
  await page.evaluate(() => window.surfaceBench.find("e"));
  const finding = await type(true);
  await page.evaluate(() => window.surfaceBench.find(null));

  const f = (n: number) => n.toFixed(2).padStart(8);
  console.log(`surface bench: ${length} units (1 MiB note) in a store of ${notes} notes on IndexedDB, Chromium, production build`);
  console.log(`${"".padEnd(36)}   plain  surface   ratio`);
  const row = (label: string, a: number, b: number) => console.log(`${label.padEnd(36)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}×`);
  row(`keystrokes (${3 * keysPerPlace}) work p95 ms`, p95(plain.work), p95(surface.work));
  row("keystrokes keydown→frame p95 ms", p95(plain.frame), p95(surface.frame));
  console.log(`${"commits; longest commit task ms".padEnd(36)} ${String(surface.commits.length).padStart(8)} ${f(Math.max(0, ...surface.commits))}`);
  console.log(`${"keys whose frame waited for a write".padEnd(36)} ${"".padStart(8)} ${String(surface.keysWithWrite).padStart(8)}`);
  console.log(`${"tasks over 50 ms while typing".padEnd(36)} ${String(plain.longTasks).padStart(8)} ${String(surface.longTasks).padStart(8)}`);
  console.log(`switching between two 1 MiB notes to the first painted frame (${switches} times; plain: a new editor on the text):`);
  row("  median ms", median(created), median(switched));
  row("  p95 ms", p95(created), p95(switched));
  console.log(`typing with find open on "e" (over 10,000 matches):`);
  row("  work p95 ms (vs surface without)", p95(surface.work), p95(finding.work));
  row("  keydown→frame p95 ms", p95(surface.frame), p95(finding.frame));
  console.log("goals: work ratio ≤ 1.5×, keydown→frame p95 < 17 ms, longest commit task ≤ 50 ms");
}

async function profileSurface(page: Page, type: (surface: boolean) => Promise<unknown>): Promise<void> {
  const profiled = async (label: string, run: () => Promise<unknown>, keys: boolean) => {
    const browser = page.context().browser()!;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
    await browser.startTracing(page, {
      categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.execute", "disabled-by-default-v8.gc", "toplevel", "blink.user_timing"],
    });
    await run();
    const trace = JSON.parse((await browser.stopTracing()).toString("utf8")) as { traceEvents: unknown[] };
    const { profile } = (await cdp.send("Profiler.stop")) as { profile: CpuProfile };
    await cdp.detach();
    if (keys) {
      console.log(`\n== ${label}: keys slower than 17 ms to their frame ==`);
      printKeyFrames(trace.traceEvents as never, 17);
    } else {
      console.log(`\n== ${label}: tasks over 16 ms on the page's main thread ==`);
      printLongTasks(trace.traceEvents as never, 16);
    }
    printProfile(label, profile, 25);
  };
  await page.evaluate(() => window.surfaceBench.mountPlain());
  await profiled("typing in the plain editor", () => type(false), true);
  await page.evaluate(() => window.surfaceBench.mountSurface());
  await profiled("typing in the surface", () => type(true), true);
  await profiled("switching notes", async () => {
    for (let i = 0; i < 4; i++) await page.evaluate((n) => window.surfaceBench.switchTo(n), (i + 1) % 2);
  }, false);
}
