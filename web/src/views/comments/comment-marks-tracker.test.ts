import { describe, expect, it } from "vitest";
import type { CommentThread } from "../../api/contract.ts";
import { changedSpan } from "../../model/changed-span.ts";
import { commentMarksTracker } from "./comment-marks-tracker.ts";
import { commentMarks } from "./comment-rules.ts";

describe("changedSpan", () => {
  const long = "x".repeat(5000);
  const cases: { name: string; old: string; next: string; expected: ReturnType<typeof changedSpan> }[] = [
    { name: "equal", old: "abc", next: "abc", expected: null },
    { name: "insert in the middle", old: "abcd", next: "abXcd", expected: { from: 2, oldEnd: 2, newEnd: 3 } },
    { name: "delete at the end", old: "abcd", next: "ab", expected: { from: 2, oldEnd: 4, newEnd: 2 } },
    { name: "repeated text: the span never runs backwards", old: "aaaa", next: "aaa", expected: { from: 3, oldEnd: 4, newEnd: 3 } },
    { name: "repeated text, growing", old: "aaaa", next: "aaaaa", expected: { from: 4, oldEnd: 4, newEnd: 5 } },
    { name: "two edits far apart in a long text", old: `${long}a${long}b${long}`, next: `${long}A${long}B${long}`, expected: { from: 5000, oldEnd: 10002, newEnd: 10002 } },
    { name: "an edit at an odd place in a long text", old: `${long}${long}`, next: `${long.slice(0, 4097)}Y${long.slice(4097)}${long}`, expected: { from: 4097, oldEnd: 4097, newEnd: 4098 } },
  ];
  it.each(cases)("$name", ({ old, next, expected }) => {
    expect(changedSpan(old, next)).toEqual(expected);
  });
});

describe("commentMarksTracker", () => {
  it("gives what a full recompute gives over a run of edits and polls (seeded)", () => {
    const seed = Number(process.env.SEED ?? Date.now() % 100_000);
    let state = seed;
    const random = (n: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % n);
    const pick = <T>(items: readonly T[]) => items[random(items.length)];
    // Dense texts give many occurrences; long sparse ones send the nearest search far out.
    const piece = (sparse: boolean) => (sparse && random(40) > 0 ? " ".repeat(1 + random(200)) : pick(["ab", "ba", "a", "b", " ", "\n", "aab"]));
    const words = (count: number, sparse: boolean) => Array.from({ length: count }, () => piece(sparse)).join("");
    const anchors = [null, { start: "AA==", end: "AQ==" }];
    const threadOn = (id: string, text: string): CommentThread => {
      const from = random(text.length + 1);
      // Quotes of letters the text rarely holds are mostly nowhere, until an edit writes them.
      const quote = random(4) === 0 ? pick(["cd", "dc", "cdc", "c d"]) : text.slice(from, from + 1 + random(4));
      const shift = pick([0, 0, 1, -2, 300, -5000]);
      const range = random(5) === 0 ? null : { from: Math.max(0, from + shift), to: Math.max(0, from + shift) + quote.length };
      return {
        id,
        status: random(6) === 0 ? "resolved" : "open",
        anchor: pick(anchors),
        range,
        quotedText: random(10) === 0 ? "" : quote,
        orphaned: random(10) === 0,
        createdBy: null,
        createdAt: "2026-01-01T00:00:00Z",
        resolvedBy: null,
        resolvedAt: null,
        comments: [],
      };
    };
    const edit = (text: string, sparse: boolean) => {
      const at = random(text.length + 1);
      const cut = pick([0, 0, 1, 2, 5, 40, 3000]);
      const written = random(3) === 0 ? "" : random(3) === 0 ? pick(["c", "d", "dc", "cd", "c "]) : words(1 + random(4), sparse);
      return text.slice(0, at) + written + text.slice(at + cut);
    };
    for (let run = 0; run < 150; run++) {
      const sparse = run % 3 === 2;
      let text = words(sparse ? 60 : 5 + random(80), sparse);
      let threads = Array.from({ length: 1 + random(8) }, (_, i) => threadOn(`t${i}`, text));
      let active: string | null = null;
      const tracker = commentMarksTracker();
      let previous: string | null = null;
      let previousMarks: unknown = null;
      let previousText = "";
      const log: string[] = [];
      for (let step = 0; step < 40; step++) {
        const roll = random(10);
        if (roll < 6) {
          text = edit(text, sparse);
          if (random(4) === 0) text = edit(text, sparse);
          log.push("edit");
        } else if (roll < 8) {
          // A poll: some threads placed anew on the current text, one maybe gone or new.
          threads = threads.map((t) => (random(2) === 0 ? { ...threadOn(t.id, text), quotedText: t.quotedText } : t));
          if (random(3) === 0) threads = threads.slice(1);
          if (random(3) === 0) threads = [...threads, threadOn(`n${step}`, text)];
          log.push("poll");
        } else {
          active = threads.length && random(2) ? pick(threads).id : null;
          log.push("activate");
        }
        const got = tracker.marks(threads, text, active);
        const want = commentMarks(threads, text, active);
        const shown = JSON.stringify(want);
        const context = () =>
          `seed ${seed}, run ${run}, step ${step} (${log.join(", ")}): ${JSON.stringify({ threads: threads.map((t) => [t.quotedText, t.range, t.status, t.orphaned]), text: text.length > 400 ? `${text.length} characters` : text })}`;
        if (JSON.stringify(got) !== shown) expect(got, context()).toEqual(want);
        const same = shown === previous && text === previousText;
        if (same !== (got === previousMarks)) expect.fail(`${context()}: the same marks on the same text come back as the same array, and only they`);
        previous = shown;
        previousText = text;
        previousMarks = got;
      }
    }
  });

  it("follows one thread through typing before, inside and after its quote", () => {
    const thread: CommentThread = {
      id: "t",
      status: "open",
      anchor: null,
      range: { from: 4, to: 8 },
      quotedText: "mast",
      orphaned: false,
      createdBy: null,
      createdAt: "2026-01-01T00:00:00Z",
      resolvedBy: null,
      resolvedAt: null,
      comments: [],
    };
    const tracker = commentMarksTracker();
    const steps: [string, { from: number; to: number } | null][] = [
      ["the mast", { from: 4, to: 8 }],
      ["the mast is tall", { from: 4, to: 8 }],
      ["oh the mast is tall", { from: 7, to: 11 }],
      ["oh the maXst is tall", null],
      ["oh the maXst is tall, mast", { from: 22, to: 26 }],
      ["oh the mast is tall, mast", { from: 7, to: 11 }],
    ];
    for (const [text, expected] of steps) {
      const marks = tracker.marks([thread], text, null);
      expect(marks.map(({ from, to }) => ({ from, to }))[0] ?? null, text).toEqual(expected);
    }
  });
});
