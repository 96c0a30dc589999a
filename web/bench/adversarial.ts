// The model's adversarial inputs and the merge of large notes, timed in whichever engine runs
// this (bundled by scripts/model-bench.ts for Chromium and JavaScriptCore). Pure: the caller
// gives the clock.
import { GFM, parser as lezerParser } from "@lezer/markdown";
import { analyzeNote, markdownParser } from "../src/model/index";
import { alignLines, threeWayMerge } from "../src/sync/merge";
import { tableAlignLines } from "../test/reference/merge-table";

const dialect = markdownParser();
const plainGfm = lezerParser.configure(GFM);

// Best of a few runs after untimed ones (so that the engine has compiled the code at its top
// tier; JavaScriptCore takes a few calls): the steadiest figure on a loaded machine.
function best(now: () => number, runs: number, work: () => void, warmUps = 1): number {
  for (let w = 0; w < warmUps; w++) work();
  let fastest = Infinity;
  for (let r = 0; r < runs; r++) {
    const start = now();
    work();
    fastest = Math.min(fastest, now() - start);
  }
  return fastest;
}

const format = (ms: number) => (ms >= 100 ? ms.toFixed(0) : ms.toFixed(1));
const grouped = (n: number) => n.toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");

interface Adversary {
  name: string;
  n: number;
  text: (n: number) => string;
}

const adversaries: Adversary[] = [
  { name: "one line of unclosed inline maths `$a ` ×n", n: 32_768, text: (n) => "$a ".repeat(n) },
  { name: "n lines of unclosed metadata comments `a <!-- {`", n: 8_000, text: (n) => "a <!-- {\n".repeat(n) },
  { name: "a list n deep on one line `- `×n", n: 4_700, text: (n) => `${"- ".repeat(n)}x` },
  { name: "a quote n deep on one line `> `×n", n: 18_800, text: (n) => `${"> ".repeat(n)}x` },
  { name: "emphasis n deep `*a `×n b ` a*`×n", n: 1_000, text: (n) => `${"*a ".repeat(n)}b${" a*".repeat(n)}` },
];

function timeOrError(now: () => number, runs: number, work: () => void): number | string {
  try {
    return best(now, runs, work);
  } catch (error) {
    return `threw ${String(error).slice(0, 60)}`;
  }
}

const shown = (value: number | string) => (typeof value === "number" ? `${format(value)} ms` : value);

/** The adversarial table: parse time of the dialect beside plain Lezer GFM at n and 2n, and the
 *  analysis of the parsed note. */
export function adversarialTable(now: () => number, runs = 3): string[] {
  const lines = ["input | n | units | dialect parse | plain GFM parse | dialect/GFM | analysis of the tree"];
  for (const adversary of adversaries) {
    const times: number[] = [];
    for (const n of [adversary.n, 2 * adversary.n]) {
      const text = adversary.text(n);
      const parse = timeOrError(now, runs, () => dialect.parse(text));
      const gfm = timeOrError(now, runs, () => plainGfm.parse(text));
      let analysis: number | string = "not parsed";
      if (typeof parse === "number") {
        const tree = dialect.parse(text);
        analysis = timeOrError(now, runs, () => analyzeNote(text, { tree }));
      }
      const ratio = typeof parse === "number" && typeof gfm === "number" ? `${(parse / gfm).toFixed(2)}×` : "-";
      lines.push(`${adversary.name} | ${grouped(n)} | ${grouped(text.length)} | ${shown(parse)} | ${shown(gfm)} | ${ratio} | ${shown(analysis)}`);
      if (typeof parse === "number") times.push(parse);
    }
    if (times.length === 2) lines.push(`  (dialect parse grows ${(times[1] / times[0]).toFixed(2)}× from n to 2n)`);
  }
  return lines;
}

let kept = 0;

/** alignLines and the whole merge of a note whose `size` lines were edited near the top and the
 *  bottom on both devices (so every line lies in the differing middles), against the table of
 *  counts it replaced. */
export function mergeFigures(now: () => number, runs = 9): string[] {
  const lines = ["changed lines | table of counts: align, merge, table bytes | bit-parallel: align, merge, column bytes | speed-up of align"];
  for (const size of [1_000, 4_000]) {
    const base = Array.from({ length: size }, (_, i) => `line ${i} of the note with some words`);
    const ours = base.map((l, i) => (i === 0 || i === size - 1 ? `${l} (ours)` : l));
    const theirs = base.map((l, i) => (i === 2 || i === size - 3 ? `${l} (theirs)` : l));
    const [b, o, t] = [base, ours, theirs].map((l) => l.join("\n"));
    // Every answer is read, so that no engine can drop the work as unused.
    const tableAlign = best(now, runs, () => void (kept += tableAlignLines(base, ours)![1]), 3);
    const bitAlign = best(now, runs, () => void (kept += alignLines(base, ours)![1]), 3);
    const tableMerge = best(now, runs, () => void (kept += Number(threeWayMerge(b, o, t, tableAlignLines).clean)), 3);
    const bitMerge = best(now, runs, () => void (kept += Number(threeWayMerge(b, o, t).clean)), 3);
    const same = JSON.stringify(threeWayMerge(b, o, t)) === JSON.stringify(threeWayMerge(b, o, t, tableAlignLines));
    // The middles here are the whole note: m = n = size.
    const tableBytes = (size + 1) * (size + 1) * 4;
    const columnBytes = (size + 1) * Math.ceil(size / 32) * 4 + size * 8;
    lines.push(
      `${grouped(size)} | ${format(tableAlign)} ms, ${format(tableMerge)} ms, ${(tableBytes / 2 ** 20).toFixed(1)} MiB | ` +
        `${format(bitAlign)} ms, ${format(bitMerge)} ms, ${(columnBytes / 2 ** 20).toFixed(2)} MiB | ${(tableAlign / bitAlign).toFixed(1)}×` +
        (same ? "" : " (MERGES DIFFER)"),
    );
  }
  if (Number.isNaN(kept)) lines.push("(no answers)");
  return lines;
}

/** Every figure, as printable lines. */
export function runModelBench(now: () => number): string[] {
  return ["Adversarial inputs (best of 3):", ...adversarialTable(now), "", "Merge on large notes (best of 9):", ...mergeFigures(now)];
}
