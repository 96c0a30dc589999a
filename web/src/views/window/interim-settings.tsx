// The Settings view until its panes arrive: the section, the account, the sync summary and sign-out.
import { useSyncExternalStore } from "react";
import { useSettingsServices } from "../../session/provider.tsx";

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
