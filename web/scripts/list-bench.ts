// Prints the large-list figures (npm run bench:list), on the production bench page in
// Chromium under the release policy: the real sidebar and note list over 10,000 notes of about
// 2 KB from bench/corpus.ts (some pinned, archived, shared, trashed) and one of 1 MiB.
//   1. keystroke → list painted (keydown time stamp to a task posted from the first frame that
//      shows the list for that query; each key at a seeded random point of a frame, as the editor
//      benches send theirs), 200 keystrokes, p50/p95, against a bare input on the same page
//      measured the same way (ratio; goal p95 < 50 ms), in turns with the query's whole scan
//      in one task (the list's scan without slices) and with the rows rendered the other way
//      (deferred, or in the key's render) for ratios in the same run; a library switch, a sort
//      change, End;
//   2. summaries: the first pass (parses, first list paint, last summary, longest task), a second
//      pass (hit rate, goal 100 %, 0 parses), a pull of unchanged bodies (0 parses), one edit
//      (1 parse), a typing pause in the 1 MiB note (longest task);
//   3. mounted rows and DOM nodes.
//   npm run bench:list -- --profile   (an unminified build; the hottest functions of the first
//   pass, of a pull, of the pause in the 1 MiB note and of the search keystrokes, with a trace:
//   the long tasks and what lay between a slow key and its frame)
//   npm run bench:list -- --webkit    (inside testing/shell/session.sh: the keystrokes of 1. alone,
//   in the shell's WebKitGTK: the development shell, build/src/orvu-dev or ORVU_DEV_BINARY, loads
//   the built page under WebKitWebDriver, whose key actions reach it as the window's own presses)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { servePolicy } from "../bench/build-bench.ts";
import { launchChromium } from "../test/browser.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { printKeyFrames, printLongTasks } from "./trace-tasks.ts";
import { startBenchShell } from "./bench-shell.ts";
import { seededRandom } from "../../testing/peer/random.ts";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const keystrokes = 200;
const profile = process.argv.includes("--profile");
const webkit = process.argv.includes("--webkit");

const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? 0;
};

/** How the page is driven: in Chromium through Playwright, in WebKitGTK through WebDriver. */
interface KeyDriver {
  evaluate<T>(script: string): Promise<T>;
  focus(selector: string): Promise<void>;
  /** A key by its name: a character, "Space" or "Backspace". */
  press(key: string): Promise<void>;
}

const words = ["note plan", "meeting", "the design", "zzq", "sync"];

/** The search keystrokes of 1.: the bare input, then the shipped list, the whole scan in one
 *  task and the rows rendered the other way, in turns. */
async function searchKeystrokes(driver: KeyDriver, around: (run: () => Promise<void>) => Promise<void> = (run) => run()) {
  await driver.evaluate("window.listBench.watchSearch()");
  await driver.evaluate("window.listBench.measureFrameInterval()");
  // One key at a time, as a typist: each at a seeded random point of a frame interval once the
  // last one's frame was measured (the same points for the bare input and the list).
  const type = async (selector: string, count = keystrokes): Promise<number[]> => {
    await driver.evaluate("window.listBench.takeKeySamples()");
    await driver.focus(selector);
    const random = seededRandom(23);
    let taken = 0;
    let at = 0;
    const press = async (key: string) => {
      await driver.evaluate(`window.listBench.atFramePhase(${random()})`);
      await driver.press(key);
      await driver.evaluate(`window.listBench.keysTaken(${++taken})`);
    };
    while (taken < count) {
      const word = words[at++ % words.length];
      for (const ch of word) {
        if (taken >= count) break;
        await press(ch === " " ? "Space" : ch);
      }
      for (let i = 0; i < word.length && taken < count; i++) await press("Backspace");
    }
    return driver.evaluate<number[]>("window.listBench.takeKeySamples()");
  };
  const bare = await type("#bare");
  // The shipped list, the whole scan in one task, and the rows rendered the other way (in the
  // key's render, or deferred), in turns of a quarter of the keys each.
  const list: number[] = [];
  const whole: number[] = [];
  const otherWay: number[] = [];
  const shippedDefer = await driver.evaluate<boolean>("window.listBench.shippedDefer");
  await around(async () => {
    // A profile looks at the shipped list alone.
    const turns = profile ? (["shipped", "shipped"] as const) : (["shipped", "whole", "other", "shipped", "whole", "other", "shipped", "whole", "other", "shipped", "whole", "other"] as const);
    for (const turn of turns) {
      await driver.evaluate(`(window.listBench.sliceSearch(${turn !== "whole"}), window.listBench.deferSearch(${turn === "other" ? !shippedDefer : shippedDefer}))`);
      const samples = await type("#pane-list input[type=search]", profile ? keystrokes / 2 : keystrokes / 4);
      (turn === "shipped" ? list : turn === "whole" ? whole : otherWay).push(...samples);
      await driver.evaluate("window.listBench.clearSearch()");
    }
    await driver.evaluate(`(window.listBench.sliceSearch(true), window.listBench.deferSearch(${shippedDefer}))`);
  });
  await driver.evaluate("window.listBench.clearSearch()");
  return { bare, list, whole, otherWay, shippedDefer };
}

function printKeystrokes(engine: string, notes: number, k: Awaited<ReturnType<typeof searchKeystrokes>>): void {
  const { bare, list, whole, otherWay, shippedDefer } = k;
  const f = (n: number) => n.toFixed(1).padStart(8);
  const load = loadavg().map((n) => n.toFixed(2)).join(" ");
  console.log(`list bench: ${notes} notes (10,000 of about 2 KB and one of 1 MiB), ${engine}, production build; load average ${load}`);
  console.log(`${"".padEnd(40)}     p50      p95`);
  console.log(`${"bare input: keydown → frame ms".padEnd(40)} ${f(quantile(bare, 0.5))} ${f(quantile(bare, 0.95))}`);
  console.log(`${`search: keystroke → list painted ms (${list.length})`.padEnd(40)} ${f(quantile(list, 0.5))} ${f(quantile(list, 0.95))}`);
  console.log(`${"  ratio to the bare input".padEnd(40)} ${f(quantile(list, 0.5) / Math.max(0.1, quantile(bare, 0.5)))}× ${f(quantile(list, 0.95) / Math.max(0.1, quantile(bare, 0.95)))}×   goal p95 < 50 ms`);
  console.log(`${`  the whole scan in one task ms (${whole.length})`.padEnd(40)} ${f(quantile(whole, 0.5))} ${f(quantile(whole, 0.95))}`);
  console.log(`${"  sliced to whole".padEnd(40)} ${f(quantile(list, 0.5) / Math.max(0.1, quantile(whole, 0.5)))}× ${f(quantile(list, 0.95) / Math.max(0.1, quantile(whole, 0.95)))}×`);
  console.log(`${`  rows ${shippedDefer ? "in the key's render" : "deferred"} ms (${otherWay.length})`.padEnd(40)} ${f(quantile(otherWay, 0.5))} ${f(quantile(otherWay, 0.95))}`);
  console.log(`${"  shipped to that".padEnd(40)} ${f(quantile(list, 0.5) / Math.max(0.1, quantile(otherWay, 0.5)))}× ${f(quantile(list, 0.95) / Math.max(0.1, quantile(otherWay, 0.95)))}×`);
}

/** The keystrokes in the shell's WebKitGTK (see the opening lines). */
async function keystrokesInShell(pageUrl: string): Promise<void> {
  const shell = await startBenchShell(pageUrl, "typeof window.listBench === 'object' && typeof window.listBench.seed === 'function'");
  try {
    const driver: KeyDriver = {
      evaluate: (script) => shell.evaluate(script),
      async focus(selector) {
        await shell.evaluate(`document.querySelector(${JSON.stringify(selector)}).focus()`);
      },
      press: (key) => shell.press(key === "Space" ? " " : key === "Backspace" ? "\uE003" : key),
    };
    console.error("making 10,000 notes…");
    const notes = await driver.evaluate<number>("window.listBench.seed()");
    await driver.evaluate("window.listBench.mount()");
    await driver.evaluate("window.listBench.settled()");
    console.error("keystrokes…");
    printKeystrokes("WebKitGTK (the shell)", notes, await searchKeystrokes(driver));
  } finally {
    await shell.stop();
  }
}

const outDir = mkdtempSync(join(tmpdir(), "orvu-list-bench-"));
await build({
  root: webRoot,
  configFile: join(webRoot, "vite.config.ts"),
  logLevel: "error",
  build: { outDir, emptyOutDir: true, minify: !profile, rolldownOptions: { input: { list: join(webRoot, "bench", "list.html") } } },
});
const served = await servePolicy(outDir);
if (webkit) {
  try {
    await keystrokesInShell(`${served.origin}/bench/list.html`);
  } finally {
    await served.close();
    rmSync(outDir, { recursive: true, force: true });
  }
  process.exit(0);
}
const browser = await launchChromium();

try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.setDefaultTimeout(600_000);
  page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
  page.on("console", (message) => message.type() === "warning" && console.error(`[page] ${message.text()}`));
  await page.goto(`${served.origin}/bench/list.html`);
  await page.waitForFunction(() => typeof window.listBench?.seed === "function");
  console.error("making 10,000 notes…");
  const notes = await page.evaluate(() => window.listBench.seed());

  const cdp = profile ? await page.context().newCDPSession(page) : undefined;
  const profiled = async <T>(name: string, run: () => Promise<T>, keys = false): Promise<T> => {
    if (!cdp) return run();
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
    await browser.startTracing(page, {
      categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.execute", "disabled-by-default-v8.gc", "toplevel", "blink.user_timing"],
    });
    const result = await run();
    const trace = JSON.parse((await browser.stopTracing()).toString("utf8")) as { traceEvents: unknown[] };
    const cpu = (await cdp.send("Profiler.stop")).profile as CpuProfile;
    if (process.env.LIST_TRACE_DIR) writeFileSync(join(process.env.LIST_TRACE_DIR, `${name.replace(/\W+/g, "-")}.json`), JSON.stringify(trace));
    if (keys) {
      console.log(`\n== ${name}: keys 50 ms or more to their frame ==`);
      printKeyFrames(trace.traceEvents as never, 50, process.argv.includes("--verbose"));
    } else {
      console.log(`\n== ${name}: tasks over 50 ms ==`);
      printLongTasks(trace.traceEvents as never, 50);
    }
    printProfile(name, cpu, 25);
    return result;
  };

  console.error("first pass…");
  const firstPaint = await profiled("first pass: mount to the first list paint", () => page.evaluate(() => window.listBench.mount()));
  const first = await profiled("first pass: summaries landing", () => page.evaluate(() => window.listBench.settled()));

  console.error("second pass…");
  await page.evaluate(() => {
    window.listBench.unmount();
    window.listBench.resetCounters();
  });
  await page.evaluate(() => window.listBench.mount());
  const second = await page.evaluate(() => window.listBench.settled());

  console.error("a pull of unchanged bodies, one edit, a pause in the 1 MiB note…");
  await page.evaluate(() => window.listBench.resetCounters());
  const pull = await profiled("a pull of unchanged bodies", async () => {
    await page.evaluate(() => window.listBench.pull());
    return page.evaluate(() => window.listBench.settled());
  });
  await page.evaluate(() => window.listBench.resetCounters());
  await page.evaluate(() => window.listBench.edit("small"));
  const edit = await page.evaluate(() => window.listBench.settled());
  await page.evaluate(() => window.listBench.resetCounters());
  const big = await profiled("a typing pause in the 1 MiB note", async () => {
    await page.evaluate(() => window.listBench.edit("big"));
    return page.evaluate(() => window.listBench.settled());
  });

  console.error("keystrokes…");
  const driver: KeyDriver = {
    evaluate: (script) => page.evaluate(script),
    focus: (selector) => page.focus(selector),
    press: (key) => page.keyboard.press(key),
  };
  const keys = await searchKeystrokes(driver, (run) => profiled("search keystrokes", run, true));

  console.error("library switches, sorts, End…");
  const switches: number[] = [];
  for (let i = 0; i < 5; i++) {
    for (const label of ["Archive", "Todo", "Notes"]) switches.push(await page.evaluate((l) => window.listBench.switchLibrary(l), label));
  }
  const sorts: { to: string; ms: number }[] = [];
  for (let i = 0; i < 2; i++) {
    for (const to of ["title", "created", "modified"] as const) sorts.push({ to, ms: await page.evaluate((s) => window.listBench.sort(s), to) });
  }
  const ends: number[] = [];
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => window.listBench.switchLibrary(["Archive", "Notes"][0]));
    await page.evaluate(() => window.listBench.switchLibrary("Notes"));
    ends.push(await page.evaluate(() => window.listBench.pressEnd()));
  }
  const dom = await page.evaluate(() => window.listBench.dom());

  const f = (n: number) => n.toFixed(1).padStart(8);
  printKeystrokes("Chromium", notes, keys);
  console.log(`${"library switch → list painted ms".padEnd(40)} ${f(quantile(switches, 0.5))} ${f(quantile(switches, 0.95))}`);
  console.log(`${"End → last row in view ms".padEnd(40)} ${f(quantile(ends, 0.5))} ${f(quantile(ends, 0.95))}`);
  console.log(`sort change → list painted ms: ${sorts.map((s) => `${s.to} ${s.ms.toFixed(1)}`).join(", ")} (first title sort sorts everything once)`);
  const rate = (c: { hits: number; parses: number; waits: number }) => `${((100 * c.hits) / Math.max(1, c.hits + c.parses + c.waits)).toFixed(1)} %`;
  const tasks = (r: { longest: number; longTasks: number; frameGap: number }) =>
    `longest task ${r.longTasks === 0 ? "under 50 ms (none reported)" : `${r.longest.toFixed(0)} ms (${r.longTasks} over 50 ms)`}, longest frame gap ${r.frameGap.toFixed(0)} ms`;
  console.log("summaries:");
  console.log(`  first pass: ${first.counters.parses} parses, first list paint ${firstPaint.toFixed(0)} ms, last summary ${(first.ms + firstPaint).toFixed(0)} ms after mount, ${tasks(first)}`);
  console.log(`    its long tasks (ms after mount + duration): ${first.tasks.map(([at, ms]) => `${at.toFixed(0)}+${ms.toFixed(0)}`).join(", ") || "none"}`);
  console.log(`  second pass: hit rate ${rate(second.counters)} (goal 100 %), ${second.counters.parses} parses (goal 0)`);
  console.log(`  a pull of unchanged bodies: ${pull.counters.parses} parses (goal 0), ${tasks(pull)}`);
  console.log(`  one edit: ${edit.counters.parses} parse (goal 1)`);
  console.log(`  a typing pause in the 1 MiB note: ${big.counters.parses} parse, ${tasks(big)}; goal: no task over 50 ms`);
  console.log(`mounted rows ${dom.rows}, DOM nodes ${dom.nodes}`);
} finally {
  await browser.close();
  await served.close();
  rmSync(outDir, { recursive: true, force: true });
}
