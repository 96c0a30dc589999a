// The export archive's figures in the page's engine: entries and archive against fflate's
// zipSync at level 0 over the same names and contents, whole and in parts, titles summarised
// before and cold, and the byte-list conversion that hands the archive to the shell.
import { strToU8, zipSync, type Zippable } from "fflate";
import { exportEntries } from "../src/session/export-archive";
import { NoteSummaries } from "../src/views/library/note-summaries";
import { buildZip, zipParts } from "../src/session/zip-writer";
import { benchNotes } from "./export-fixture";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

export function runExportBench(now: () => number, count = 10_000, runs = 7): string[] {
  const date = new Date(2026, 2, 9, 12, 0, 0);
  const keyed = (set: ReturnType<typeof benchNotes>) => set.map((note, i) => ({ ...note, key: `n${i}` }));
  const notes = keyed(benchNotes(count));
  // Titles as an export takes them: from the page's summaries, here already made for every note.
  const shared = new NoteSummaries();
  for (const note of notes) shared.entry(note);
  const summarised = (note: (typeof notes)[number]) => shared.entry(note).summary.title;
  const time = (work: () => unknown) => {
    work();
    const took: number[] = [];
    for (let i = 0; i < runs; i++) {
      const start = now();
      work();
      took.push(now() - start);
    }
    return median(took);
  };

  let archive: Uint8Array = new Uint8Array(0);
  const ours = time(() => {
    archive = buildZip(exportEntries(notes, summarised), date);
  });
  // As the shell's export makes it: a part at a time, each let go once it was read.
  const streamed = time(() => {
    let size = 0;
    for (const part of zipParts(exportEntries(notes, summarised), date)) size += part.length;
    return size;
  });
  const entries = exportEntries(notes, summarised);
  const fflate = time(() => {
    const files: Zippable = {};
    for (const entry of entries) files[entry.path] = [strToU8(entry.content), { level: 0, mtime: date }];
    return zipSync(files, { level: 0 });
  });
  // Cold: summaries that know none of the bodies, as when nothing has shown the notes yet.
  let round = 0;
  const coldSets = Array.from({ length: runs + 1 }, (_, i) => keyed(benchNotes(count, 7, ` r${i}`)));
  const cold = time(() => {
    const fresh = new NoteSummaries();
    return buildZip(exportEntries(coldSets[round++ % coldSets.length]!, (note) => fresh.entry(note).summary.title), date);
  });
  const list = time(() => Array.from(archive));
  const megabytes = archive.length / 1048576;
  return [
    `${count} notes, archive ${megabytes.toFixed(1)} MiB, median of ${runs}`,
    `  exportEntries + buildZip, titles summarised   ${ours.toFixed(1)} ms`,
    `  fflate zipSync level 0, same names and texts   ${fflate.toFixed(1)} ms`,
    `  ratio to fflate                                ${(ours / fflate).toFixed(2)}× (goal ≤ 1.2×)`,
    `  exportEntries + zipParts (3 MiB parts)         ${streamed.toFixed(1)} ms (${(streamed / fflate).toFixed(2)}× fflate)`,
    `  exportEntries + buildZip, cold titles          ${cold.toFixed(1)} ms (${(cold / fflate).toFixed(2)}× fflate)`,
    `  byte list for save_export (Array.from)         ${list.toFixed(1)} ms (${(list / ours).toFixed(2)}× the archive)`,
  ];
}
