// The history panel's place in the editor screen: the rail beside the body, and the version
// preview that takes the editor's place while a version is selected.
import type { ReactNode } from "react";
import { useServerQuery } from "../../api/use-server-query.ts";
import type { VersionSummary } from "../../api/contract.ts";
import { usePreferences, useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { resolvedAppearance } from "../../theme/preferences.ts";
import { HistoryRail } from "../history/history-rail.tsx";
import { VersionPreview } from "../history/version-preview.tsx";

/** How often the open panel asks for the versions again. */
export const versionsPollMs = 30_000;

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
  const { api, prefs } = useServices();
  const { hideMarkdown } = usePreferences();
  const { note, open, versionId } = props;
  const serverId = note?.serverId ?? null;
  // Loaded only while the panel is open on a synced note; the server's first page, newest first.
  const versions = useServerQuery(
    open && serverId !== null ? `versions:${serverId}` : null,
    async () => (await api.listVersions(serverId!)).items,
    { pollMs: versionsPollMs },
  );
  const preview = (open && versionId !== null && versions.data?.find((version) => version.id === versionId)) || null;
  const rail =
    open && note ? (
      <HistoryRail
        note={note}
        versions={versions}
        selected={versionId}
        here={props.here}
        me={props.me}
        offline={props.offline}
        naming={props.naming}
        onNaming={props.onNaming}
        onSelect={props.onSelect}
        onRestored={props.onRestored}
        onClose={props.onClose}
      />
    ) : null;
  const previewView =
    preview && note ? (
      <VersionPreview
        note={note}
        version={preview}
        appearance={() => resolvedAppearance(prefs.get(), prefs.isSystemDark())}
        hideMarkdown={hideMarkdown}
        onBack={() => props.onSelect(null)}
      />
    ) : null;
  return { preview, rail, previewView, reload: versions.reload };
}
