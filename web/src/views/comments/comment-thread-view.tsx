// One thread in the comments panel: its quote, comments, status and reply box.
import { useState, type MouseEvent } from "react";
import { errorText, type Comment, type CommentThread, type Mentionable } from "../../api";
import { useServices } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { Avatar, GatedButton, Icon, useNow } from "../../ui";
import { relativeDate } from "../library/relative-date.ts";
import { emptyMentionValue, MentionInput, type MentionValue } from "./mention-input.tsx";
import { MentionText } from "./mention-text.tsx";

export interface CommentThreadViewProps {
  readonly note: Pick<LocalNote, "serverId">;
  readonly thread: CommentThread;
  readonly active: boolean;
  readonly people: readonly Mentionable[];
  readonly canComment: boolean;
  readonly offline: boolean;
  readonly onActivate: () => void;
  readonly onChanged: (thread: CommentThread) => void;
}

/** The distinct names of the thread's authors, in order of their comments. */
export function authorNames(thread: Pick<CommentThread, "comments">): string[] {
  const names: string[] = [];
  for (const comment of thread.comments) {
    const name = comment.author?.name;
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

/** The reply box's label and placeholder for a thread by these authors. */
export function replyTexts(names: readonly string[]): { label: string; placeholder: string } {
  if (names.length === 0) return { label: "Reply to this comment", placeholder: "Reply to this comment…" };
  const firstWords = names.slice(0, 2).map((name) => name.trim().split(/\s+/u)[0]);
  return { label: `Reply to ${names.join(" and ")}`, placeholder: `Reply to ${firstWords.join(" and ")}…` };
}

function CommentMessage({ comment, now }: { readonly comment: Comment; readonly now: number }) {
  const { author } = comment;
  return (
    <div className="msg">
      {author ? (
        <Avatar person={comment.byAgent ? { ...author, kind: "agent" } : author} size="sm" />
      ) : (
        <span className="av sm" aria-hidden="true">
          ?
        </span>
      )}
      <div>
        <div className="who">
          <b>{author?.name ?? "Deleted account"}</b>
          {comment.byAgent && <span className="badge2">Agent</span>} <time dateTime={comment.createdAt}>{relativeDate(comment.createdAt, now)}</time>
          {comment.editedAt !== null && <span className="edited"> edited</span>}
        </div>
        <div className="body">
          <MentionText text={comment.body} mentions={comment.mentions} />
        </div>
      </div>
    </div>
  );
}

export function CommentThreadView({ note, thread, active, people, canComment, offline, onActivate, onChanged }: CommentThreadViewProps) {
  const { api } = useServices();
  const now = useNow(30_000);
  const [reply, setReply] = useState<MentionValue>(emptyMentionValue);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const open = thread.status === "open";
  const wholeNote = thread.quotedText === "";
  const body = reply.text.trim();
  const replyUnavailable = offline ? "Replies need a connection." : body === "" ? "Write a reply first." : null;
  const { label, placeholder } = replyTexts(authorNames(thread));

  const run = async (work: () => Promise<void>, fallback?: string) => {
    if (busy || note.serverId === null) return;
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(errorText(failure, fallback));
    } finally {
      setBusy(false);
    }
  };

  const setStatus = (status: "open" | "resolved") =>
    run(async () => onChanged(await api.setThreadStatus(note.serverId!, thread.id, status)));

  const send = () => {
    if (replyUnavailable !== null) return;
    void run(async () => {
      const comment = await api.reply(note.serverId!, thread.id, { body, mentions: [...reply.mentions] });
      onChanged({ ...thread, comments: [...thread.comments, comment] });
      setReply(emptyMentionValue);
    }, "The reply wasn’t sent. Try again.");
  };

  const activate = (event: MouseEvent) => {
    if ((event.target as Element).closest("button, textarea, a")) return;
    onActivate();
  };

  const classes = ["thread", active ? "on" : null, thread.orphaned ? "orphaned" : null].filter(Boolean).join(" ");
  return (
    // The section is a large click target; the quote button is its keyboard way in.
    <section
      className={classes}
      data-thread={thread.id}
      aria-label={wholeNote ? "Comment on the whole note" : `Comment on “${thread.quotedText}”`}
      onClick={activate}
    >
      <div className="acts">
        {wholeNote ? <span>On the whole note</span> : thread.orphaned ? <span>Comment on removed text</span> : null}
        {canComment && (
          <button type="button" className="btn quiet sm" disabled={busy || offline} onClick={() => void setStatus(open ? "resolved" : "open")}>
            {open ? (
              <>
                <Icon name="resolve" size="xs" /> Resolve
              </>
            ) : (
              "Reopen"
            )}
          </button>
        )}
      </div>
      {!wholeNote && (
        <>
          <button type="button" className={thread.orphaned ? "q orphan" : "q"} disabled={thread.orphaned} onClick={onActivate}>
            {thread.orphaned ? <s>{thread.quotedText}</s> : thread.quotedText}
          </button>
          {thread.orphaned && <p className="note">The text this comment was on was removed.</p>}
        </>
      )}
      {thread.comments.map((comment) => (
        <CommentMessage key={comment.id} comment={comment} now={now} />
      ))}
      {!open && thread.resolvedBy && (
        <p className="resolved">
          {`Resolved by ${thread.resolvedBy.name}${thread.resolvedAt ? `, ${relativeDate(thread.resolvedAt, now)}` : ""}.`}
        </p>
      )}
      {error !== null && (
        <p className="err" role="alert">
          {error}
        </p>
      )}
      {canComment && open && (
        <div className="reply">
          <MentionInput label={label} placeholder={placeholder} people={people} value={reply} onChange={setReply} onSubmit={send} disabled={busy} />
          <GatedButton className="send" unavailable={replyUnavailable} busy={busy} onClick={send} aria-label="Send reply">
            <Icon name="arrowUp" size="xs" />
          </GatedButton>
        </div>
      )}
    </section>
  );
}
