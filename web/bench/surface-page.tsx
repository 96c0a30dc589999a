// The editor surface bench page (built for production): an editor surface over a note store
// of 10,000 notes on IndexedDB, beside a plain CodeMirror Markdown editor on the same text,
// instrumented for `npm run bench:editor -- surface` (scripts/surface-bench.ts).
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { defaultHighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { designTokensCss } from "../src/theme/tokens-css.ts";
import { NoteStore, openNoteRepository } from "../src/store/index.ts";
import { SentTexts } from "../src/store/note-text-patches.ts";
import { createMarkdownEditor } from "../src/editor/index.ts";
import { EditorSurface } from "../src/views/editor/index.ts";
import { editorFixture } from "./editor-fixture";
import { atFramePhase, framePhase, measureFrameInterval, paintedOnceShown, placeInTextarea } from "./key-frames";

const style = document.createElement("style");
style.textContent = `${designTokensCss()} html, body { margin: 0; } .editor-surface, #editor, #plain { height: 700px; width: 900px; } .cm-editor { height: 100%; }`;
document.head.append(style);

let work = 0;
const samples = { work: [] as number[], frame: [] as number[], phase: [] as number[], keysWithWrite: 0 };
// The database's writes as they cost the page's thread: a put copies and wraps the record
// there, a write handed to the store's write worker is made into its message and copied. Counted to
// tell the keys whose frame waited behind one and what a write of a long note costs the page.
const puts: { start: number; end: number }[] = [];
const timed = <A extends unknown[], R>(run: (this: unknown, ...args: A) => R, counts: (args: A) => boolean = () => true) =>
  function (this: unknown, ...args: A): R {
    const start = performance.now();
    try {
      return run.apply(this, args);
    } finally {
      // Making a write's message and posting it are one write.
      const last = puts.at(-1);
      if (!counts(args)) {
        // Not a write.
      } else if (last && start - last.end < 0.2) last.end = performance.now();
      else puts.push({ start, end: performance.now() });
    }
  };
IDBObjectStore.prototype.put = timed(IDBObjectStore.prototype.put) as typeof IDBObjectStore.prototype.put;
SentTexts.prototype.encode = timed(SentTexts.prototype.encode);
Worker.prototype.postMessage = timed(Worker.prototype.postMessage as (this: unknown, ...args: unknown[]) => void, ([message]) => (message as { kind?: unknown } | null)?.kind === "write") as typeof Worker.prototype.postMessage;
const putDuring = (from: number, to: number) => puts.some((p) => p.end > from && p.start < to);
const commits: number[] = [];
let longTasks = 0;
let longest = 0;
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.duration > 50) longTasks++;
    longest = Math.max(longest, entry.duration);
  }
}).observe({ type: "longtask", buffered: false });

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

// The place() and switch helpers wait for a painted frame; the key figures use the shared measure.
const painted = () => paintedOnceShown(() => true, 1);

// What a key changes: the editor's state, or a bare text area's text and caret.
let showing: () => unknown = () => null;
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
      if (putDuring(event.timeStamp, end)) samples.keysWithWrite++;
      if (keyWaiting && samples.work.length >= keyWaiting.count) {
        keyWaiting.resolve();
        keyWaiting = null;
      }
    });
  },
  true,
);

const account = "surface-bench";
const repository = openNoteRepository("http://127.0.0.1:9/", account);
const store = new NoteStore(repository);
let setKey: (key: string) => void = () => {};
let setFind: (find: string | null) => void = () => {};

function App({ first }: { first: string }) {
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [key, setKeyState] = useState(first);
  const [find, setFindState] = useState<string | null>(null);
  setKey = setKeyState;
  setFind = setFindState;
  const note = snapshot.notes.find((n) => n.key === key)!;
  return (
    <EditorSurface
      noteKey={note.key}
      body={note.body}
      find={find}
      onChange={(k, text) => {
        // The commit's task: from the hand-over to the next task, microtasks included.
        const start = performance.now();
        store.editBody(k, text);
        setTimeout(() => commits.push(performance.now() - start), 0);
      }}
      subscribeRemote={(listener) => store.onRemoteBody(listener)}
    />
  );
}

const surfaceView = () => EditorView.findFromDOM(document.querySelector(".editor-surface .cm-editor") as HTMLElement)!;
let plain: EditorView | null = null;
let textarea: HTMLTextAreaElement | null = null;
const keys: string[] = [];
let root: ReturnType<typeof createRoot> | null = null;
let shown = 0;

function unmount(): void {
  root?.unmount();
  root = null;
  plain?.destroy();
  plain = null;
  textarea?.remove();
  textarea = null;
  document.getElementById("editor")!.replaceChildren();
}

const bench = {
  fixtureLength: () => editorFixture().length,
  /** Fills the database with 10,000 notes and three 1 MiB ones (once per profile). */
  async seed(): Promise<number> {
    await store.load();
    if (store.all().length < 10_003) {
      await store.reset();
      for (let i = 0; i < 10_000; i++) store.create(`Note ${i}\n\nSome words of note ${i}, with a #tag and a [[link]].`);
      keys.push(store.create(editorFixture()).key, store.create(`${editorFixture()}\nsecond`).key, store.create(`${editorFixture()}\nthird`).key);
      await store.flush();
    } else {
      const big = store.all().filter((n) => n.body.length > 1_000_000);
      keys.push(...big.map((n) => n.key));
    }
    return store.all().length;
  },
  mountSurface() {
    unmount();
    root = createRoot(document.getElementById("editor")!);
    shown = 0;
    flushSync(() => root!.render(<App first={keys[0]} />));
    instrument(surfaceView());
    surfaceView().focus();
    showing = () => surfaceView().state;
  },
  /** The note editor the surface builds, on its own outside React and the store: what the surface adds is the difference. */
  mountEditor() {
    unmount();
    const view = (plain = createMarkdownEditor({ parent: document.getElementById("editor")!, doc: editorFixture(), selection: EditorSelection.single(0) }));
    instrument(view);
    view.focus();
    showing = () => view.state;
  },
  mountPlain() {
    unmount();
    const view = (plain = bench.createPlain(editorFixture()));
    instrument(view);
    view.focus();
    showing = () => view.state;
  },
  /** A bare text area on a 20,000-unit part of the note: what the browser gives on its own, the floor. */
  mountTextarea() {
    unmount();
    const area = (textarea = document.createElement("textarea"));
    area.style.cssText = "width: 800px; height: 600px; font: 16px/1.5 monospace";
    area.value = editorFixture().slice(0, 20_000);
    document.getElementById("editor")!.append(area);
    area.focus();
    showing = () => `${area.value.length}:${area.selectionStart}`;
  },
  createPlain(doc: string, parent: HTMLElement = document.getElementById("editor")!): EditorView {
    return new EditorView({
      parent,
      state: EditorState.create({
        doc,
        extensions: [history(), keymap.of([...historyKeymap, ...defaultKeymap]), markdown(), syntaxHighlighting(defaultHighlightStyle), EditorView.lineWrapping],
      }),
    });
  },
  async place(fraction: number) {
    if (textarea) {
      placeInTextarea(textarea, fraction);
    } else {
      const view = plain ?? surfaceView();
      const line = view.state.doc.lineAt(Math.floor(view.state.doc.length * fraction));
      view.dispatch({ selection: EditorSelection.cursor(line.to), scrollIntoView: true });
    }
    await painted();
    await painted();
  },
  measureFrameInterval,
  atFramePhase,
  resetSamples() {
    samples.work.length = 0;
    samples.frame.length = 0;
    samples.phase.length = 0;
    samples.keysWithWrite = 0;
    puts.length = 0;
    commits.length = 0;
    longTasks = 0;
    longest = 0;
  },
  samples: () => ({ work: [...samples.work], frame: [...samples.frame], phase: [...samples.phase], keysWithWrite: samples.keysWithWrite, puts: puts.map((p) => p.end - p.start), commits: [...commits], longTasks, longest }),
  samplesTaken: (count: number) =>
    new Promise<void>((resolve) => {
      if (samples.work.length >= count) resolve();
      else keyWaiting = { count, resolve };
    }),
  /** Waits until the surface's pending commit has reached the store. */
  async committed(): Promise<void> {
    // Typing only adds: the store holds the editor's text once their lengths agree. Reading the
    // whole text out at each look would itself cost the page milliseconds and garbage.
    const length = () => surfaceView().state.doc.length;
    while (store.get(keys[shown])?.body.length !== length()) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 10));
  },
  /** Waits until every write of the store has landed. */
  settled: () => store.flush(),
  /** Milliseconds from a switch of note to the first painted frame of the other one. */
  async switchTo(index: number): Promise<number> {
    const start = performance.now();
    shown = index;
    flushSync(() => setKey(keys[index]));
    const end = await painted();
    instrument(surfaceView());
    return end - start;
  },
  /** The same for a new plain editor on the same text. */
  async createPlainTimed(index: number): Promise<number> {
    const doc = store.get(keys[index])!.body;
    const start = performance.now();
    const timed = bench.createPlain(doc, document.getElementById("plain")!);
    const end = await painted();
    timed.destroy();
    return end - start;
  },
  find(text: string | null) {
    flushSync(() => setFind(text));
  },
};

declare global {
  interface Window {
    surfaceBench: typeof bench;
  }
}
window.surfaceBench = bench;
