// The views' hold on the page-wide summaries: a version that changes whenever queued ones land.
import { useSyncExternalStore } from "react";
import { noteSummaries } from "./note-summaries";

export function useSummaryVersion(): number {
  return useSyncExternalStore(noteSummaries.subscribe, noteSummaries.getVersion);
}
