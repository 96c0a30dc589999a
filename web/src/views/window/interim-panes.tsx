// The main window's panes: the sidebar and note list, and the editor pane until the editor screen
// replaces it.
import { useEffect, useRef, useSyncExternalStore } from "react";
import type { AppPanes } from "../../app/index.ts";
import { useLiveState, useNotes, usePreferences, useServices, useSettingsServices, useUi } from "../../session/provider.tsx";
import { resolvedAppearance } from "../../theme/preferences.ts";
import { EditorSurface } from "../editor/editor-surface.tsx";
import { NoteList } from "../list/index.ts";
import { Sidebar } from "../sidebar/index.ts";

export function EditorPane() {
  const { repo, live, prefs } = useServices();
  const key = useUi((s) => s.selectedKey);
  const focusRequest = useUi((s) => s.editorFocus);
  const find = useUi((s) => s.find);
  useNotes();
  const preferences = usePreferences();
  const liveState = useLiveState();
  const note = key === null ? undefined : repo.get(key);
  // The share command opens the sharing dialog for a note the user owns that the server knows.
  const { ui } = useServices();
  const command = useUi((s) => s.command);
  const seenCommand = useRef(command?.n ?? -1);
  useEffect(() => {
    if (!command || command.n === seenCommand.current) return;
    seenCommand.current = command.n;
    if (command.name === "share" && note && note.role === "owner" && note.serverId !== null)
      ui.dispatch({ type: "overlay", overlay: { kind: "share", key: note.key } });
  }, [command, note, ui]);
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
