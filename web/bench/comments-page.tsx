// The comments bench page (built for production): the editor surface on a 1 MiB note with 100 open
// threads highlighted, with 100 whose quotes are gone from the text (the server has not yet called
// them orphaned), or with none, instrumented for `npm run bench:comments`.
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { toBase64 } from "lib0/buffer";
import * as Y from "yjs";
import { useEffect, useMemo, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { CommentThread } from "../src/api/contract.ts";
import { resolveCommentAnchor, resolveCommentAnchors } from "../src/collab/comment-anchor.ts";
import { designTokensCss } from "../src/theme/tokens-css.ts";
import { commentMarksTracker } from "../src/views/comments/comment-marks-tracker.ts";
import { commentMarks } from "../src/views/comments/comment-rules.ts";
import { EditorSurface } from "../src/views/editor/index.ts";
import { editorFixture } from "./editor-fixture";
import { atFramePhase, framePhase, measureFrameInterval, paintedOnceShown, placeInTextarea } from "./key-frames";

const style = document.createElement("style");
style.textContent = `${designTokensCss()} html, body { margin: 0; } .editor-surface, #editor { height: 700px; width: 900px; } .cm-editor { height: 100%; }`;
document.head.append(style);

let work = 0;
const kinds = ["work", "frame", "phase", "marks", "wait", "rule", "full", "layer"] as const;
type Samples = Record<(typeof kinds)[number], number[]>;
const samples = Object.fromEntries(kinds.map((kind) => [kind, []])) as unknown as Samples;
const instrumented = new WeakSet<EditorView>();
function instrument(target: EditorView): void {
  if (instrumented.has(target)) return;
  instrumented.add(target);
  const patched = target as unknown as Record<string, (...args: unknown[]) => unknown>;
  for (const method of ["update", "measure"]) {
    const original = patched[method].bind(target);
    patched[method] = (...args: unknown[]) => {
      const start = performance.now();
      try {
        return original(...args);
      } finally {
        work += performance.now() - start;
      }
    };
  }
}

// The place() helper waits for frames of its own; the key figures use the shared measure.
const painted = () => paintedOnceShown(() => true, 1);

// What a key changes: the editor's state, or a bare text area's text and caret.
let showing: () => unknown = () => surfaceView().state;
let textarea: HTMLTextAreaElement | null = null;
let keyWaiting: { count: number; resolve: () => void } | null = null;
// From the key event's time stamp to the painting of the first frame that shows its effect.
window.addEventListener(
  "keydown",
  (event) => {
    const before = { state: showing(), work };
    samples.phase.push(framePhase(event.timeStamp));
    void paintedOnceShown(() => showing() !== before.state).then((end) => {
      samples.frame.push(end - event.timeStamp);
      samples.work.push(work - before.work);
      if (keyWaiting && samples.work.length >= keyWaiting.count) {
        keyWaiting.resolve();
        keyWaiting = null;
      }
    });
  },
  true,
);

/** 100 open threads on distinct stretches of words spread over the note; `gone`: words no longer in it. */
function threadsOn(text: string, count: number, gone: boolean): CommentThread[] {
  const threads: CommentThread[] = [];
  const step = Math.floor(text.length / count);
  for (let i = 0; i < count; i++) {
    let from = i * step;
    const word = /\b\p{L}{3,}(?: \p{L}+){2}/gu;
    word.lastIndex = from;
    const found = word.exec(text);
    if (!found) continue;
    from = found.index;
    const quotedText = gone ? `${found[0]} qzx${i}` : found[0];
    threads.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      status: "open",
      anchor: null,
      range: { from, to: from + quotedText.length },
      quotedText,
      orphaned: false,
      createdBy: null,
      createdAt: "2026-01-01T10:00:00Z",
      resolvedBy: null,
      resolvedAt: null,
      comments: [],
    });
  }
  return threads;
}

let committedText = "";
let commitStart: number | null = null;
let workAtRender = 0;
const noMarks: readonly never[] = [];
function App({ threads }: { threads: readonly CommentThread[] }) {
  const [body, setBody] = useState(editorFixture);
  const [tracker] = useState(commentMarksTracker);
  committedText = body;
  // As the editor screen does: the tracker gives the marks; a full recompute of the same marks is
  // timed after them as the rule's baseline.
  const marks = useMemo(() => {
    const start = performance.now();
    if (commitStart !== null) samples.wait.push(start - commitStart);
    const made = threads.length ? tracker.marks(threads, body, null) : noMarks;
    if (commitStart !== null && threads.length) samples.rule.push(performance.now() - start);
    workAtRender = work;
    return made;
  }, [threads, body, tracker]);
  // The surface's effect has handed the marks to the editor before this one runs (children first):
  // from the commit to here is the marks' whole recomputation.
  useEffect(() => {
    if (commitStart === null) return;
    samples.marks.push(performance.now() - commitStart);
    samples.layer.push(work - workAtRender);
    commitStart = null;
    if (threads.length === 0) return;
    const start = performance.now();
    commentMarks(threads, body, null);
    samples.full.push(performance.now() - start);
  }, [body, threads]);
  return (
    <EditorSurface
      noteKey="bench"
      body={body}
      commentMarks={marks}
      onChange={(_key, text) => {
        // The editor's text arrives in pieces; the note store's first read joins them (milliseconds
        // on 1 MiB) before anything else sees it, so that is not counted against the marks.
        void text.charCodeAt(text.length >> 1);
        commitStart = performance.now();
        setBody(text);
      }}
    />
  );
}

const surfaceView = () => EditorView.findFromDOM(document.querySelector(".editor-surface .cm-editor") as HTMLElement)!;
let root: ReturnType<typeof createRoot> | null = null;
let shownThreads = 0;

/**
 * A live note's marks: 100 anchors on the 1 MiB note as a shared text after `edits` scattered
 * single-character edits, resolved one by one and with the resolver the editor uses (ms, best of 3).
 */
function anchorFigures(edits: number): { single: number; batch: number } {
  const doc = new Y.Doc();
  const ytext = doc.getText("content");
  ytext.insert(0, editorFixture());
  let state = 7;
  const random = (n: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % n);
  for (let i = 0; i < edits; i++) ytext.insert(random(ytext.length), "y");
  const encode = (index: number, assoc: number) => toBase64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(ytext, index, assoc)));
  const anchors = Array.from({ length: 100 }, (_, i) => {
    const from = Math.floor((ytext.length * i) / 100);
    return { start: encode(from, 0), end: encode(from + 12, -1) };
  });
  const best = (run: () => void) => {
    let least = Infinity;
    for (let i = 0; i < 3; i++) {
      const start = performance.now();
      run();
      least = Math.min(least, performance.now() - start);
    }
    return least;
  };
  return {
    single: best(() => anchors.forEach((anchor) => resolveCommentAnchor(ytext, anchor))),
    batch: best(() => void resolveCommentAnchors(ytext, anchors)),
  };
}

const bench = {
  fixtureLength: () => editorFixture().length,
  anchorFigures,
  mount(kind: "bare" | "threads" | "gone"): number {
    root?.unmount();
    textarea = null;
    showing = () => surfaceView().state;
    document.getElementById("editor")!.replaceChildren();
    root = createRoot(document.getElementById("editor")!);
    const threads = kind === "bare" ? [] : threadsOn(editorFixture(), 100, kind === "gone");
    flushSync(() => root!.render(<App threads={threads} />));
    instrument(surfaceView());
    surfaceView().focus();
    shownThreads = document.querySelectorAll(".cm-comment-anchor").length;
    return threads.length;
  },
  /** A bare text area on a 20,000-unit part of the note: what the browser gives on its own, the floor. */
  mountTextarea() {
    root?.unmount();
    root = null;
    const area = (textarea = document.createElement("textarea"));
    area.style.cssText = "width: 800px; height: 600px; font: 16px/1.5 monospace";
    area.value = editorFixture().slice(0, 20_000);
    document.getElementById("editor")!.replaceChildren(area);
    area.focus();
    showing = () => `${area.value.length}:${area.selectionStart}`;
  },
  shownThreads: () => shownThreads,
  async place(fraction: number) {
    if (textarea) {
      placeInTextarea(textarea, fraction);
      await painted();
      await painted();
      return;
    }
    const view = surfaceView();
    const line = view.state.doc.lineAt(Math.floor(view.state.doc.length * fraction));
    view.dispatch({ selection: EditorSelection.cursor(line.to), scrollIntoView: true });
    await painted();
    await painted();
  },
  resetSamples() {
    for (const kind of kinds) samples[kind].length = 0;
  },
  samples: (): Samples => Object.fromEntries(kinds.map((kind) => [kind, [...samples[kind]]])) as unknown as Samples,
  samplesTaken: (count: number) =>
    new Promise<void>((resolve) => {
      if (samples.work.length >= count) resolve();
      else keyWaiting = { count, resolve };
    }),
  measureFrameInterval,
  atFramePhase,
  /** Waits until the surface's pending commit has reached the page's state and its marks. */
  async committed(): Promise<void> {
    if (textarea) return;
    while (committedText !== surfaceView().state.doc.toString()) await new Promise((r) => setTimeout(r, 50));
    await painted();
  },
};

declare global {
  interface Window {
    commentsBench: typeof bench;
  }
}
window.commentsBench = bench;
