// Typing the editor still held when the server's text clashed with it: kept as a note of its own.
import type { UiStore } from "../../session/ui-store.ts";
import type { NoteStore } from "../../store/note-store.ts";
import { conflictedCopyText } from "../../sync/merge.ts";

/** Saves the editor's text as a conflicted copy and says so, with the way to it. */
export function saveConflictCopy(repo: Pick<NoteStore, "create">, ui: Pick<UiStore, "dispatch">, key: string, text: string): void {
  const copy = repo.create(conflictedCopyText(text));
  ui.dispatch({ type: "notice", notice: { kind: "conflictCopy", key, copyKey: copy.key } });
}
