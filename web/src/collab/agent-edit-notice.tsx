// The notice shown in the editor screen when an agent has just edited the open note, with
// Review (the checkpoint in History) and Undo (restore the checkpoint).
import { useState } from "react";
import type { AgentEditEvent } from "./agent-edit-watcher.ts";

export const undoneText = "Undid the agent’s edit. Its text is saved as a version.";
export const undoFailedText = "The agent’s edit wasn’t undone. Try again from History.";

export interface AgentEditActions {
  /** Restores a version of a note (the API's restoreVersion). */
  restoreVersion(serverId: string, versionId: string): Promise<unknown>;
  /** Asks the sync engine for a full sync. */
  syncNow(): void;
  /** Shows an information notice. */
  onInfo(text: string): void;
  /** Opens History on the checkpoint. */
  onReview(notice: AgentEditEvent): void;
}

export function agentEditText(onBehalfOf: string | null): string {
  const owner = onBehalfOf === null ? "Your agent" : `${onBehalfOf.trim().split(/\s+/)[0]}’s agent`;
  return `${owner} edited this note. Checkpoint saved.`;
}

export function AgentEditNotice({ notice, onDone, actions }: { notice: AgentEditEvent; onDone: () => void; actions: AgentEditActions }) {
  const [undoing, setUndoing] = useState(false);
  const undo = async () => {
    setUndoing(true);
    try {
      await actions.restoreVersion(notice.serverId, notice.versionId);
      actions.syncNow();
      actions.onInfo(undoneText);
    } catch {
      actions.onInfo(undoFailedText);
    }
    onDone();
  };
  return (
    <div className="notice agent-edit" role="status">
      <span className="notice-text">{agentEditText(notice.onBehalfOf)}</span>
      <button
        type="button"
        className="btn"
        onClick={() => {
          actions.onReview(notice);
          onDone();
        }}
      >
        Review
      </button>
      <button type="button" className="btn" disabled={undoing} onClick={() => void undo()}>
        Undo
      </button>
    </div>
  );
}
