// The editor surface's cost (npm run bench:editor -- surface), against a plain CodeMirror
// Markdown editor measured in the same run, on the production bench page in Chromium:
//   1. typing in the surface on a 1 MiB note in a store of 10,000 notes on IndexedDB: the
//      editor's own work per key p95 and its ratio to the plain editor (goal ≤ 1.5×), keydown
//      to the painted frame that shows the key p95 (goal < 17 ms; each key sent at a seeded
//      random point of a frame, SEED=n to change it) beside a bare text area in the same page
//      as the browser's floor, the longest task at a commit (goal ≤ 50 ms);
//   2. switching between 1 MiB notes to the first painted frame, against creating a plain
//      editor on the same text (ratio): back and forth between two (the note just left is kept)
//      and round three (a note not kept);
//   3. typing with find open on over 10,000 matches.
// `-- surface --writes-at-timer` lets the store write at its timer, not in an idle moment.
// `-- surface --profile` traces a burst of typing and a few switches instead, and prints
// what ran between a key and its frame, the long tasks of a switch and the hottest functions
// (TRACE_DIR=dir keeps each trace there as JSON); `-- surface --trace` the same without the
// sampling profiler, whose cost would shift the split.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { seededRandom } from "../../testing/peer/random.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { printKeyFrames, printLongTasks } from "./trace-tasks.ts";

const keysPerPlace = 100;
const warmUp = 20;
const switches = 10;
const seed = Number(process.env.SEED ?? 1607);

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

interface Typing {
  work: number[];
  frame: number[];
  phase: number[];
  commits: number[];
  puts: number[];
  keysWithWrite: number;
  longTasks: number;
  longest: number;
}

export async function runSurfaceBench(page: Page, origin: string): Promise<void> {
  // --writes-at-timer: the store writes at its timer instead of waiting for an idle page.
  await page.goto(`${origin}/bench/surface.html${process.argv.includes("--writes-at-timer") ? "?writes=timer" : ""}`);
  await page.waitForFunction(() => typeof window.surfaceBench?.seed === "function");
  console.error("filling the database with 10,000 notes and three of 1 MiB…");
  const notes = await page.evaluate(() => window.surfaceBench.seed());
  const length = await page.evaluate(() => window.surfaceBench.fixtureLength());

  // One key at a time, as a typist: the next goes once the last one's frame was measured, at a
  // seeded random point of a frame interval (the same points for every editor).
  const interval = await page.evaluate(() => window.surfaceBench.measureFrameInterval());
  let random = seededRandom(seed);
  let taken = 0;
  const press = async (key: string) => {
    await page.evaluate((f) => window.surfaceBench.atFramePhase(f), random());
    await page.keyboard.press(key);
    await page.evaluate((n) => window.surfaceBench.samplesTaken(n), ++taken);
  };
  const reset = async () => {
    await page.evaluate(() => window.surfaceBench.resetSamples());
    taken = 0;
  };

  // Bursts of ten keys and a pause, so commits happen between them as they do for a typist.
  const type = async (surface: boolean, fractions = [0, 0.5, 1]): Promise<Typing> => {
    random = seededRandom(seed);
    const all: Typing = { work: [], frame: [], phase: [], commits: [], puts: [], keysWithWrite: 0, longTasks: 0, longest: 0 };
    for (const fraction of fractions) {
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
      all.phase.push(...s.phase);
      all.commits.push(...s.commits);
      all.puts.push(...s.puts);
      all.keysWithWrite += s.keysWithWrite;
      all.longTasks += s.longTasks;
      all.longest = Math.max(all.longest, s.longest);
    }
    return all;
  };

  if (process.argv.includes("--profile") || process.argv.includes("--trace")) {
    await profileSurface(page, type, process.argv.includes("--profile"));
    return;
  }

  // A first pass the figures leave out, so that no editor is measured on a colder engine.
  console.error("warming up…");
  await page.evaluate(() => window.surfaceBench.mountSurface());
  await type(true, [0.5]);
  await page.evaluate(() => window.surfaceBench.mountPlain());
  await type(false, [0.5]);
  console.error("measuring a bare text area (the browser's floor)…");
  await page.evaluate(() => window.surfaceBench.mountTextarea());
  const floor = await type(false);
  console.error("measuring the plain editor…");
  await page.evaluate(() => window.surfaceBench.mountPlain());
  const plain = await type(false);
  console.error("measuring the note editor alone…");
  await page.evaluate(() => window.surfaceBench.mountEditor());
  const alone = await type(false);
  console.error("measuring the editor surface…");
  await page.evaluate(() => window.surfaceBench.mountSurface());
  const surface = await type(true);

  console.error("switching notes…");
  // Back and forth between two notes, each switch returns to the note just left (the surface
  // keeps its editor state); round three, each goes to a note not kept.
  const switching = async (notes: number) => {
    // The last typing's write must not land inside the first switches.
    await page.evaluate(() => window.surfaceBench.settled());
    const switched: number[] = [];
    const created: number[] = [];
    for (let i = 0; i < switches; i++) {
      switched.push(await page.evaluate((n) => window.surfaceBench.switchTo(n), (i + 1) % notes));
      created.push(await page.evaluate((n) => window.surfaceBench.createPlainTimed(n), (i + 1) % notes));
    }
    return { switched, created };
  };
  const back = await switching(2);
  await page.evaluate(() => window.surfaceBench.switchTo(0));
  const round = await switching(3);
  await page.evaluate(() => window.surfaceBench.switchTo(0));

  console.error("typing with find open…");
  await page.evaluate(() => window.surfaceBench.find("e"));
  const finding = await type(true);
  await page.evaluate(() => window.surfaceBench.find(null));

  const f = (n: number) => n.toFixed(2).padStart(8);
  console.log(`surface bench: ${length} units (1 MiB note) in a store of ${notes} notes on IndexedDB, Chromium, production build, seed ${seed}, frame interval ${interval.toFixed(1)} ms`);
  console.log(`${"".padEnd(36)}   plain  surface   ratio`);
  const row = (label: string, a: number, b: number, extra = "") => console.log(`${label.padEnd(36)} ${f(a)} ${f(b)} ${f(a ? b / a : 0)}×${extra}`);
  const area = (n: number) => `   text area ${n.toFixed(2)}`;
  row(`keystrokes (${3 * keysPerPlace}) work p95 ms`, p95(plain.work), p95(surface.work));
  row("keystrokes keydown→frame p95 ms", p95(plain.frame), p95(surface.frame), area(p95(floor.frame)));
  row("keystrokes keydown→frame median ms", median(plain.frame), median(surface.frame), area(median(floor.frame)));
  console.log(`the note editor alone (no React, no store): work p95 ${p95(alone.work).toFixed(2)}, keydown→frame p95 ${p95(alone.frame).toFixed(2)}, median ${median(alone.frame).toFixed(2)} ms`);
  // A key that arrived at phase p of a frame is in the very next frame when that frame, which
  // starts (1 - p) intervals later, has been painted before the one after it would start.
  const next = (t: Typing) => `${((100 * t.frame.filter((ms, i) => ms < (2 - (t.phase[i] ?? 0)) * interval).length) / Math.max(1, t.frame.length)).toFixed(0)}%`;
  console.log(`keys shown in the very next frame: text area ${next(floor)}, plain ${next(plain)}, editor alone ${next(alone)}, surface ${next(surface)}`);
  console.log(`${"commits; longest commit task ms".padEnd(36)} ${String(surface.commits.length).padStart(8)} ${f(Math.max(0, ...surface.commits))}`);
  console.log(`${"keys whose frame waited for a write".padEnd(36)} ${"".padStart(8)} ${String(surface.keysWithWrite).padStart(8)}`);
  console.log(`${"database writes; median, longest ms".padEnd(36)} ${String(surface.puts.length).padStart(8)} ${f(median(surface.puts))} ${f(Math.max(0, ...surface.puts))}   (what each cost the page's thread)`);
  console.log(`${"tasks over 50 ms while typing".padEnd(36)} ${String(plain.longTasks).padStart(8)} ${String(surface.longTasks).padStart(8)}   text area ${floor.longTasks}`);
  const phases = [...floor.phase, ...plain.phase, ...surface.phase].sort((a, b) => a - b);
  console.log(`keys' arrival in the frame (quartiles, 0 to 1): ${[0.25, 0.5, 0.75].map((q) => phases[Math.floor(q * phases.length)]?.toFixed(2)).join(" / ")}`);
  console.log(`switching between 1 MiB notes to the first painted frame (${switches} times each; plain: a new editor on the text):`);
  row("  back to the note just left, median ms", median(back.created), median(back.switched));
  row("  back to the note just left, p95 ms", p95(back.created), p95(back.switched));
  row("  round three notes, median ms", median(round.created), median(round.switched));
  row("  round three notes, p95 ms", p95(round.created), p95(round.switched));
  console.log(`typing with find open on "e" (over 10,000 matches):`);
  row("  work p95 ms (vs surface without)", p95(surface.work), p95(finding.work));
  row("  keydown→frame p95 ms", p95(surface.frame), p95(finding.frame));
  console.log("goals: work ratio ≤ 1.5×, keydown→frame p95 < 17 ms (keydown from the key event's time stamp to the painted frame that shows it), longest commit task ≤ 50 ms");
}

async function profileSurface(page: Page, type: (surface: boolean) => Promise<unknown>, sampling: boolean): Promise<void> {
  const profiled = async (label: string, run: () => Promise<unknown>, keys: boolean) => {
    const browser = page.context().browser()!;
    // The sampling profiler slows scripts several times over and so shifts the split between
    // scripts and the browser's own work: `--trace` leaves it out.
    const cdp = sampling ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    await browser.startTracing(page, {
      categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.execute", "disabled-by-default-v8.gc", "toplevel", "blink.user_timing"],
    });
    await run();
    const raw = await browser.stopTracing();
    if (process.env.TRACE_DIR) writeFileSync(join(process.env.TRACE_DIR, `${label.replace(/\W+/g, "-")}.json`), raw);
    const trace = JSON.parse(raw.toString("utf8")) as { traceEvents: unknown[] };
    const profile = cdp ? ((await cdp.send("Profiler.stop")) as { profile: CpuProfile }).profile : null;
    await cdp?.detach();
    if (keys) {
      console.log(`\n== ${label}: keys slower than 17 ms to their frame ==`);
      printKeyFrames(trace.traceEvents as never, 17);
    } else {
      console.log(`\n== ${label}: tasks over 16 ms on the page's main thread ==`);
      printLongTasks(trace.traceEvents as never, 16);
    }
    if (profile) printProfile(label, profile, 25);
  };
  await page.evaluate(() => window.surfaceBench.mountPlain());
  await profiled("typing in the plain editor", () => type(false), true);
  await page.evaluate(() => window.surfaceBench.mountEditor());
  await profiled("typing in the note editor alone", () => type(false), true);
  await page.evaluate(() => window.surfaceBench.mountSurface());
  await profiled("typing in the surface", () => type(true), true);
  await profiled("switching notes", async () => {
    for (let i = 0; i < 4; i++) await page.evaluate((n) => window.surfaceBench.switchTo(n), (i + 1) % 2);
  }, false);
}
