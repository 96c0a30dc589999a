// What the panes read from the settings services.
import { useEffect, useSyncExternalStore } from "react";
import type { AccountSnapshot } from "../session/account-store.ts";
import { useSettingsServices } from "../session/provider.tsx";

export interface AccountWithRefresh extends AccountSnapshot {
  readonly rename: (name: string) => Promise<void>;
}

export function useAccountWithRefresh(): AccountWithRefresh {
  const { account } = useSettingsServices();
  const snapshot = useSyncExternalStore(account.subscribe, account.getSnapshot);
  useEffect(() => {
    void account.refresh();
  }, [account]);
  return { ...snapshot, rename: (name) => account.rename(name) };
}

/** The sync summary of the services, live; null until the main window has sent one. */
export function useSyncSummary() {
  const { syncSummary } = useSettingsServices();
  return useSyncExternalStore(
    (l) => syncSummary.subscribe(l),
    () => syncSummary.get(),
  );
}

export function usePreferenceSnapshot() {
  const { prefs } = useSettingsServices();
  return useSyncExternalStore(
    (l) => prefs.subscribe(l),
    () => prefs.get(),
  );
}

export function useShortcutSnapshot() {
  const { shortcuts } = useSettingsServices();
  return useSyncExternalStore(
    (l) => shortcuts.subscribe(l),
    () => shortcuts.get(),
  );
}
