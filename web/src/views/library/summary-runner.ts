// Where queued summaries are made: in a module worker when the page can start one, else on
// the main thread in slices short enough to keep the page answering.
import { noteSummary, type NoteSummary } from "../../model";
import { provisionalSummary } from "./provisional-summary";
import { foldCase } from "./text-match";

export interface SummaryRequest {
  readonly id: number;
  readonly bodies: readonly string[];
}

export interface SummaryResult {
  readonly summary: NoteSummary;
  /** The body folded for searching, made with the summary for all but long bodies; those are
   *  folded when first searched. */
  readonly folded?: string;
}

export interface SummaryReply {
  readonly id: number;
  readonly results: readonly SummaryResult[];
}

export interface SummaryRunner {
  readonly kind: "worker" | "slices";
  /** Summarises the bodies in order; rejects when the runner broke down (the caller retries elsewhere). */
  run(bodies: readonly string[]): Promise<SummaryResult[]>;
  close(): void;
}

/** The longest stretch of main-thread summarising between two yields. */
export const sliceBudgetMs = 8;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A body the model cannot summarise keeps its provisional summary rather than being asked for
 *  again and again. */
function summaryOrStandIn(body: string): NoteSummary {
  try {
    return noteSummary(body);
  } catch (error) {
    console.error("could not summarise a note", error);
    return provisionalSummary(body);
  }
}

/** Summarises on the main thread, yielding whenever a slice has used its budget. A single body
 *  is never split, so only the worker keeps a very long note off the main thread. */
export function sliceRunner(clock: () => number = () => performance.now()): SummaryRunner {
  return {
    kind: "slices",
    async run(bodies) {
      const results: SummaryResult[] = [];
      await yieldToPage();
      let start = clock();
      for (const body of bodies) {
        if (clock() - start >= sliceBudgetMs) {
          await yieldToPage();
          start = clock();
        }
        results.push({ summary: summaryOrStandIn(body), folded: foldCase(body) });
      }
      return results;
    },
    close() {},
  };
}

/** A worker that has not answered by then is taken for lost (it could not load its module). */
const replyTimeoutMs = 30_000;

/** Summarises in the given worker; every open request fails once the worker does. */
export function workerRunner(worker: Worker): SummaryRunner {
  let next = 1;
  let broken: Error | null = null;
  const waiting = new Map<number, { resolve(results: SummaryResult[]): void; reject(error: Error): void; timer: ReturnType<typeof setTimeout> }>();
  const breakDown = (error: Error) => {
    broken ??= error;
    for (const { reject, timer } of waiting.values()) {
      clearTimeout(timer);
      reject(broken);
    }
    waiting.clear();
  };
  worker.onmessage = (event: MessageEvent<SummaryReply>) => {
    const request = waiting.get(event.data.id);
    if (!request) return;
    waiting.delete(event.data.id);
    clearTimeout(request.timer);
    request.resolve([...event.data.results]);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    breakDown(new Error(`summary worker failed: ${event.message || "no detail"}`));
  };
  worker.onmessageerror = () => breakDown(new Error("summary worker sent an unreadable reply"));
  return {
    kind: "worker",
    run(bodies) {
      if (broken) return Promise.reject(broken);
      const id = next++;
      return new Promise<SummaryResult[]>((resolve, reject) => {
        const timer = setTimeout(() => breakDown(new Error("summary worker does not answer")), replyTimeoutMs);
        waiting.set(id, { resolve, reject, timer });
        worker.postMessage({ id, bodies } satisfies SummaryRequest);
      });
    },
    close() {
      breakDown(new Error("summary worker closed"));
      worker.terminate();
    },
  };
}

/** The page's summary worker, or null where workers are not available (tests in Node). */
export function startSummaryWorker(): Worker | null {
  if (typeof Worker === "undefined" || typeof window === "undefined") return null;
  try {
    return new Worker(new URL("./summary-worker.ts", import.meta.url), { type: "module", name: "summaries" });
  } catch {
    return null;
  }
}
