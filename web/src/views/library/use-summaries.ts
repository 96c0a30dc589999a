// The views' hold on the page-wide summaries: a version that changes whenever queued ones land,
// and one note's summary as it stands.
import { startTransition, useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { noteSummaries } from "./note-summaries";

/**
 * The version of the summaries this view renders with. A landing is rendered as a transition:
 * as an external store's change it would be rendered at once, the list's and the sidebar's
 * renders in the task that heard of it, while a start-up backlog lands hundreds of notes a time.
 * A transition yields between components and gives way to keys; the views' lookups answer the
 * newest summaries whatever the version, which only says when to look again.
 */
export function useSummaryVersion(): number {
  const [version, setVersion] = useState(noteSummaries.getVersion);
  useEffect(() => {
    const update = () => startTransition(() => setVersion(noteSummaries.getVersion()));
    // A landing between this render and the subscription would go unheard.
    update();
    return noteSummaries.subscribe(update);
  }, []);
  return version;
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
