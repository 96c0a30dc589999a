// The first panes of the main window, until the sidebar, note list and editor screen replace them.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { createAndSelectNote, type AppPanes } from "../../app/index.ts";
import { noteTitle } from "../../model/plain-text.ts";
import { useLiveState, useNotes, usePreferences, useServices, useSettingsServices, useUi } from "../../session/provider.tsx";
import type { LocalNote } from "../../store/local-note.ts";
import { resolvedAppearance } from "../../theme/preferences.ts";
import { EditorSurface } from "../editor/editor-surface.tsx";

export function Sidebar() {
  const services = useServices();
  return (
    <nav id="pane-sidebar" className="sidebar" aria-label="Library">
      <button type="button" className="btn primary new-note" onClick={() => createAndSelectNote(services)}>
        New note
      </button>
    </nav>
  );
}

/** The notes not in the trash, newest change first. */
export function listedNotes(notes: readonly LocalNote[]): LocalNote[] {
  return notes.filter((n) => !n.trashed).sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
}

export function NoteList() {
  const { ui } = useServices();
  const { notes } = useNotes();
  const selected = useUi((s) => s.selectedKey);
  const shown = useMemo(() => listedNotes(notes), [notes]);
  return (
    <section id="pane-list" className="note-list" aria-label="Notes">
      <ul role="listbox" aria-label="Notes">
        {shown.map((note) => (
          <li key={note.key} role="option" aria-selected={note.key === selected} className={note.key === selected ? "selected" : undefined} onClick={() => ui.dispatch({ type: "select", key: note.key, open: true })}>
            {noteTitle(note.body) || "Untitled"}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function EditorPane() {
  const { repo, live, prefs } = useServices();
  const key = useUi((s) => s.selectedKey);
  const focusRequest = useUi((s) => s.editorFocus);
  const find = useUi((s) => s.find);
  useNotes();
  const preferences = usePreferences();
  const liveState = useLiveState();
  const note = key === null ? undefined : repo.get(key);
  // The live controller follows the open note.
  const focusKey = note && !note.trashed ? note.key : null;
  useEffect(() => live.focus(focusKey), [live, focusKey]);
  return (
    <section id="pane-editor" className="editor-pane" aria-label="Editor">
      {note && (
        <EditorSurface
          noteKey={note.key}
          body={note.body}
          readOnly={note.trashed || note.role === "viewer" || note.role === "commenter" || liveState.readOnly}
          live={liveState.key === note.key ? live.binding() : null}
          hideMarkdown={preferences.hideMarkdown}
          focusRequest={focusRequest}
          find={find}
          appearance={() => resolvedAppearance(prefs.get(), prefs.isSystemDark())}
          onChange={(k, text) => repo.editBody(k, text)}
          onTyping={(typing) => live.setTyping(typing)}
          onLiveHandoff={(k, base, local) => live.adopt(k, base, local)}
          onConflictCopy={(_k, text) => repo.create(text)}
          subscribeRemote={(listener) => repo.onRemoteBody(listener)}
        />
      )}
    </section>
  );
}

/** The Settings view until its panes arrive: the section, the account, the sync summary and sign-out. */
export function InterimSettings({ section }: { section: string }) {
  const services = useSettingsServices();
  const account = useSyncExternalStore(services.account.subscribe, services.account.getSnapshot);
  const summary = useSyncExternalStore(
    (l) => services.syncSummary.subscribe(l),
    () => services.syncSummary.get(),
  );
  return (
    <div className={services.inWindow ? "settings-window" : "scrim"}>
      <div className="settings" role={services.inWindow ? undefined : "dialog"} aria-label="Settings" data-section={section}>
        <h1>Settings</h1>
        <p className="section-id">{section}</p>
        <p className="account-name">{account.user?.name ?? ""}</p>
        {summary && (
          <p className="sync-summary">
            {`Sync: ${summary.status.phase}, ${summary.notesOnDevice} notes on this device`}
          </p>
        )}
        <button type="button" className="btn" onClick={() => services.syncSummary.syncNow()}>
          Sync now
        </button>
        <button type="button" className="btn" onClick={() => void services.auth.signOut()}>
          Sign out
        </button>
        {!services.inWindow && (
          <button type="button" className="btn" onClick={() => services.ui.dispatch({ type: "overlay", overlay: null })}>
            Close
          </button>
        )}
      </div>
    </div>
  );
}

export const interimPanes: AppPanes = { Sidebar, List: NoteList, Editor: EditorPane, Settings: InterimSettings };
