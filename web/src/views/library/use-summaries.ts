// The views' hold on the page-wide summaries: a version that changes whenever queued ones land,
// and one note's summary as it stands.
import { useCallback, useSyncExternalStore } from "react";
import type { NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { noteSummaries } from "./note-summaries";

export function useSummaryVersion(): number {
  return useSyncExternalStore(noteSummaries.subscribe, noteSummaries.getVersion);
}

/**
 * The note's summary without making the page wait, by the list's rule: a short body is
 * summarised at once, a long one (or one behind a backlog) in the worker while the previous or a
 * provisional summary stands; the caller renders again when this note's summary lands, and not
 * for other notes' landings.
 */
export function useNoteSummary(note: Pick<LocalNote, "key" | "body"> | undefined): NoteSummary | null {
  const key = note?.key;
  const body = note?.body;
  const current = useCallback(() => (key === undefined || body === undefined ? null : noteSummaries.current({ key, body }).summary), [key, body]);
  return useSyncExternalStore(noteSummaries.subscribe, current);
}
