// The rail beside the editor listing a note's comment threads, with the draft of a new one.
import { useEffect, useRef, useState } from "react";
import type { CommentThread, Mentionable, ServerQuery } from "../../api";
import { shortcutKeys, useShortcuts } from "../../shortcuts/index.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { Icon, Kbd, useCompactLayout } from "../../ui";
import { CommentThreadView } from "./comment-thread-view.tsx";
import { DraftThread, type CommentDraft } from "./draft-thread.tsx";

export type ThreadFilter = "open" | "resolved";

export interface CommentsPanelProps {
  readonly note: Pick<LocalNote, "key" | "serverId">;
  /** The keyed "threads:" query of the note, shared with the editor's highlights. */
  readonly threads: ServerQuery<CommentThread[]>;
  readonly people: readonly Mentionable[];
  readonly canComment: boolean;
  readonly offline: boolean;
  readonly draft: CommentDraft | null;
  readonly activeThread: string | null;
  readonly onActivate: (threadId: string) => void;
  readonly onDraftClosed: () => void;
  readonly onClose: () => void;
}

/** The threads shown under a filter: those whose status matches, and the active one whatever its status. */
export function shownThreads(threads: readonly CommentThread[], filter: ThreadFilter, activeThread: string | null): CommentThread[] {
  return threads.filter((thread) => (thread.status === "open") === (filter === "open") || thread.id === activeThread);
}

function EmptyState({ filter, canComment }: { readonly filter: ThreadFilter; readonly canComment: boolean }) {
  const keys = shortcutKeys(useShortcuts(), "comment");
  const compact = useCompactLayout();
  let text;
  if (filter === "resolved") text = "No resolved comments.";
  else if (!canComment) text = "No open comments.";
  else if (keys && !compact)
    text = (
      <>
        No open comments. Select some text and press <Kbd keys={keys} /> to start one.
      </>
    );
  else text = "No open comments. Select some text and choose Format › Comment.";
  return (
    <div className="rail-empty">
      <Icon name="comment" />
      <p>{text}</p>
    </div>
  );
}

export function CommentsPanel(props: CommentsPanelProps) {
  const { note, threads, people, canComment, offline, draft, activeThread, onActivate, onDraftClosed, onClose } = props;
  const [filter, setFilter] = useState<ThreadFilter>("open");
  const list = useRef<HTMLDivElement>(null);
  const loaded = threads.data;
  const openCount = loaded?.filter((thread) => thread.status === "open").length ?? 0;
  const resolvedCount = (loaded?.length ?? 0) - openCount;
  const shown = loaded ? shownThreads(loaded, filter, activeThread) : [];

  useEffect(() => {
    if (activeThread === null) return;
    // The section may only appear with this render's commit: look it up on the next frame.
    const frame = requestAnimationFrame(() => {
      const sections = list.current?.querySelectorAll<HTMLElement>("[data-thread]") ?? [];
      const section = [...sections].find((element) => element.dataset.thread === activeThread);
      section?.scrollIntoView({ behavior: "smooth", block: "nearest" });
    });
    return () => cancelAnimationFrame(frame);
  }, [activeThread]);

  const created = (thread: CommentThread) => {
    threads.set([...(threads.data ?? []), thread]);
    onDraftClosed();
    onActivate(thread.id);
  };
  const changed = (thread: CommentThread) => {
    threads.set((threads.data ?? []).map((known) => (known.id === thread.id ? thread : known)));
  };

  const choice = (value: ThreadFilter, label: string, count: number) => (
    <button type="button" role="radio" aria-checked={filter === value} onClick={() => setFilter(value)}>
      {count > 0 ? `${label} ${count}` : label}
    </button>
  );

  return (
    <aside className="rail" aria-label="Comments">
      <div className="rail-head">
        <h2>Comments</h2>
        <div className="seg" role="radiogroup" aria-label="Show">
          {choice("open", "Open", openCount)}
          {choice("resolved", "Resolved", resolvedCount)}
        </div>
        <button type="button" className="btn quiet icon" aria-label="Close comments" onClick={onClose}>
          <Icon name="close" />
        </button>
      </div>
      <div className="rail-list" ref={list}>
        {draft && (
          <DraftThread note={note} draft={draft} people={people} offline={offline} onCreated={created} onCancel={onDraftClosed} />
        )}
        {threads.error !== null && loaded === null && (
          <p className="err">
            {threads.error}{" "}
            <button type="button" className="link" onClick={threads.reload}>
              Try again
            </button>
          </p>
        )}
        {loaded !== null && shown.length === 0 && !draft && <EmptyState filter={filter} canComment={canComment} />}
        {shown.map((thread) => (
          <CommentThreadView
            key={thread.id}
            note={note}
            thread={thread}
            active={thread.id === activeThread}
            people={people}
            canComment={canComment}
            offline={offline}
            onActivate={() => onActivate(thread.id)}
            onChanged={changed}
          />
        ))}
      </div>
    </aside>
  );
}
