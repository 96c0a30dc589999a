// The editor pane: the open note in the editor surface and everything around it, and the app
// commands that act on it.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { VersionSummary } from "../../api/contract.ts";
import { createAndSelectNote, revealNote } from "../../app/note-commands.ts";
import { noteActionEntries } from "../../app/note-action-entries.ts";
import { useBackToParent } from "../../app/history.ts";
import type { MarkdownCommand } from "../../editor/context.ts";
import type { FormatState } from "../../editor/format-state.ts";
import { insertImageCommand } from "../../editor/insert-image.ts";
import type { WikiLinkParts } from "../../model/index.ts";
import { useAccount, useLiveState, useNotes, usePreferences, useServices, useShareCounts, useShortcuts, useSyncStatus, useUi } from "../../session/provider.tsx";
import { inShell } from "../../shell/bridge.ts";
import { shortcutKeys } from "../../shortcuts/index.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { resolvedAppearance } from "../../theme/preferences.ts";
import { useCompactLayout } from "../../ui/compact-layout.ts";
import { Icon } from "../../ui/icon.tsx";
import { WebNudge } from "../../ui/nudge/web-nudge.tsx";
import { useNow } from "../../ui/use-now.ts";
import { locateQuotedText } from "../comments/comment-rules.ts";
import { CommentsPanel } from "../comments/comments-panel.tsx";
import type { CommentDraft } from "../comments/draft-thread.tsx";
import { EditorSurface, type EditorSurfaceHandle } from "../editor/editor-surface.tsx";
import type { FindPosition } from "../editor/find-position.ts";
import { FormatToolbar } from "../editor/format-toolbar.tsx";
import { versionLabel } from "../history/version-labels.ts";
import { InsertImageDialog } from "../insert-image/insert-image-dialog.tsx";
import { libraryLabel } from "../library/library-filter.ts";
import { noteSummaries } from "../library/note-summaries.ts";
import { useNoteSummary } from "../library/use-summaries.ts";
import { relativeDate } from "../library/relative-date.ts";
import { BacklinksPanel, noteLinksCache, notOnDeviceText, openWikiLink } from "../links/index.ts";
import { useCommentsHosting } from "./comments-hosting.ts";
import { saveConflictCopy } from "./conflict-copy.ts";
import { FindBar } from "./find-bar.tsx";
import { useNoticeLifetime } from "./notice-lifetime.ts";
import { useHistorySlot } from "./history-slot.tsx";
import { listShowsWith } from "./list-shows.ts";
import { planNoteCommand, commentsUnsyncedText, type CommandEffect } from "./note-command-plan.ts";
import { NoteToolbar, type FormatAction } from "./note-toolbar.tsx";
import {
  canComment,
  canMentionSomeone,
  editedBy,
  emptyEditorText,
  historyReason,
  isReadOnly,
  mentionMembers,
  noteSuggestions,
  ownerOrDefault,
  peerAnnouncement,
  peerName,
  shareReason,
  peersMissingFromShares,
} from "./screen-rules.ts";
import { CompactStatusBar, NoticeView, StatusBar, type NoticeActions } from "./status-bar.tsx";

const noFind: FindPosition = { current: 0, total: 0 };

export function restoredText(version: Pick<VersionSummary, "label" | "createdAt">, now: number = Date.now()): string {
  return `Restored ${versionLabel(version, now)}. The text before it is saved as a version.`;
}

/** A state command of the editor package as a Markdown command the handle runs. */
function asMarkdownCommand(command: ReturnType<typeof insertImageCommand>): MarkdownCommand {
  return ({ state }) => {
    let spec: ReturnType<MarkdownCommand> = null;
    command({
      state,
      dispatch: (tr) => {
        spec = { changes: tr.changes, selection: tr.selection, scrollIntoView: true, userEvent: "input" };
      },
    });
    return spec;
  };
}

export function EditorScreen({ id = "pane-editor" }: { id?: string }) {
  const services = useServices();
  const { repo, ui, live, prefs, sync, api, shares, info, auth } = services;
  const key = useUi((s) => s.selectedKey);
  const editorFocus = useUi((s) => s.editorFocus);
  const find = useUi((s) => s.find);
  const notice = useUi((s) => s.notice);
  const panel = useUi((s) => s.panel);
  const command = useUi((s) => s.command);
  const library = useUi((s) => s.library);
  const pane = useUi((s) => s.pane);
  const { notes } = useNotes();
  const preferences = usePreferences();
  const liveState = useLiveState();
  const status = useSyncStatus();
  const { user } = useAccount();
  const shortcuts = useShortcuts();
  const shareCounts = useShareCounts();
  const compact = useCompactLayout();
  const now = useNow();
  const offline = status.phase === "offline";
  const note = key === null ? undefined : repo.get(key);
  void notes;
  // The title and word count: a long note is summarised off the page's thread, the previous
  // summary standing meanwhile.
  const summary = useNoteSummary(note);

  const handle = useRef<EditorSurfaceHandle | null>(null);
  const [typing, setTyping] = useState(false);
  const [findPosition, setFindPosition] = useState<FindPosition>(noFind);
  const [naming, setNaming] = useState(false);
  const [formatState, setFormatState] = useState<FormatState | undefined>(undefined);
  const [imageRequest, setImageRequest] = useState<{ noteKey: string; description: string } | null>(null);
  const [announcement, setAnnouncement] = useState("");

  const shareCountsRef = useRef(shareCounts);
  shareCountsRef.current = shareCounts;
  const shows = useMemo(() => listShowsWith(() => shareCountsRef.current), []);
  const showNote = useCallback((target: LocalNote) => revealNote(ui, target, shows), [ui, shows]);
  const linksLookup = useMemo(() => noteLinksCache((serverId) => api.noteLinks(serverId)), [api]);

  // The live controller follows the open note, and lets go when the screen goes.
  const focusKey = note && !note.trashed ? note.key : null;
  const serverId = note?.serverId ?? null;
  useEffect(() => live.focus(focusKey), [live, focusKey, serverId]);
  useEffect(() => () => live.focus(null), [live]);

  const liveHere = note !== undefined && liveState.key === note.key;
  const binding = useMemo(() => (liveHere && liveState.mode === "live" ? live.binding() : null), [live, liveHere, liveState.mode, liveState.session]);
  const peers = liveHere ? liveState.peers : [];
  const liveReadOnly = binding !== null && liveState.readOnly;

  // Peer announcements: who came and who went, on every change of the list.
  const lastPeers = useRef<readonly { id: string; name: string }[]>([]);
  useEffect(() => {
    const text = peerAnnouncement(lastPeers.current, peers);
    lastPeers.current = peers;
    if (text !== "") setAnnouncement(text);
  }, [peers]);

  useNoticeLifetime(ui, notice, typing);

  // A request to insert an image belongs to the note it was made on; the find position to the query.
  const present = note !== undefined;
  useEffect(() => setImageRequest((request) => (request && (request.noteKey !== key || !present) ? null : request)), [key, present]);
  useEffect(() => {
    if (find === null) setFindPosition(noFind);
  }, [find]);
  useEffect(() => setNaming(false), [key]);

  const commentsPanel = panel?.kind === "comments" ? panel : null;
  const historyPanel = panel?.kind === "history" ? panel : null;
  const hosting = useCommentsHosting(api, serverId, commentsPanel !== null, commentsPanel?.threadId ?? null, note?.body ?? "");

  const info_ = (text: string) => ui.dispatch({ type: "notice", notice: { kind: "info", text } });
  const focusEditor = () => ui.dispatch({ type: "focusEditor" });

  const history = useHistorySlot({
    note: note ?? null,
    open: note !== undefined && historyPanel !== null,
    versionId: historyPanel?.versionId ?? null,
    here: peers.map(peerName),
    me: user ? { id: user.id, name: user.name } : null,
    offline,
    naming,
    onNaming: setNaming,
    onSelect: (versionId) => ui.dispatch({ type: "panel", panel: { kind: "history", versionId } }),
    onRestored: (version: VersionSummary) => {
      ui.dispatch({ type: "panel", panel: { kind: "history", versionId: null } });
      history.reload();
      void sync.syncNow({ pull: true });
      info_(restoredText(version));
    },
    onClose: () => {
      ui.dispatch({ type: "panel", panel: null });
      focusEditor();
    },
  });
  const previewing = history.preview !== null;

  const members = useMemo(
    () => (note ? mentionMembers(note, user, hosting.people.data, shares.people(note.key)) : []),
    // The share people arrive with the share counts.
    [note, user, hosting.people.data, shares, shareCounts],
  );
  const canMention = canMentionSomeone(members, user?.id ?? null);
  const editorMembers = useMemo(() => members.map((member) => ({ id: member.id, name: member.name })), [members]);
  // Made when the note-link picker asks, from the summaries as they stand: every change of the
  // store would otherwise sort every note again, and a note not summarised yet would be parsed
  // here, on the page's thread.
  const openKey = note?.key;
  const suggestions = useCallback(
    () => (openKey === undefined ? [] : noteSuggestions(repo.all(), openKey, (n) => noteSummaries.current(n).summary.title)),
    [repo, openKey],
  );

  const withAccess = useMemo(() => {
    if (!note) return [];
    if (note.role === "owner") return shares.people(note.key).map((person) => ({ id: person.id, name: person.name }));
    return note.ownerName.trim() === "" ? [] : [{ id: `owner:${note.ownerName}`, name: note.ownerName }];
  }, [note, shares, shareCounts]);
  useEffect(() => {
    if (note && note.role === "owner") shares.request(note.key, note.serverId);
  }, [shares, note?.key, note?.serverId, note?.role]);
  // Someone here who is not in the share list as loaded was given access since (from another
  // device or the web): the list is loaded again, once per such person and note, so the status
  // bar and the toolbar follow.
  const askedAbout = useRef<{ key: string | undefined; ids: Set<string> }>({ key: undefined, ids: new Set() });
  useEffect(() => {
    if (!note || note.role !== "owner") return;
    if (askedAbout.current.key !== note.key) askedAbout.current = { key: note.key, ids: new Set() };
    const asked = askedAbout.current.ids;
    const missing = peersMissingFromShares(peers, shares.people(note.key), asked);
    if (missing.length === 0) return;
    for (const id of missing) asked.add(id);
    shares.refresh(note.key, note.serverId);
  }, [peers, shares, shareCounts, note?.key, note?.serverId, note?.role]);

  const apply = (effects: readonly CommandEffect[]) => {
    for (const effect of effects) {
      switch (effect.kind) {
        case "info":
          info_(effect.text);
          break;
        case "panel":
          ui.dispatch({ type: "panel", panel: effect.panel });
          if (effect.naming) setNaming(true);
          break;
        case "share":
          ui.dispatch({ type: "overlay", overlay: { kind: "share", key: effect.key } });
          break;
        case "insertImage":
          setImageRequest({ noteKey: note!.key, description: effect.description });
          break;
        case "mention":
          handle.current?.insertMention();
          handle.current?.focus();
          break;
      }
    }
  };
  const runCommand = (name: string) => {
    if (!note) return;
    apply(
      planNoteCommand(name, {
        note,
        panel: ui.getState().panel,
        offline,
        liveReadOnly,
        previewing,
        canMention,
        selectedText: () => handle.current?.selectedText() ?? "",
        commentTarget: () => handle.current?.commentTarget() ?? null,
      }),
    );
  };
  const latestRun = useRef(runCommand);
  latestRun.current = runCommand;
  // Only requests made while the screen is shown run; one from before it mounted is old.
  const seenCommand = useRef(command?.n ?? 0);
  useEffect(() => {
    if (!command || command.n === seenCommand.current) return;
    seenCommand.current = command.n;
    latestRun.current(command.name);
  }, [command]);

  const activate = (threadId: string) => {
    ui.dispatch({ type: "panel", panel: { kind: "comments", threadId, draft: null } });
    const thread = hosting.threads.data?.find((t) => t.id === threadId);
    if (!thread || !note) return;
    const live = binding && thread.anchor ? handle.current?.resolveAnchor(thread.anchor) : null;
    const range = live ?? locateQuotedText(thread, note.body);
    if (range) handle.current?.reveal(range.from, range.to);
  };

  const noticeActions: NoticeActions = {
    dismiss: () => ui.dispatch({ type: "notice", notice: null }),
    undoTrash: (noteKey) => {
      repo.restore(noteKey);
      const restored = repo.get(noteKey);
      if (restored) showNote(restored);
    },
    undoArchive: (noteKey, archived) => repo.setArchived(noteKey, archived),
    showCopy: (copyKey) => {
      const copy = repo.get(copyKey);
      if (copy) showNote(copy);
    },
    createLinked: (title) => showNote(createAndSelectNote(services, { kind: "notes" }, `# ${title}\n`)),
    agent: {
      restoreVersion: (noteId, versionId) => api.restoreVersion(noteId, versionId),
      syncNow: () => void sync.syncNow(),
      onInfo: info_,
      onReview: (event) => ui.dispatch({ type: "panel", panel: { kind: "history", versionId: event.versionId } }),
    },
  };

  const openWiki = (link: WikiLinkParts) => {
    if (!note) return;
    const from = { serverId: note.serverId, revision: note.revision };
    void openWikiLink(link, { from, notes: repo.all(), online: !offline, lookup: linksLookup, byServerId: (id) => repo.byServerId(id) }).then((result) => {
      if (result.kind === "open") showNote(result.note);
      else if (result.kind === "notOnDevice") info_(notOnDeviceText(result.title));
      else ui.dispatch({ type: "notice", notice: { kind: "missingLink", title: result.title } });
    });
  };

  const backToParent = useBackToParent(ui);
  const toolbarBase = {
    compact,
    backLabel: libraryLabel(library),
    onBack: backToParent,
    titleBar: info.windowChrome.titleBar,
    shortcuts,
  };

  const statusProps = note && {
    note,
    words: summary?.words ?? 0,
    typing,
    notice,
    noticeActions,
    peers,
    liveConnected: binding ? liveState.connected : null,
    shareCount: shareCounts.get(note.key) ?? 0,
    problem: sync.problemOf(note.key)?.text ?? null,
  };

  if (!note) {
    const keys = shortcutKeys(shortcuts, "newNote");
    return (
      <main id={id} className="ed" aria-label="Editor">
        <NoteToolbar {...toolbarBase} />
        <div className="ed-empty empty">
          <Icon name="note" />
          <p>{emptyEditorText(keys, shortcuts.platform === "mac", compact)}</p>
        </div>
        {notice && (
          <footer className="status has-notice">
            <NoticeView notice={notice} actions={noticeActions} />
          </footer>
        )}
      </main>
    );
  }

  const readOnly = isReadOnly({ note, liveReadOnly });
  const mayComment = canComment(note);
  const showFormatBar = preferences.formatToolbar && !readOnly && !previewing;
  const findOpen = find !== null && !previewing;
  const actions = noteActionEntries(note, services, shortcuts);
  const onFormat = (action: FormatAction) => {
    if (action.kind === "editor") {
      handle.current?.run(action.command);
      handle.current?.focus();
    } else if (action.kind === "noteLink") {
      handle.current?.insertNoteLink();
      handle.current?.focus();
    } else ui.dispatch({ type: "command", name: action.name });
  };
  const title = summary === null || summary.title === "" ? "Untitled" : summary.title;

  const onEditorAreaKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "F10" || !event.altKey) return;
    const current = event.currentTarget.querySelector<HTMLButtonElement>('.fmtbar button[tabindex="0"]');
    if (!current) return;
    event.preventDefault();
    current.focus();
  };

  const commentsRail =
    commentsPanel &&
    (note.serverId === null ? (
      <aside className="rail" aria-label="Comments">
        <div className="rail-head">
          <h2>Comments</h2>
          <button type="button" className="btn quiet icon" aria-label="Close comments" onClick={() => (ui.dispatch({ type: "panel", panel: null }), focusEditor())}>
            <Icon name="close" />
          </button>
        </div>
        <div className="rail-list">
          <p className="rail-empty">{commentsUnsyncedText}</p>
        </div>
      </aside>
    ) : (
      <CommentsPanel
        note={note}
        threads={hosting.threads}
        people={hosting.people.data ?? members}
        canComment={mayComment}
        offline={offline}
        draft={(commentsPanel.draft as CommentDraft | null) ?? null}
        activeThread={commentsPanel.threadId}
        onActivate={activate}
        onDraftClosed={() => {
          const current = ui.getState().panel;
          if (current?.kind === "comments") ui.dispatch({ type: "panel", panel: { ...current, draft: null } });
        }}
        onClose={() => {
          ui.dispatch({ type: "panel", panel: null });
          focusEditor();
        }}
      />
    ));

  return (
    <main id={id} className={panel ? "ed with-panel" : "ed"} aria-label={`Editor: ${title}`}>
      <NoteToolbar
        {...toolbarBase}
        open={{
          tag: summary?.tags[0] ?? null,
          place: note.sharedWithMe ? `Shared by ${note.ownerName}` : "Notes",
          peers,
          withAccess,
          panel: panel?.kind ?? null,
          historyUnavailable: historyReason(note, offline),
          share: note.role === "owner" && !note.trashed ? { unavailable: shareReason(note, offline) } : null,
          canMention,
          edited: `Edited ${relativeDate(note.updatedAt, now)} by ${editedBy(note)}`,
          actions,
          onOpenTag: (tag) => ui.dispatch({ type: "library", library: { kind: "tag", tag } }),
          onFormat,
          onComments: () => runCommand("comments"),
          onHistory: () => runCommand("history"),
          onShare: () => runCommand("share"),
          onFind: () => ui.dispatch({ type: "find", query: "" }),
        }}
      />
      <WebNudge note={note} signInKind={auth.kind} inShell={inShell()} editorPane={!compact || pane === "editor"} />
      {note.trashed && (
        <div className="banner warn" role="note">
          <Icon name="trash" size="sm" />
          <span>This note is in the Trash.</span>
          <span className="sp" />
          {note.role === "owner" && (
            <button type="button" className="btn quiet" onClick={() => repo.restore(note.key)}>
              Restore
            </button>
          )}
        </div>
      )}
      {!note.trashed && (note.role === "viewer" || note.role === "commenter") && (
        <div className="banner" role="note">
          <Icon name="eye" size="sm" />
          <span>{`You can ${note.role === "commenter" ? "view and comment on" : "view"} this note. Ask ${ownerOrDefault(note)} for edit access.`}</span>
        </div>
      )}
      {findOpen && (
        <FindBar
          query={find}
          state={findPosition}
          onQuery={(query) => ui.dispatch({ type: "find", query })}
          onNext={() => handle.current?.findNext()}
          onPrevious={() => handle.current?.findPrevious()}
          onClose={() => {
            ui.dispatch({ type: "find", query: null });
            focusEditor();
          }}
        />
      )}
      <div className={findOpen ? "ed-body with-find" : "ed-body"}>
        {previewing ? (
          history.previewView
        ) : (
          <div className="ed-main" onKeyDown={onEditorAreaKey}>
            <EditorSurface
              handle={handle}
              noteKey={note.key}
              body={note.body}
              readOnly={readOnly}
              live={binding}
              keyBindings={shortcuts.editor}
              hideMarkdown={preferences.hideMarkdown}
              typewriter={preferences.typewriter}
              focusRequest={editorFocus}
              find={findOpen ? find : null}
              commentMarks={hosting.marks}
              onActivateComment={activate}
              mentionMembers={editorMembers}
              noteSuggestions={suggestions}
              appearance={() => resolvedAppearance(prefs.get(), prefs.isSystemDark())}
              onChange={(k, text) => repo.editBody(k, text)}
              onTyping={(flag) => {
                setTyping(flag);
                live.setTyping(flag);
              }}
              onFind={setFindPosition}
              onFormatState={setFormatState}
              onLiveHandoff={(k, base, local) => live.adopt(k, base, local)}
              onConflictCopy={(k, text) => saveConflictCopy(repo, ui, k, text)}
              subscribeRemote={(listener) => repo.onRemoteBody(listener)}
              onOpenTag={(tag) => ui.dispatch({ type: "library", library: { kind: "tag", tag } })}
              onOpenWikiLink={openWiki}
              onOpenLink={(url) => void services.openExternal(url)}
            />
            {showFormatBar && (
              <FormatToolbar
                state={formatState}
                canMention={canMention}
                onRun={(cmd) => {
                  handle.current?.run(cmd);
                  handle.current?.focus();
                }}
                onInsertImage={() => ui.dispatch({ type: "command", name: "insertImage" })}
                onPicker={(picker) => {
                  if (picker === "mention") ui.dispatch({ type: "command", name: "mention" });
                  else {
                    handle.current?.insertNoteLink();
                    handle.current?.focus();
                  }
                }}
                onExit={() => handle.current?.focus()}
              />
            )}
          </div>
        )}
        {commentsRail}
        {history.rail}
      </div>
      <BacklinksPanel
        serverId={note.serverId}
        offline={offline}
        load={(noteId, cursor, limit) => api.backlinks(noteId, cursor ?? undefined, limit)}
        onOpen={(item) => {
          const target = repo.byServerId(item.noteId);
          if (target && !target.trashed) showNote(target);
          else info_(notOnDeviceText(item.title));
        }}
      />
      {statusProps && (compact ? <CompactStatusBar {...statusProps} /> : <StatusBar {...statusProps} />)}
      <div className="sr-only" role="status" aria-live="polite">
        {announcement}
      </div>
      {imageRequest && imageRequest.noteKey === note.key && (
        <InsertImageDialog
          initialDescription={imageRequest.description}
          onInsert={(image) => {
            setImageRequest(null);
            handle.current?.run(asMarkdownCommand(insertImageCommand(image)));
            handle.current?.focus();
          }}
          onCancel={() => {
            setImageRequest(null);
            handle.current?.focus();
          }}
        />
      )}
    </main>
  );
}
