// A new thread on the selected text, written and sent from the comments panel.
import { useRef, useState } from "react";
import { errorText, type CommentThread, type Mentionable } from "../../api";
import { useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { GatedButton, Kbd, modKeyLabel } from "../../ui";
import type { CommentAnchor } from "../editor/mounted-editor.ts";
import { anchorToSend } from "./comment-rules.ts";
import { emptyMentionValue, MentionInput, type MentionValue } from "./mention-input.tsx";

export interface CommentDraft {
  readonly quote: string;
  readonly anchor: CommentAnchor;
}

export interface DraftThreadProps {
  readonly note: Pick<LocalNote, "key" | "serverId">;
  readonly draft: CommentDraft;
  readonly people: readonly Mentionable[];
  readonly offline: boolean;
  readonly onCreated: (thread: CommentThread) => void;
  readonly onCancel: () => void;
}

const notSaved = "The comment wasn’t saved. Try again.";

export function DraftThread({ note, draft, people, offline, onCreated, onCancel }: DraftThreadProps) {
  const { api, repo, sync } = useServices();
  const [value, setValue] = useState<MentionValue>(emptyMentionValue);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const quote = useRef<HTMLDivElement>(null);
  const body = value.text.trim();
  const unavailable = offline ? "Comments need a connection." : body === "" ? "Write a comment first." : null;

  /** The anchor to send, or null when the note's own edits could not reach the server first. */
  const currentAnchor = async (): Promise<CommentAnchor | null> => {
    if (!("from" in draft.anchor)) return draft.anchor;
    // The server quotes its own copy of the text at the offsets: unsent edits go first.
    if (repo.get(note.key)?.pending.body) await sync.syncNow({ pull: false });
    const current = repo.get(note.key);
    if (!current || current.pending.body) return null;
    return anchorToSend(draft, current.body);
  };

  const send = async () => {
    if (sending || unavailable !== null || note.serverId === null) return;
    setSending(true);
    setError(null);
    try {
      const anchor = await currentAnchor();
      if (anchor === null) {
        setError(notSaved);
        return;
      }
      const thread = await api.createThread(note.serverId, { body, mentions: [...value.mentions], anchor });
      onCreated(thread);
    } catch (failure) {
      setError(errorText(failure, notSaved));
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="thread draft" aria-label={`New comment on “${draft.quote}”`}>
      <div className="q" ref={quote}>
        {draft.quote}
      </div>
      <MentionInput
        label="Comment"
        placeholder="Comment, or @mention someone"
        people={people}
        value={value}
        onChange={setValue}
        onSubmit={() => void send()}
        autoFocus
        disabled={sending}
        keepVisible={quote}
      />
      {error !== null && (
        <p className="err" role="alert">
          {error}
        </p>
      )}
      <div className="acts">
        <span className="hint">{offline ? "Comments need a connection." : <Kbd keys={[modKeyLabel, "↩"]} label="to send" />}</span>
        <button type="button" className="btn quiet" onClick={onCancel}>
          Cancel
        </button>
        <GatedButton unavailable={unavailable} busy={sending} onClick={() => void send()}>
          Comment
        </GatedButton>
      </div>
    </section>
  );
}
