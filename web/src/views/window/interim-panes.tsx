// The main window's panes: the sidebar, the note list and the editor screen.
import { useSyncExternalStore } from "react";
import type { AppPanes } from "../../app/index.ts";
import { useSettingsServices } from "../../session/provider.tsx";
import { EditorScreen } from "../editor-screen/editor-screen.tsx";
import { NoteList } from "../list/index.ts";
import { Sidebar } from "../sidebar/index.ts";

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

export const interimPanes: AppPanes = { Sidebar, List: NoteList, Editor: EditorScreen, Settings: InterimSettings };
