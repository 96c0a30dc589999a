// The module worker that summarises note bodies off the page's main thread: a start-up
// backlog, a large pull and very long notes would otherwise block typing and scrolling.
import { noteSummary } from "../../model/summary";
import type { SummaryReply, SummaryRequest } from "./summary-runner";
import { foldCase } from "./text-match";

/** Bodies longer than this (UTF-16 units) come back without their folded copy. */
const foldedReplyLimit = 32 * 1024;

const scope = self as unknown as { onmessage: ((event: MessageEvent<SummaryRequest>) => void) | null; postMessage(reply: SummaryReply): void };

scope.onmessage = (event) => {
  const { id, bodies } = event.data;
  // A long body's folded copy would double its reply (a mebibyte for a long note): it is folded
  // on the page when first searched.
  const results = bodies.map((body) => (body.length > foldedReplyLimit ? { summary: noteSummary(body) } : { summary: noteSummary(body), folded: foldCase(body) }));
  scope.postMessage({ id, results });
};
