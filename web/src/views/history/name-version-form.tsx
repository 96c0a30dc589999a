// Names the note's current text as a version on the server.
import { useId, useState, type FormEvent } from "react";
import { errorText, type VersionSummary } from "../../api";
import { useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { GatedButton } from "../../ui";

/** The input's limit; the server takes 1 to this many characters after trimming. */
export const versionNameMax = 120;

export interface NameVersionFormProps {
  readonly note: Pick<LocalNote, "serverId">;
  readonly offline: boolean;
  readonly onDone: (version: VersionSummary | null) => void;
}

export function NameVersionForm({ note, offline, onDone }: NameVersionFormProps) {
  const { api } = useServices();
  const fieldId = useId();
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = name.trim();
  const unavailable = offline ? "Naming needs a connection." : trimmed === "" ? "Name the version first." : null;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (saving || unavailable !== null || note.serverId === null) return;
    setSaving(true);
    setError(null);
    try {
      const version = await api.nameVersion(note.serverId, trimmed);
      onDone(version);
    } catch (failure) {
      setError(errorText(failure, "The version wasn’t saved. Try again."));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="name-version" onSubmit={submit}>
      <label htmlFor={fieldId}>Name this version</label>
      <span className="field">
        <input
          id={fieldId}
          autoFocus
          maxLength={versionNameMax}
          placeholder="Before mast install"
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            // The form's own Escape: the panel and the window must not close too.
            event.preventDefault();
            event.stopPropagation();
            onDone(null);
          }}
        />
      </span>
      {error !== null && (
        <p className="err" role="alert">
          {error}
        </p>
      )}
      <div className="btn-row">
        <button type="button" className="btn quiet" onClick={() => onDone(null)}>
          Cancel
        </button>
        <GatedButton type="submit" unavailable={unavailable} busy={saving}>
          Save
        </GatedButton>
      </div>
    </form>
  );
}
