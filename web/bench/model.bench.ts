// Note model benchmarks. Run on demand from web/:  npx vitest bench --run bench/model.bench.ts
// Prints throughput tables (with ratios between the parsers of one size) and one-shot figures.
import { afterAll, bench, describe } from "vitest";
import { TreeFragment, type Tree } from "@lezer/common";
import { GFM, parser as lezerParser } from "@lezer/markdown";
import MarkdownIt from "markdown-it";
import { ChunkedMarkdownParser, markdownParser, noteSummary, noteSummaryOf } from "@orvunotes/editor/model";
import { noteText } from "./corpus";

const dialect = markdownParser();
const plainGfm = lezerParser.configure(GFM);
const markdownIt = new MarkdownIt();

const figures: string[] = [];
afterAll(() => console.log(`\n${figures.join("\n")}\n`));

function ms(start: number): number {
  return performance.now() - start;
}

for (const [label, size] of [["10 KB", 10_000], ["100 KB", 100_000], ["1 MB", 1_000_000]] as const) {
  const text = noteText(size, 7);
  describe(`full parse ${label}`, () => {
    bench("dialect (Lezer + GFM + note syntax)", () => void dialect.parse(text));
    bench("plain Lezer GFM", () => void plainGfm.parse(text));
    bench("markdown-it", () => void markdownIt.parse(text, {}));
  });
}

// Interleaved runs timed by process CPU time, best of each: steadier than wall time on a
// machine that other work is loading.
function cpuMs(run: () => void): number {
  const start = process.cpuUsage();
  run();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1000;
}
for (const [label, size, rounds] of [["10 KB", 10_000, 40], ["100 KB", 100_000, 15], ["1 MB", 1_000_000, 6]] as const) {
  const text = noteText(size, 7);
  const best = { dialect: Infinity, gfm: Infinity, markdownIt: Infinity };
  for (let i = 0; i < rounds; i++) {
    best.dialect = Math.min(best.dialect, cpuMs(() => dialect.parse(text)));
    best.gfm = Math.min(best.gfm, cpuMs(() => plainGfm.parse(text)));
    best.markdownIt = Math.min(best.markdownIt, cpuMs(() => markdownIt.parse(text, {})));
  }
  figures.push(
    `full parse ${label} (best CPU ms): dialect ${best.dialect.toFixed(2)}, plain Lezer GFM ${best.gfm.toFixed(2)}, markdown-it ${best.markdownIt.toFixed(2)}; ` +
      `dialect/GFM ${(best.dialect / best.gfm).toFixed(2)}x, dialect/markdown-it ${(best.dialect / best.markdownIt).toFixed(2)}x`,
  );
}

const megabyte = noteText(1_000_000, 11);

// One-shot figures: how the chunked parser splits a long note into steps, and what one
// keystroke costs on it.
{
  const parser = new ChunkedMarkdownParser(dialect);
  const parse = parser.startParse(megabyte);
  let longest = 0;
  let steps = 0;
  let tree: Tree | null = null;
  while (!tree) {
    const start = performance.now();
    tree = parse.advance();
    longest = Math.max(longest, ms(start));
    steps++;
  }
  figures.push(`chunked parse of 1 MB: ${steps} steps, longest step ${longest.toFixed(2)} ms, longest step ${parser.counters.longestStepUnits} units`);

  // Four backticks: no fence of the note closes it, so the whole note turns into one code block.
  const fenced = "````\n" + megabyte;
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: 0, toA: 0, fromB: 0, toB: 5 }]);
  const before = parser.counters.parsedUnits;
  const start = performance.now();
  const fencedParse = parser.startParse(fenced, fragments);
  let fencedLongest = 0;
  for (let done: Tree | null = null; !done; ) {
    const stepStart = performance.now();
    done = fencedParse.advance();
    fencedLongest = Math.max(fencedLongest, ms(stepStart));
  }
  figures.push(
    `typing an unclosed fence at the top of 1 MB: ${ms(start).toFixed(1)} ms in all, longest step ${fencedLongest.toFixed(1)} ms, ${parser.counters.parsedUnits - before} units parsed`,
  );

  for (const [where, pos] of [["start", 10], ["middle", 500_000], ["end", megabyte.length - 1]] as const) {
    let doc = megabyte;
    let current = tree;
    const times: number[] = [];
    const cpuTimes: number[] = [];
    for (let i = 0; i < 40; i++) {
      const insert = i % 2 === 0;
      const change = insert ? { fromA: pos, toA: pos, fromB: pos, toB: pos + 1 } : { fromA: pos, toA: pos + 1, fromB: pos, toB: pos };
      doc = insert ? doc.slice(0, pos) + "x" + doc.slice(pos) : doc.slice(0, pos) + doc.slice(pos + 1);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(current), [change]);
      const t0 = performance.now();
      const cpu = cpuMs(() => (current = parser.parse(doc, fragments)));
      times.push(ms(t0));
      cpuTimes.push(cpu);
    }
    times.sort((a, b) => a - b);
    cpuTimes.sort((a, b) => a - b);
    figures.push(
      `one-character edit at the ${where} of 1 MB: wall median ${times[20].toFixed(2)} ms, worst ${times[39].toFixed(2)} ms; CPU best ${cpuTimes[0].toFixed(2)} ms, median ${cpuTimes[20].toFixed(2)} ms`,
    );
  }
}

// Two passes of the note list over 10,000 notes of about 2 KB: by body alone the bounded cache
// cannot hold them, by immutable record the second pass is free.
{
  const bodies = Array.from({ length: 10_000 }, (_, i) => noteText(2_000, 100 + i));
  const records = bodies.map((body) => Object.freeze({ body }));
  const passes = (label: string, read: (i: number) => unknown) => {
    const times = [0, 1].map(() => {
      const start = performance.now();
      for (let i = 0; i < bodies.length; i++) read(i);
      return ms(start);
    });
    figures.push(`noteSummary over 10,000 notes ${label}: first pass ${times[0].toFixed(0)} ms, second pass ${times[1].toFixed(0)} ms`);
  };
  passes("by record", (i) => noteSummaryOf(records[i]));
  passes("by body only", (i) => noteSummary(`${bodies[i]} `));
}

describe("figures", () => {
  bench("(printed below)", () => {}, { iterations: 1, time: 0 });
});
