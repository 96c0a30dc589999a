// Hands the session services, and the Settings view of them, to every view below.
import { createContext, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import type { AuthState } from "../auth/auth-state.ts";
import type { NoteSnapshot } from "../store/note-store.ts";
import type { SyncStatus } from "../sync/sync-engine.ts";
import type { Preferences } from "../theme/preferences.ts";
import type { AccountSnapshot } from "./account-store.ts";
import { notesTellingOf } from "./notes-telling.ts";
import type { SessionServices } from "./services.ts";
import { toSettingsServices, type SettingsServices } from "./settings-services.ts";
import { useUiSelector, type UiState } from "./ui-store.ts";

const ServicesContext = createContext<SessionServices | null>(null);
export const SettingsServicesContext = createContext<SettingsServices | null>(null);

export function ServicesProvider({ services, children }: { services: SessionServices; children: ReactNode }) {
  const settings = useMemo(() => toSettingsServices(services), [services]);
  return (
    <ServicesContext.Provider value={services}>
      <SettingsServicesContext.Provider value={settings}>{children}</SettingsServicesContext.Provider>
    </ServicesContext.Provider>
  );
}

export function useServices(): SessionServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("useServices outside ServicesProvider");
  return services;
}

export function useSettingsServices(): SettingsServices {
  const services = useContext(SettingsServicesContext);
  if (!services) throw new Error("useSettingsServices outside a settings provider");
  return services;
}

export function useNotes(): NoteSnapshot {
  const { repo } = useServices();
  const telling = notesTellingOf(repo);
  return useSyncExternalStore(telling.subscribe, telling.getSnapshot);
}

export function useSyncStatus(): SyncStatus {
  const { sync } = useServices();
  return useSyncExternalStore(sync.subscribe, sync.getStatus);
}

export function useAuthState(): AuthState {
  const { auth } = useServices();
  return useSyncExternalStore(
    (listener) => auth.subscribe(listener),
    () => auth.getState(),
  );
}

export function usePreferences(): Preferences {
  const { prefs } = useServices();
  return useSyncExternalStore(prefs.subscribe, prefs.get);
}

export function useShortcuts() {
  const { shortcuts } = useServices();
  return useSyncExternalStore(shortcuts.subscribe, shortcuts.get);
}

export function useUi<T>(selector: (state: UiState) => T): T {
  return useUiSelector(useServices().ui, selector);
}

export function useShareCounts(): ReadonlyMap<string, number> {
  const { shares } = useServices();
  return useSyncExternalStore(shares.subscribe, shares.getSnapshot).counts;
}

export function useAccount(): AccountSnapshot {
  const { account } = useServices();
  return useSyncExternalStore(account.subscribe, account.getSnapshot);
}

export function useLiveState() {
  const { live } = useServices();
  return useSyncExternalStore(live.subscribe, live.getState);
}
