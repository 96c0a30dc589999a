// The history panel's place in the editor screen: the rail beside the body, and the version
// preview that takes the editor's place while a version is selected.
import type { ReactNode } from "react";
import type { VersionSummary } from "../../api/contract.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { Icon } from "../../ui/icon.tsx";

export interface HistorySlotProps {
  /** The open note, or null without one. */
  readonly note: LocalNote | null;
  /** The history panel is open. */
  readonly open: boolean;
  /** The panel's `versionId`: null for the current text. */
  readonly versionId: string | null;
  /** Names of the people editing live now. */
  readonly here: readonly string[];
  readonly me: { id: string; name: string } | null;
  readonly offline: boolean;
  readonly naming: boolean;
  readonly onNaming: (open: boolean) => void;
  /** Sets the panel's `versionId`. */
  readonly onSelect: (versionId: string | null) => void;
  /** The screen returns to the current text, syncs with a pull and says what was restored. */
  readonly onRestored: (version: VersionSummary) => void;
  /** Closes the panel and gives the editor the focus. */
  readonly onClose: () => void;
}

export interface HistorySlot {
  /** The selected version among the loaded ones: while set, the preview replaces the editor. */
  readonly preview: VersionSummary | null;
  /** The rail beside the body while the panel is open. */
  readonly rail: ReactNode;
  /** What the body shows while `preview` is set. */
  readonly previewView: ReactNode;
  /** Reloads the version list (after a restore). */
  readonly reload: () => void;
}

/** Hosts the history panel for the open note. */
export function useHistorySlot(props: HistorySlotProps): HistorySlot {
  const rail = props.open ? (
    <aside className="hist" aria-label="Version history">
      <div className="rail-head">
        <h2>Version history</h2>
        <button type="button" className="btn quiet icon" aria-label="Close version history" onClick={props.onClose}>
          <Icon name="close" />
        </button>
      </div>
    </aside>
  ) : null;
  return { preview: null, rail, previewView: null, reload: () => {} };
}
