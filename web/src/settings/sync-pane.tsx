// Sync and devices: what the main window's sync engine reports, and a way to sync now.
import { useNow } from "../ui/use-now.ts";
import { useSettingsServices } from "../session/provider.tsx";
import { useSyncSummary } from "./readers.ts";
import { deviceLine, syncStatusText } from "./sync-text.ts";

export function SyncPane() {
  const { syncSummary } = useSettingsServices();
  const summary = useSyncSummary();
  const now = useNow(30_000);
  return (
    <div className="settings-pane group sync">
      <div className="gr">
        <div className="lbl">
          <div>Status</div>
          <div className="desc" role="status">
            {syncStatusText(summary, now)}
          </div>
        </div>
        <button type="button" className="btn secondary" disabled={!summary || summary.status.phase === "syncing"} onClick={() => syncSummary.syncNow()}>
          Sync now
        </button>
      </div>
      <div className="gr">
        <div className="lbl">
          <div>On this device</div>
          <div className="desc device-line">{deviceLine(summary)}</div>
        </div>
      </div>
      <p className="count">
        Notes you open with others are edited live. Everything else syncs every few seconds and when you reconnect; if two devices change the same lines offline, Orvu keeps both versions.
      </p>
    </div>
  );
}
