// An old version shown in place of the editor: its text as it was, or the current text with what
// changed since it marked.
import { useEffect, useMemo, useRef, useState } from "react";
import { useServerQuery, type VersionSummary } from "../../api";
import type { Appearance } from "../../editor/index.ts";
import { useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { Icon, useNow } from "../../ui";
import { diffDecorations, type DiffDecorations } from "./diff-decorations.ts";
import { createPreviewEditor, type PreviewMode } from "./preview-editor.ts";
import { versionLabel } from "./version-labels.ts";

export interface VersionPreviewProps {
  readonly note: Pick<LocalNote, "serverId" | "body">;
  readonly version: VersionSummary;
  readonly appearance: () => Appearance;
  readonly hideMarkdown: boolean;
  readonly onBack: () => void;
}

/** The banner's explanation after the version's label. */
export function previewExplanation(mode: PreviewMode, diff: Pick<DiffDecorations, "added" | "removed"> | null): string {
  if (mode === "plain") return "This is the text as it was then.";
  return diff && diff.added + diff.removed > 0
    ? "Underlined text was added since; struck-through text was removed."
    : "Nothing has changed since.";
}

export function VersionPreview({ note, version, appearance, hideMarkdown, onBack }: VersionPreviewProps) {
  const { api } = useServices();
  const serverId = note.serverId;
  const full = useServerQuery(serverId === null ? null : `${serverId}:${version.id}`, () => api.getVersion(serverId!, version.id));
  const [mode, setMode] = useState<PreviewMode>("changes");
  const now = useNow(30_000);
  const host = useRef<HTMLDivElement>(null);
  const appearanceRef = useRef(appearance);
  appearanceRef.current = appearance;
  const versionText = full.data?.body ?? null;
  const current = note.body;
  const diff = useMemo(() => (versionText === null ? null : diffDecorations(versionText, current)), [versionText, current]);

  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    const doc = mode === "changes" ? current : (versionText ?? "");
    const view = createPreviewEditor({ parent, mode, doc, diff, hideMarkdown, appearance: () => appearanceRef.current() });
    return () => view.destroy();
  }, [mode, versionText, current, hideMarkdown, diff]);

  const choice = (value: PreviewMode, label: string) => (
    <button type="button" role="radio" aria-checked={mode === value} onClick={() => setMode(value)}>
      {label}
    </button>
  );

  return (
    <div className="preview">
      <div className="banner hist-banner" role="status">
        <Icon name="history" />
        <span className="txt">
          <b>{versionLabel(version, now)}.</b> {previewExplanation(mode, diff)}
        </span>
        <button type="button" className="btn secondary sm" onClick={onBack}>
          Back to current
        </button>
      </div>
      {/* Beside the banner rather than in it, so the banner's text keeps the width of a narrow pane. */}
      <div className="preview-mode">
        <div className="seg" role="radiogroup" aria-label="Preview">
          {choice("changes", "Show changes")}
          {choice("plain", "Plain")}
        </div>
      </div>
      {full.error !== null && (
        <p className="err" role="alert">
          {full.error}{" "}
          <button type="button" className="link" onClick={full.reload}>
            Try again
          </button>
        </p>
      )}
      <div className="editor-surface preview-surface" aria-busy={versionText === null || undefined} ref={host} />
    </div>
  );
}
