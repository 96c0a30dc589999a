// How long the notice of the moment stays: 6 s, an agent's edit 8 s or until the user types.
import { useEffect, useRef } from "react";
import type { Notice, UiStore } from "../../session/ui-store.ts";
import { noticeDelay } from "./screen-rules.ts";

/** Dismisses the store's notice when its time is up; a newer notice starts its own time. */
export function useNoticeLifetime(ui: UiStore, notice: Notice | null, typing: boolean): void {
  const id = notice?.id ?? null;
  const kind = notice?.kind ?? "";
  useEffect(() => {
    if (id === null) return;
    const timer = setTimeout(() => dismissIf(ui, id), noticeDelay(kind));
    return () => clearTimeout(timer);
  }, [ui, id, kind]);
  // Only a start of typing counts: a notice that arrives mid-word is still seen.
  const wasTyping = useRef(typing);
  useEffect(() => {
    const started = typing && !wasTyping.current;
    wasTyping.current = typing;
    if (started && id !== null && kind === "agentEdit") dismissIf(ui, id);
  }, [ui, typing, id, kind]);
}

function dismissIf(ui: UiStore, id: number): void {
  if (ui.getState().notice?.id === id) ui.dispatch({ type: "notice", notice: null });
}
