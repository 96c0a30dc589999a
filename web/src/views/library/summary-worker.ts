// The module worker that summarises note bodies off the page's main thread: a start-up
// backlog, a large pull and very long notes would otherwise block typing and scrolling. Only
// the summaries come back; a body is folded for searching when first searched.
import { noteSummary } from "../../model/summary";
import type { SummaryReply, SummaryRequest } from "./summary-runner";

const scope = self as unknown as { onmessage: ((event: MessageEvent<SummaryRequest>) => void) | null; postMessage(reply: SummaryReply): void };

scope.onmessage = (event) => {
  const { id, bodies } = event.data;
  const results = bodies.map((body) => ({ summary: noteSummary(body) }));
  scope.postMessage({ id, results });
};
