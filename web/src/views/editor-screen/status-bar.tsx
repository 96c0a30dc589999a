// The editor's status bar: the word count and who edited last, or the notice of the moment;
// who is here; and where the note's text is saved.
import { AgentEditNotice, type AgentEditActions } from "../../collab/agent-edit-notice.tsx";
import type { AgentEditEvent } from "../../collab/agent-edit-watcher.ts";
import type { Notice } from "../../session/ui-store.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { Icon } from "../../ui/icon.tsx";
import type { IconName } from "../../ui/icons.ts";
import { useNow } from "../../ui/use-now.ts";
import { relativeDate } from "../library/relative-date.ts";
import { editedBy, hereText, saveState, wordCountText, type NamedPeer } from "./screen-rules.ts";

/** What the notices' buttons do. */
export interface NoticeActions {
  dismiss(): void;
  /** Restores a trashed note, selects and opens it. */
  undoTrash(key: string): void;
  undoArchive(key: string, archived: boolean): void;
  /** Selects and opens a conflicted copy. */
  showCopy(copyKey: string): void;
  /** Makes the note a missing link named, in Notes, and selects it. */
  createLinked(title: string): void;
  readonly agent: AgentEditActions;
}

function NoticeLine({ icon, text, children }: { icon: IconName; text: string; children?: React.ReactNode }) {
  return (
    <div className="notice" role="status">
      <Icon name={icon} />
      <span className="notice-text">{text}</span>
      {children}
    </div>
  );
}

export function NoticeView({ notice, actions }: { notice: Notice; actions: NoticeActions }) {
  const button = (label: string, run: () => void, name?: string) => (
    <button type="button" className="btn quiet" aria-label={name} onClick={run}>
      {label}
    </button>
  );
  const field = (name: string) => (typeof notice[name] === "string" ? (notice[name] as string) : "");
  switch (notice.kind) {
    case "trashed":
      return (
        <NoticeLine icon="trash" text="Moved to Trash">
          {button("Undo", () => {
            actions.undoTrash(field("key"));
            actions.dismiss();
          })}
        </NoticeLine>
      );
    case "archived": {
      const archived = notice.archived === true;
      return (
        <NoticeLine icon="archive" text={archived ? "Archived" : "Unarchived"}>
          {button("Undo", () => {
            actions.undoArchive(field("key"), !archived);
            actions.dismiss();
          })}
        </NoticeLine>
      );
    }
    case "merged":
      return <NoticeLine icon="sync" text="Merged with changes from another device" />;
    case "conflictCopy":
      return (
        <NoticeLine icon="copy" text="Edited on another device too. Your version is saved as a copy.">
          {button("Show copy", () => {
            actions.showCopy(field("copyKey"));
            actions.dismiss();
          })}
        </NoticeLine>
      );
    case "keptInTrash":
      return <NoticeLine icon="trash" text="Kept in Trash: it was changed on another device." />;
    case "info":
      return <NoticeLine icon="info" text={field("text")} />;
    case "missingLink": {
      const title = field("title");
      return (
        <NoticeLine icon="note" text={`No note called “${title}” yet.`}>
          {button(
            "Create note",
            () => {
              actions.dismiss();
              actions.createLinked(title);
            },
            `Create note “${title}”`,
          )}
        </NoticeLine>
      );
    }
    case "agentEdit":
      return <AgentEditNotice notice={notice as unknown as AgentEditEvent} onDone={actions.dismiss} actions={actions.agent} />;
    default:
      return null;
  }
}

export interface StatusBarProps {
  readonly note: LocalNote;
  readonly words: number;
  readonly typing: boolean;
  readonly notice: Notice | null;
  readonly noticeActions: NoticeActions;
  readonly peers: readonly NamedPeer[];
  /** Null without a live binding; else whether the live connection stands. */
  readonly liveConnected: boolean | null;
  readonly shareCount: number;
  /** Why the note's changes cannot reach the server, when the sync engine knows. */
  readonly problem?: string | null;
}

function statusClass(notice: Notice | null, typing: boolean): string {
  return notice ? "status has-notice" : typing ? "status typing" : "status";
}

function SaveMeta({ note, liveConnected, shareCount, problem, compact }: Pick<StatusBarProps, "note" | "liveConnected" | "shareCount" | "problem"> & { compact: boolean }) {
  const state = saveState(note, { present: liveConnected !== null, connected: liveConnected ?? false }, shareCount, problem ?? null);
  return (
    <span className={state.warning ? "meta save warn" : "meta save"} title={state.tooltip}>
      <Icon name={state.icon} size="sm" className={state.warning ? "warn" : undefined} />
      {compact ? (
        <>
          {state.compact.text}
          {state.compact.srOnly && <span className="sr-only">{state.compact.srOnly}</span>}
        </>
      ) : (
        state.text
      )}
    </span>
  );
}

export function StatusBar(props: StatusBarProps) {
  const { note, words, typing, notice, noticeActions, peers } = props;
  const now = useNow();
  return (
    <footer className={statusClass(notice, typing)}>
      {notice ? (
        <NoticeView notice={notice} actions={noticeActions} />
      ) : (
        <>
          <span className="meta words">{wordCountText(words)}</span>
          <span className="meta edited">{`Edited ${relativeDate(note.updatedAt, now)} by ${editedBy(note)}`}</span>
        </>
      )}
      <span className="sp" />
      {peers.length > 0 && (
        <span className="meta here">
          <Icon name="people" size="sm" /> {hereText(peers)}
        </span>
      )}
      <SaveMeta {...props} compact={false} />
    </footer>
  );
}

export function CompactStatusBar(props: StatusBarProps) {
  const { words, typing, notice, noticeActions, peers } = props;
  return (
    <footer className={statusClass(notice, typing)}>
      {notice ? <NoticeView notice={notice} actions={noticeActions} /> : <span className="meta words">{wordCountText(words)}</span>}
      <span className="sp" />
      {peers.length > 0 && (
        <span className="meta here">
          <Icon name="people" size="sm" /> {peers.length}
          <span className="sr-only"> here now</span>
        </span>
      )}
      <SaveMeta {...props} compact />
    </footer>
  );
}
