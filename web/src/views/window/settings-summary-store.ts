// The Settings window's view of the main window's sync state, as the relay brings it.
import type { WindowRelay } from "../../shell/relay.ts";
import type { SyncSummary, SyncSummarySource } from "../../session/settings-services.ts";

export class SettingsSummaryStore implements SyncSummarySource {
  private latest: SyncSummary | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly relay: Pick<WindowRelay, "post">;

  constructor(relay: Pick<WindowRelay, "post">) {
    this.relay = relay;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  get = (): SyncSummary | null => this.latest;

  syncNow = (): void => this.relay.post({ type: "sync-now" });

  set(summary: SyncSummary): void {
    this.latest = summary;
    for (const listener of [...this.listeners]) listener();
  }
}
