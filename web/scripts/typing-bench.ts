// Keystrokes on hostile and long notes (npm run bench:editor -- texts): the live-preview editor
// against a plain CodeMirror Markdown editor (`markdown()`, the default highlight style, line
// wrapping) on the same text in the same run and page, keys typed at the end of a list nested
// 10,000 deep on one line, of a quote 20,000 deep, and on the second line and at the end of a
// note of about 1,000,000 units of ordinary Markdown (one paragraph of 12,000 lines, and the
// same lines as paragraphs), and of the editor bench's 1 MiB note. Prints each editor's
// keydown→frame p95 and median, its own work per key p95, and the ratio of the live preview to
// the plain editor (goal ≤ 2×). TEXTS=name,name runs only those texts.
import type { Page } from "playwright-core";
import { seededRandom } from "../../testing/peer/random.ts";
import { printProfile, type CpuProfile } from "./cpu-profile.ts";
import { startBenchShell } from "./bench-shell.ts";

const seed = 1607;

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
}
const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? 0;

/** How a page is driven: in Chromium through Playwright, in WebKitGTK through WebDriver. */
export interface TypingDriver {
  evaluate<T>(script: string): Promise<T>;
  press(key: "x" | " "): Promise<void>;
}

export const typingCases = [
  { text: "deepList", place: "end", keys: 8 },
  { text: "deepQuote", place: "end", keys: 8 },
  { text: "longLines", place: "line 2", keys: 30 },
  { text: "longLines", place: "end", keys: 30 },
  { text: "longParagraphs", place: "line 2", keys: 30 },
  { text: "longParagraphs", place: "end", keys: 30 },
  { text: "corpus", place: "line 2", keys: 30 },
  { text: "corpus", place: "end", keys: 30 },
] as const;

interface Figures {
  frame: number[];
  work: number[];
}

interface TypingCase {
  text: (typeof typingCases)[number]["text"];
  place: "end" | "line 2";
  keys: number;
}

async function typeInto(driver: TypingDriver, kind: "plain" | "preview", c: TypingCase, beforeKeys?: () => Promise<void>): Promise<Figures & { length: number }> {
  const length = await driver.evaluate<number>(`window.bench.mountText(${JSON.stringify(kind)}, ${JSON.stringify(c.text)})`);
  await driver.evaluate(`window.bench.parsedFully()`);
  await driver.evaluate(c.place === "end" ? "window.bench.place(1)" : "window.bench.placeLine(2)");
  const random = seededRandom(seed);
  let taken = 0;
  const press = async (key: "x" | " ") => {
    await driver.evaluate(`window.bench.atFramePhase(${random()})`);
    await driver.press(key);
    await driver.evaluate(`window.bench.samplesTaken(${++taken})`);
  };
  await driver.evaluate("window.bench.resetSamples()");
  for (let i = 0; i < 3; i++) await press("x");
  await driver.evaluate("window.bench.resetSamples()");
  taken = 0;
  await beforeKeys?.();
  for (let i = 0; i < c.keys; i++) await press(i % 6 === 5 ? " " : "x");
  const s = await driver.evaluate<{ frame: number[]; work: number[] }>("window.bench.samples()");
  return { length, frame: s.frame, work: s.work };
}

/** Runs every case in both editors; the lines of the table. */
export async function typingTable(driver: TypingDriver, engine: string, log: (line: string) => void = console.log): Promise<void> {
  const f = (n: number) => (n >= 100 ? n.toFixed(0) : n.toFixed(2)).padStart(8);
  log(`typing bench, ${engine}: keydown→frame p95 / median ms and the editor's own work per key p95 ms`);
  log(`${"text, where".padEnd(30)} ${"units".padStart(8)} | ${"plain p95".padStart(9)} ${"median".padStart(8)} ${"work".padStart(8)} | ${"preview p95".padStart(11)} ${"median".padStart(8)} ${"work".padStart(8)} | ratio p95 median`);
  const only = process.env.TEXTS?.split(",");
  for (const c of typingCases) {
    if (only && !only.includes(c.text)) continue;
    const plain = await typeInto(driver, "plain", c);
    const preview = await typeInto(driver, "preview", c);
    const ratio = (a: number, b: number) => (a > 0 ? (b / a).toFixed(2) : "-");
    log(
      `${`${c.text}, ${c.place} (${c.keys} keys)`.padEnd(30)} ${String(plain.length).padStart(8)} | ${f(p95(plain.frame)).padStart(9)} ${f(median(plain.frame))} ${f(p95(plain.work))} | ${f(p95(preview.frame)).padStart(11)} ${f(median(preview.frame))} ${f(p95(preview.work))} | ${ratio(p95(plain.frame), p95(preview.frame)).padStart(5)}× ${ratio(median(plain.frame), median(preview.frame))}×`,
    );
  }
  log("goal: the live preview's keydown→frame within 2× the plain editor's on the same text");
}

/** The table in the shell's WebKitGTK: the development shell (`build/src/orvu-dev`, or
 *  ORVU_DEV_BINARY) loads the built bench page under WebKitWebDriver, whose key actions reach the
 *  page as the window's own key presses. Run inside testing/shell/session.sh (a bus and a display). */
export async function runTypingBenchInShell(pageUrl: string): Promise<void> {
  const shell = await startBenchShell(pageUrl, "typeof window.bench === 'object' && typeof window.bench.mountText === 'function'");
  try {
    const driver: TypingDriver = { evaluate: (script) => shell.evaluate(script), press: (key) => shell.press(key) };
    await driver.evaluate("window.bench.measureFrameInterval()");
    await typingTable(driver, "WebKitGTK (the shell)");
  } finally {
    await shell.stop();
  }
}

/** The table in Chromium on the built bench page. */
export async function runTypingBench(page: Page, url: string): Promise<void> {
  page.setDefaultTimeout(600_000);
  page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
  await page.goto(url);
  await page.waitForFunction(() => typeof window.bench?.mount === "function");
  await page.evaluate(() => window.bench.measureFrameInterval());
  const driver: TypingDriver = {
    evaluate: (script) => page.evaluate(script),
    press: (key) => page.keyboard.press(key === " " ? "Space" : "KeyX"),
  };
  if (!process.argv.includes("--profile")) return typingTable(driver, "Chromium");
  // `-- texts --profile`: where a few keys' time goes on the long paragraph, in each editor.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  const which = (process.env.TEXT ?? "longLines") as (typeof typingCases)[number]["text"];
  for (const kind of ["plain", "preview"] as const) {
    const r = await typeInto(driver, kind, { text: which, place: "line 2", keys: 10 }, () => cdp.send("Profiler.start").then(() => {}));
    const { profile } = (await cdp.send("Profiler.stop")) as { profile: CpuProfile };
    console.log(`${kind}: keydown→frame ${r.frame.map((n) => n.toFixed(0)).join(", ")} ms`);
    printProfile(`${kind} typing on ${which}`, profile, 25);
  }
}
