// The renderers behind the math and diagram widgets. KaTeX and Mermaid are large: each is
// loaded with the first formula or diagram, never at start-up.
import { LruCache } from "./lru-cache";

export type MathRenderer = (tex: string, display: boolean) => Promise<string>;
export type DiagramRenderer = (source: string, appearance: "light" | "dark") => Promise<string>;

/** Rendered formulas, shared by every editor of the page. */
export const mathCache = new LruCache<string>(500);
/** Rendered diagrams, shared by every editor of the page. */
export const diagramCache = new LruCache<string>(100);

export function mathKey(tex: string, display: boolean): string {
  return `${display ? "D" : "I"}\u0000${tex}`;
}

export function diagramKey(source: string, appearance: string): string {
  return `${appearance}\u0000${source}`;
}

export interface KatexModule {
  renderToString(tex: string, options: Record<string, unknown>): string;
}

/** When math renders run: each turn begins in a task of its own and lasts about `sliceMs`. */
export interface MathTurns {
  /** Resolves at the start of a later task. */
  nextTurn(): Promise<void>;
  sliceMs: number;
  now(): number;
}

const taskTurns: MathTurns = {
  nextTurn: () => new Promise((resolve) => setTimeout(resolve, 0)),
  sliceMs: 4,
  now: () => performance.now(),
};

/**
 * A math renderer over a loader of KaTeX. A widget asks for its formula while the editor
 * draws, inside the task of the key or scroll that brought it into view; rendering there would
 * hold that key's frame back by every formula it showed, and a screen of them would make one
 * long task. So the formulas asked for wait for a later task and are rendered, in the order
 * asked, a few milliseconds' worth per task.
 */
export function createMathRenderer(
  load: () => Promise<KatexModule>,
  output: "mathml" | "html" | "htmlAndMathml" = "mathml",
  turns: MathTurns = taskTurns,
): MathRenderer {
  let module: Promise<KatexModule> | null = null;
  const waiting: { tex: string; display: boolean; resolve(html: string): void; reject(error: unknown): void }[] = [];
  let running = false;
  const run = async () => {
    running = true;
    try {
      while (waiting.length) {
        await turns.nextTurn();
        let katex: KatexModule;
        try {
          module ??= load();
          katex = await module;
        } catch (error) {
          // A failed load is tried again with the next formula asked for.
          module = null;
          for (const job of waiting.splice(0)) job.reject(error);
          break;
        }
        const start = turns.now();
        do {
          const job = waiting.shift()!;
          try {
            job.resolve(katex.renderToString(job.tex, { displayMode: job.display, throwOnError: false, output, trust: false, strict: "ignore" }));
          } catch (error) {
            job.reject(error);
          }
        } while (waiting.length && turns.now() - start < turns.sliceMs);
      }
    } finally {
      running = false;
    }
  };
  return (tex, display) =>
    new Promise<string>((resolve, reject) => {
      waiting.push({ tex, display, resolve, reject });
      if (!running) void run();
    });
}

const loadKatex = () => import("katex").then((m) => (m.default ?? m) as KatexModule);

/** KaTeX's HTML for a formula. MathML output needs neither KaTeX's stylesheet nor its fonts. */
export function katexRenderer(output: "mathml" | "html" | "htmlAndMathml" = "mathml"): MathRenderer {
  return createMathRenderer(loadKatex, output);
}

/** What the diagram renderer needs of Mermaid. */
export interface MermaidModule {
  initialize(config: Record<string, unknown>): void;
  render(id: string, text: string): Promise<{ svg: string }>;
}

/** The idle callbacks a page offers (absent in some web views). */
export type IdleScheduler = (callback: (deadline: { timeRemaining(): number; didTimeout: boolean }) => void, options: { timeout: number }) => void;

/** An idle period this long means no frame is due: the browser grants at most 50 ms. */
const quietMs = 40;

/**
 * Resolves once the page is quiet: an idle period of `quietMs` or more, so that a long render
 * does not start between the frames of a scroll or while keys arrive, or after `limitMs` at
 * the latest. Without idle callbacks it resolves at once.
 */
export function untilQuiet(
  limitMs = 1500,
  schedule: IdleScheduler | undefined = typeof requestIdleCallback === "function" ? requestIdleCallback : undefined,
  now: () => number = () => performance.now(),
): Promise<void> {
  if (!schedule) return Promise.resolve();
  const start = now();
  return new Promise((resolve) => {
    const check = (deadline: { timeRemaining(): number; didTimeout: boolean }) => {
      const left = limitMs - (now() - start);
      if (deadline.didTimeout || left <= 0 || deadline.timeRemaining() >= quietMs) resolve();
      else schedule(check, { timeout: left });
    };
    schedule(check, { timeout: limitMs });
  });
}

/**
 * A diagram renderer over a loader of Mermaid. Renders run one at a time: Mermaid's
 * configuration is global, so each render initialises it for its own appearance within its
 * turn, and an overlapping render for the other appearance cannot draw under the wrong theme.
 * A render blocks the page for as long as its layout takes, so each turn first waits for the
 * page to be quiet (`untilQuiet`); the widget shows its pending text meanwhile.
 */
export function createMermaidRenderer(load: () => Promise<MermaidModule>, quiet: () => Promise<void> = untilQuiet): DiagramRenderer {
  let module: Promise<MermaidModule> | null = null;
  let lastAppearance: string | null = null;
  let counter = 0;
  let queue: Promise<unknown> = Promise.resolve();
  return (source, appearance) => {
    const turn = queue.then(async () => {
      module ??= load();
      const mermaid = await module.catch((error: unknown) => {
        module = null;
        throw error;
      });
      if (appearance !== lastAppearance) {
        mermaid.initialize({
          startOnLoad: false,
          securityLevel: "strict",
          theme: appearance === "dark" ? "dark" : "neutral",
          fontFamily: "inherit",
        });
        lastAppearance = appearance;
      }
      await quiet();
      const id = `notes-mermaid-${++counter}`;
      try {
        return (await mermaid.render(id, source)).svg;
      } catch (error) {
        removeLeftovers(id);
        throw error;
      }
    });
    queue = turn.catch(() => undefined);
    return turn;
  };
}

// A failed render leaves Mermaid's error drawing and its scratch container in the page.
function removeLeftovers(id: string): void {
  if (typeof document === "undefined") return;
  for (const leftover of [id, `d${id}`, `i${id}`]) document.getElementById(leftover)?.remove();
}

/** The page's diagram renderer. */
export const mermaidRenderer: DiagramRenderer = createMermaidRenderer(() =>
  import("mermaid").then((m) => m.default as unknown as MermaidModule),
);
