// The editor benchmark and policy page (built for production): the live-preview editor and a
// plain CodeMirror Markdown editor side by side in one page, instrumented for the runner in
// scripts/editor-bench.ts and for the policy test.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { defaultHighlightStyle, syntaxHighlighting, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap, type ViewUpdate } from "@codemirror/view";
import {
  codeTokenCache,
  defaultCodeHighlighter,
  diagramCache,
  katexRenderer,
  livePreviewPlugin,
  markDecorationCacheSize,
  mathCache,
  mermaidRenderer,
  type CodeHighlighter,
} from "../src/editor/index";
import { installPreviewCss, previewExtensions } from "../test/pages/preview-extensions";
import { editorFixture, otherNote, policyFixture, typingTexts, type TypingText } from "./editor-fixture";
import { atFramePhase, frameOnceShown, framePhase, framesLate, measureFrameInterval, placeInTextarea } from "./key-frames";

const violations: string[] = [];
document.addEventListener("securitypolicyviolation", (e) => violations.push(`${e.effectiveDirective} ${e.blockedURI}`));

const counts = { math: 0, diagrams: 0, tokens: 0, duplicates: 0 };
const inFlight = new Set<string>();

function counted<A extends unknown[], R>(kind: "math" | "diagrams" | "tokens", run: (...args: A) => Promise<R>) {
  return async (...args: A): Promise<R> => {
    const key = `${kind}\u0000${JSON.stringify(args)}`;
    if (inFlight.has(key)) counts.duplicates++;
    inFlight.add(key);
    counts[kind]++;
    try {
      return await run(...args);
    } finally {
      inFlight.delete(key);
    }
  };
}

const baseHighlighter = defaultCodeHighlighter();
const codeHighlighter: CodeHighlighter = counted("tokens", baseHighlighter);
codeHighlighter.peek = (code, info) => {
  const tokens = baseHighlighter.peek!(code, info);
  if (tokens) counts.tokens++;
  return tokens;
};
const host = {
  mathRenderer: counted("math", katexRenderer("mathml")),
  diagramRenderer: counted("diagrams", mermaidRenderer),
  codeHighlighter,
  appearance: () => "light" as const,
};

const plainExtensions: Extension[] = [
  history(),
  keymap.of([...historyKeymap, ...defaultKeymap]),
  markdown(),
  syntaxHighlighting(defaultHighlightStyle),
  EditorView.lineWrapping,
];

installPreviewCss();
let view: EditorView | null = null;
let work = 0;
// The live preview's own pass within that work, and whether the key moved the viewport.
let pass = 0;
let viewportMoved = false;
let parsed = false;
// Each key's keydown→frame splits into the wait for the frame that shows it (key to the
// frame's start), that frame's own rendering (its start to the painted message) and how many
// frames began before it without showing the key.
const samples = {
  work: [] as number[],
  frame: [] as number[],
  wait: [] as number[],
  render: [] as number[],
  late: [] as number[],
  pass: [] as number[],
  viewport: [] as boolean[],
  parsed: [] as boolean[],
  phase: [] as number[],
};
let longTasks = 0;
// When each of them began (page time), for a trace to find them by.
const longTaskStarts: number[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) {
    if (e.duration <= 50) continue;
    longTasks++;
    longTaskStarts.push(e.startTime);
  }
}).observe({
  type: "longtask",
  buffered: false,
});

// The editor's own work: its update and its measure cycle.
function instrument(target: EditorView): void {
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
  const preview = target.plugin(livePreviewPlugin) as unknown as { update(update: ViewUpdate): void } | null;
  if (!preview) return;
  const update = preview.update.bind(preview);
  preview.update = (u: ViewUpdate) => {
    const start = performance.now();
    try {
      update(u);
    } finally {
      pass += performance.now() - start;
    }
  };
}

let waiting: { count: number; resolve: () => void } | null = null;

// From the key event's time stamp to the painting of the first frame that shows its effect.
window.addEventListener(
  "keydown",
  (event) => {
    const before = { state: shown(), work, pass };
    viewportMoved = false;
    parsed = false;
    samples.phase.push(framePhase(event.timeStamp));
    void frameOnceShown(() => shown() !== before.state).then((shownFrame) => {
      const { start, end } = shownFrame;
      samples.frame.push(end - event.timeStamp);
      samples.wait.push(start - event.timeStamp);
      samples.render.push(end - start);
      samples.late.push(framesLate(shownFrame));
      samples.work.push(work - before.work);
      samples.pass.push(pass - before.pass);
      samples.viewport.push(viewportMoved);
      samples.parsed.push(parsed);
      if (waiting && samples.work.length >= waiting.count) {
        waiting.resolve();
        waiting = null;
      }
    });
  },
  true,
);

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

const viewportWatch = EditorView.updateListener.of((update) => {
  if (update.viewportChanged) viewportMoved = true;
  if (syntaxTree(update.startState) !== syntaxTree(update.state)) parsed = true;
});

// What a key changes: the editor's state, or a bare text area's text and caret.
let shown: () => unknown = () => view?.state;
let textarea: HTMLTextAreaElement | null = null;

function mount(kind: "preview" | "plain" | "textarea", doc: string, cursor = 0): void {
  view?.destroy();
  view = null;
  textarea?.remove();
  textarea = null;
  if (kind === "textarea") {
    // What the browser gives on its own: the floor for keydown to frame.
    const area = (textarea = document.createElement("textarea"));
    area.style.cssText = "width: 800px; height: 600px; font: 16px/1.5 monospace";
    area.value = doc;
    document.getElementById("editor")!.append(area);
    area.focus();
    area.setSelectionRange(cursor, cursor);
    shown = () => `${area.value.length}:${area.selectionStart}`;
    return;
  }
  shown = () => view?.state;
  view = new EditorView({
    parent: document.getElementById("editor")!,
    state: EditorState.create({
      doc,
      selection: EditorSelection.cursor(cursor),
      extensions: [kind === "plain" ? plainExtensions : previewExtensions({ host }), viewportWatch],
    }),
  });
  instrument(view);
  view.focus();
}

async function until(test: () => boolean, limitMs = 60_000): Promise<boolean> {
  for (const start = performance.now(); performance.now() - start < limitMs; await frame()) if (test()) return true;
  return false;
}

function cacheStats() {
  const rate = (s: { hits: number; misses: number }) => (s.hits + s.misses ? s.hits / (s.hits + s.misses) : 0);
  return {
    math: { size: mathCache.size, hitRate: rate(mathCache.stats) },
    diagrams: { size: diagramCache.size, hitRate: rate(diagramCache.stats) },
    tokens: { size: codeTokenCache.size, hitRate: rate(codeTokenCache.stats) },
    duplicates: counts.duplicates,
    markDecorations: markDecorationCacheSize(),
    heapMiB: ((performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0) / 2 ** 20,
  };
}

const bench = {
  violations,
  /** The mounted editor, for profiling scripts that look inside it. */
  view: () => view,
  counts,
  fixtureLength: () => editorFixture().length,
  mount(kind: "preview" | "plain" | "textarea", which: "fixture" | "policy", cursor = 0) {
    // A bare text area gets a 20,000-unit part of the note: the floor, not a load test.
    const doc = which === "fixture" ? editorFixture() : policyFixture();
    mount(kind, kind === "textarea" ? doc.slice(0, 20_000) : doc, cursor);
  },
  /** Mounts an editor on one of the typing bench's texts; its length. */
  mountText(kind: "preview" | "plain", which: TypingText): number {
    const doc = typingTexts[which]();
    mount(kind, doc);
    return doc.length;
  },
  /** Resolves once the editor's syntax tree covers the whole document (at most `limitMs`); whether it does. */
  parsedFully: (limitMs = 120_000) => until(() => !!view && syntaxTreeAvailable(view.state, view.state.doc.length), limitMs),
  /** Puts the cursor at the end of line `n` (from 1) and scrolls it into view. */
  async placeLine(n: number) {
    const line = view!.state.doc.line(Math.min(n, view!.state.doc.lines));
    view!.dispatch({ selection: EditorSelection.cursor(line.to), scrollIntoView: true });
    await frame();
    await frame();
  },
  /** Puts the cursor at a fraction of the document and scrolls it into view. */
  async place(fraction: number) {
    if (textarea) {
      placeInTextarea(textarea, fraction);
      await frame();
      await frame();
      return;
    }
    const pos = Math.floor(view!.state.doc.length * fraction);
    const line = view!.state.doc.lineAt(pos);
    view!.dispatch({ selection: EditorSelection.cursor(line.to), scrollIntoView: true });
    await frame();
    await frame();
  },
  /** Resolves once no formula or diagram is rendering and none has started for a second (at most `limitMs`). */
  async settle(limitMs = 15_000) {
    const started = performance.now();
    let last = -1;
    while (performance.now() - started < limitMs) {
      const seen = counts.math + counts.diagrams + counts.tokens;
      if (seen === last && inFlight.size === 0) return;
      last = seen;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  },
  resetSamples() {
    samples.work.length = 0;
    samples.frame.length = 0;
    samples.wait.length = 0;
    samples.render.length = 0;
    samples.late.length = 0;
    samples.pass.length = 0;
    samples.viewport.length = 0;
    samples.parsed.length = 0;
    samples.phase.length = 0;
    longTasks = 0;
    longTaskStarts.length = 0;
  },
  samples: () => ({ ...structuredClone(samples), longTasks, longTaskStarts: [...longTaskStarts] }),
  /** Puts a mark of this name in the page's timeline (a trace finds page times by it); its page time. */
  mark: (name: string) => performance.mark(name).startTime,
  measureFrameInterval,
  atFramePhase,
  /** Resolves once `count` key frames have been measured since the last reset. */
  samplesTaken: (count: number) =>
    new Promise<void>((resolve) => {
      if (samples.work.length >= count) resolve();
      else waiting = { count, resolve };
    }),
  /** Waits (up to `limitMs`) for the policy page's formulas, diagram and code tokens; what was drawn. */
  async rendered(limitMs = 60_000) {
    const done = () =>
      document.querySelectorAll(".cm-md-math-inline math, .cm-md-math-display math").length >= 2 &&
      document.querySelectorAll(".cm-md-diagram svg").length >= 1 &&
      document.querySelectorAll("[class*='cm-tok-']").length >= 3;
    await until(done, limitMs);
    return {
      math: document.querySelectorAll(".cm-md-math-inline math, .cm-md-math-display math").length,
      diagrams: document.querySelectorAll(".cm-md-diagram svg").length,
      tokens: document.querySelectorAll("[class*='cm-tok-']").length,
      errors: document.querySelectorAll(".cm-md-render-error").length,
      violations: [...violations],
    };
  },
  scripts: () => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname),
  /** Scrolls the note top to bottom twice, then opens 20 other notes; renders per pass. */
  async churn() {
    const passes: { math: number; diagrams: number; tokens: number }[] = [];
    for (let pass = 0; pass < 2; pass++) {
      const before = { ...counts };
      const scroller = view!.scrollDOM;
      scroller.scrollTop = 0;
      await frame();
      while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
        scroller.scrollTop += scroller.clientHeight;
        await frame();
        await frame();
      }
      // Let the renders the last screens asked for finish before counting.
      await until(() => inFlight.size === 0, 30_000);
      passes.push({ math: counts.math - before.math, diagrams: counts.diagrams - before.diagrams, tokens: counts.tokens - before.tokens });
    }
    const before = { ...counts };
    for (let i = 1; i <= 20; i++) {
      mount("preview", otherNote(i));
      await frame();
      await frame();
    }
    await until(() => inFlight.size === 0, 30_000);
    const others = { math: counts.math - before.math, diagrams: counts.diagrams - before.diagrams, tokens: counts.tokens - before.tokens };
    view?.destroy();
    view = null;
    await frame();
    return { passes, others, caches: cacheStats() };
  },
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
