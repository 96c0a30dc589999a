// The preview's differences on large notes, beside the differ alone on the same texts, so the cost
// of building marks and widgets (and widening to whole characters) shows as a ratio.
import DiffMatchPatch from "diff-match-patch";
import { createMarkdownEditor } from "../src/editor/markdown-editor.ts";
import { diffDecorations } from "../src/views/history/diff-decorations.ts";
import { createPreviewEditor } from "../src/views/history/preview-editor.ts";

function note(bytes: number, seed: number): string[] {
  let state = seed;
  const random = () => ((state = (state * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const words = ["mast", "sail", "boom", "keel", "rope", "deck", "hull", "tide", "wind", "😀"];
  const lines: string[] = [];
  let size = 0;
  while (size < bytes) {
    const line = Array.from({ length: 8 + Math.floor(random() * 8) }, () => words[Math.floor(random() * words.length)]).join(" ");
    lines.push(line);
    size += line.length + 1;
  }
  return lines;
}

function cases(bytes: number): [string, string, string][] {
  const lines = note(bytes, bytes);
  const version = lines.join("\n");
  const changed = lines.map((line, i) => (i % 100 === 7 ? `${line} changed` : line)).join("\n");
  const middle = Math.floor(version.length / 2);
  const deleted = version.slice(0, middle) + version.slice(middle + 50_000);
  const size = bytes >= 1 << 20 ? "1 MiB" : `${Math.round(bytes / 1000)} KB`;
  return [
    [`${size}, 1 % of lines changed`, version, changed],
    [`${size}, one 50 KB deletion`, version, deleted],
  ];
}

function best(now: () => number, run: () => void, times = 5): number {
  let least = Infinity;
  for (let i = 0; i < times; i++) {
    const start = now();
    run();
    least = Math.min(least, now() - start);
  }
  return least;
}

export function runHistoryBench(now: () => number): string[] {
  const lines = ["diffDecorations against diff_main + diff_cleanupSemantic alone (best of 9, in turns, ms)"];
  for (const [name, version, current] of [...cases(100_000), ...cases(1 << 20)]) {
    const differ = new DiffMatchPatch();
    differ.Diff_Timeout = 1; // the library's default, as diffDecorations uses it
    const differOnly = () => differ.diff_cleanupSemantic(differ.diff_main(version, current));
    const decorations = () => diffDecorations(version, current);
    // Both warmed up, then timed in turns so neither gets the better half of the run.
    differOnly();
    decorations();
    let alone = Infinity;
    let ours = Infinity;
    for (let round = 0; round < 3; round++) {
      alone = Math.min(alone, best(now, differOnly, 3));
      ours = Math.min(ours, best(now, decorations, 3));
    }
    const ratio = alone >= 0.05 ? `ratio ${(ours / alone).toFixed(2)}` : "both under the timer's resolution";
    lines.push(`${name}: ${ours.toFixed(2)} vs ${alone.toFixed(2)} (${ratio})`);
  }
  return lines;
}

/**
 * Opening the preview of a 1 MiB version (differences, the read-only editor with its "diff" layer,
 * the first layout) against a plain `createMarkdownEditor` of the same current text, laid out too.
 */
export function runPreviewBench(now: () => number, parent: HTMLElement): string[] {
  const [[, version, current]] = cases(1 << 20);
  const laidOut = (view: { dom: HTMLElement; destroy(): void }) => {
    void view.dom.getBoundingClientRect().height; // the layout a frame would do
    view.destroy();
  };
  const plain = () => laidOut(createMarkdownEditor({ parent, doc: current, readOnly: true }));
  const preview = () =>
    laidOut(
      createPreviewEditor({
        parent,
        mode: "changes",
        doc: current,
        diff: diffDecorations(version, current),
        hideMarkdown: true,
        appearance: () => "light",
      }),
    );
  plain();
  preview();
  let alone = Infinity;
  let ours = Infinity;
  for (let round = 0; round < 3; round++) {
    alone = Math.min(alone, best(now, plain, 3));
    ours = Math.min(ours, best(now, preview, 3));
  }
  return [
    "Opening the preview of a 1 MiB version (1 % of lines changed) against createMarkdownEditor of the same text (best of 9, in turns, ms)",
    `preview: ${ours.toFixed(1)} vs ${alone.toFixed(1)} (ratio ${(ours / alone).toFixed(2)})`,
  ];
}
