// Note model benchmarks. Run on demand from web/:  npx vitest bench --run bench/model.bench.ts
// Prints throughput tables (with ratios between the parsers of one size) and one-shot figures.
import { afterAll, bench, describe } from "vitest";
import { EditorState } from "@codemirror/state";
import { Language, defineLanguageFacet, ensureSyntaxTree, syntaxTree } from "@codemirror/language";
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
// Also the median of the ratios of back-to-back runs: on a loaded machine the two runs of a
// pair meet much the same load, so their ratio holds steadier than the ratio of the bests.
for (const [label, size, rounds] of [["10 KB", 10_000, 150], ["100 KB", 100_000, 40], ["1 MB", 1_000_000, 12]] as const) {
  const text = noteText(size, 7);
  const best = { dialect: Infinity, gfm: Infinity, markdownIt: Infinity };
  const ratios: number[] = [];
  for (let i = 0; i < rounds; i++) {
    // Alternate which Lezer parser goes first, so that neither always meets the other's garbage.
    let dialectMs = 0;
    let gfmMs = 0;
    if (i % 2 === 0) {
      dialectMs = cpuMs(() => dialect.parse(text));
      gfmMs = cpuMs(() => plainGfm.parse(text));
    } else {
      gfmMs = cpuMs(() => plainGfm.parse(text));
      dialectMs = cpuMs(() => dialect.parse(text));
    }
    best.dialect = Math.min(best.dialect, dialectMs);
    best.gfm = Math.min(best.gfm, gfmMs);
    ratios.push(dialectMs / gfmMs);
  }
  // markdown-it apart: its garbage would land in the Lezer runs.
  for (let i = 0; i < rounds; i++) best.markdownIt = Math.min(best.markdownIt, cpuMs(() => markdownIt.parse(text, {})));
  ratios.sort((x, y) => x - y);
  figures.push(
    `full parse ${label} (best CPU ms): dialect ${best.dialect.toFixed(2)}, plain Lezer GFM ${best.gfm.toFixed(2)}, markdown-it ${best.markdownIt.toFixed(2)}; ` +
      `dialect/GFM ${(best.dialect / best.gfm).toFixed(2)}x (median of pairs ${ratios[rounds >> 1].toFixed(2)}x), dialect/markdown-it ${(best.dialect / best.markdownIt).toFixed(2)}x`,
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
}

// What one keystroke costs in the editor on a 1 MB note: a transaction on an editor state whose
// language parses through the chunked parser, as the editor's own language does. The
// transaction re-parses the changed part from the rope with the fragments CodeMirror keeps,
// within its own time budget; a parse that the budget cuts short (a loaded machine) is
// finished before the next keystroke, as the editor's background parse would.
{
  const parser = new ChunkedMarkdownParser(dialect);
  const language = new Language(defineLanguageFacet(), parser, [], "markdown");
  let base = EditorState.create({ doc: megabyte, extensions: language.extension });
  ensureSyntaxTree(base, base.doc.length, 1e9);
  // A first transaction takes the whole tree into the state.
  base = base.update({}).state;
  for (const [where, pos] of [["start", 10], ["middle", 500_000], ["end", megabyte.length - 1]] as const) {
    let state = base;
    const rounds = 200;
    const times: number[] = [];
    const cpuTimes: number[] = [];
    let cutShort = 0;
    let units = -parser.counters.parsedUnits;
    for (let i = 0; i < rounds; i++) {
      const spec = i % 2 === 0 ? { changes: { from: pos, insert: "x" } } : { changes: { from: pos, to: pos + 1 } };
      const t0 = performance.now();
      cpuTimes.push(cpuMs(() => (state = state.update(spec).state)));
      times.push(ms(t0));
      if (syntaxTree(state).length !== state.doc.length) {
        cutShort++;
        units += parser.counters.parsedUnits;
        ensureSyntaxTree(state, state.doc.length, 1e9);
        units -= parser.counters.parsedUnits;
      }
    }
    times.sort((a, b) => a - b);
    cpuTimes.sort((a, b) => a - b);
    const median = rounds / 2;
    figures.push(
      `one-character edit at the ${where} of 1 MB (editor transaction): CPU median ${cpuTimes[median].toFixed(2)} ms, best ${cpuTimes[0].toFixed(2)} ms; ` +
        `wall median ${times[median].toFixed(2)} ms, worst ${times[rounds - 1].toFixed(2)} ms; ` +
        `${((units + parser.counters.parsedUnits) / rounds).toFixed(0)} units in fresh chunks per edit, ${cutShort} of ${rounds} cut short by the time budget`,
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
