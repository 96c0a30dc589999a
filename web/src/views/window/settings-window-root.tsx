// The Settings window: its own API client and account, the main window's sync state over the relay.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { createApiClient } from "../../api/client.ts";
import { withSignOutHook, type AuthService } from "../../auth/auth-service.ts";
import { settingsSectionKey } from "../../app/settings-section.ts";
import { AccountStore } from "../../session/account-store.ts";
import { SettingsServicesContext } from "../../session/provider.tsx";
import type { SettingsServices } from "../../session/settings-services.ts";
import { UiStore, useUiSelector } from "../../session/ui-store.ts";
import { getAppInfo } from "../../shell/app-info.ts";
import { inShell, invokeShell } from "../../shell/bridge.ts";
import { copyText, isWebAddress } from "../../shell/external.ts";
import { WindowRelay } from "../../shell/relay.ts";
import type { RelayMessageInput } from "../../shell/relay-message.ts";
import { showCurrentWindow } from "../../shell/window.ts";
import { getDeviceId } from "../../store/device-id.ts";
import { Icon } from "../../ui/icon.tsx";
import { InterimSettings } from "./interim-settings.tsx";
import type { RootProps } from "./root-props.ts";
import { SettingsSummaryStore } from "./settings-summary-store.ts";

export const settingsSectionIds = ["general", "appearance", "editor", "shortcuts", "sync", "sharing", "agents", "privacy", "about"] as const;
export const settingsSignedOutText = "Sign in from the main Orvu window, then open Settings again.";

export function readSettingsSection(): string {
  try {
    const stored = localStorage.getItem(settingsSectionKey);
    return stored !== null && (settingsSectionIds as readonly string[]).includes(stored) ? stored : "general";
  } catch {
    return "general";
  }
}

export function closeSettingsWindow(): void {
  if (inShell()) invokeShell("plugin:window|close").catch(() => undefined);
}

export function SettingsWindowRoot({ info, auth, prefs, shortcuts, settingsView: View = InterimSettings, serverSection: ServerBlock }: RootProps) {
  const state = useSyncExternalStore(
    (l) => auth.subscribe(l),
    () => auth.getState(),
  );
  // The relay lives with the mounted root (made afresh when React mounts it again); what posts
  // before or between holds the current one.
  const current = useRef<WindowRelay | null>(null);
  const relay = useMemo(() => ({ post: (message: RelayMessageInput) => current.current?.post(message) }), []);
  const summary = useMemo(() => new SettingsSummaryStore(relay), [relay]);
  // Whether the user signed out here. Falling to "signed out" by a re-read that found the shared
  // sign-in gone is no choice of this window's: the main window may have met its session
  // refused, and announcing that as a sign-out would wipe its unsent notes.
  const signedOutHere = useRef(false);
  const services = useMemo<SettingsServices>(() => {
    const api = createApiClient({ baseUrl: info.apiBaseUrl, getToken: () => auth.getToken(), onUnauthorized: (token) => auth.invalidate(token), deviceId: getDeviceId() });
    const ui = new UiStore();
    ui.dispatch({ type: "overlay", overlay: { kind: "settings", section: readSettingsSection() } });
    return {
      info,
      api,
      auth: withSignOutHook(auth, () => (signedOutHere.current = true)),
      prefs,
      shortcuts,
      account: new AccountStore(api, info.apiBaseUrl),
      ui,
      openExternal: async (url) => {
        if (!isWebAddress(url)) return false;
        relay.post({ type: "open-external", url });
        return true;
      },
      copyText,
      inWindow: true,
      accountInApp: auth.kind === "dev",
      exportNotes: async () => {
        relay.post({ type: "export-notes" });
        return null;
      },
      syncSummary: summary,
    };
  }, [info, auth, prefs, shortcuts, relay, summary]);
  const overlay = useUiSelector(services.ui, (s) => s.overlay);

  // A window opened while signed out follows a sign-in made in the main window: a summary comes
  // only from a signed-in main window, and Settings asked for again focuses this window. The
  // stored session is read again then (a re-read alone keeps a signed-out window signed out),
  // but only while the shell still names this page's server: after a server change the main
  // window may sign in on the new one before this page reloads, and that session used against
  // the old server would be refused and then cleared. A window that was signed in closes when
  // it signs out, so it never comes back this way.
  const everSignedIn = useRef(false);
  if (state.status === "signedIn") everSignedIn.current = true;
  const reading = useRef(false);
  const followSignIn = useCallback(() => {
    if (everSignedIn.current || reading.current || auth.getState().status !== "signedOut") return;
    reading.current = true;
    void getAppInfo()
      .then((now) => (now.apiBaseUrl === info.apiBaseUrl ? auth.init() : undefined))
      .catch(() => undefined)
      .finally(() => (reading.current = false));
  }, [auth, info]);

  useEffect(() => {
    const own = new WindowRelay();
    current.current = own;
    own.on((message) => {
      if (message.type === "sync-summary") {
        summary.set({ status: message.status, notesOnDevice: message.notesOnDevice });
        followSignIn();
      } else if (message.type === "session-changed") void auth.resync();
    });
    own.post({ type: "request-summary" });
    window.addEventListener("focus", followSignIn);
    return () => {
      window.removeEventListener("focus", followSignIn);
      if (current.current === own) current.current = null;
      own.dispose();
    };
  }, [summary, auth, followSignIn]);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === settingsSectionKey && event.newValue !== null) services.ui.dispatch({ type: "overlay", overlay: { kind: "settings", section: readSettingsSection() } });
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [services]);

  useEffect(() => {
    showCurrentWindow().catch(() => undefined);
  }, []);

  useEffect(() => {
    if (state.status === "signedIn") void services.account.refresh();
  }, [state.status, services]);

  // Once signed in here, a sign-out tells the main window and closes this one. Only a sign-out
  // made here is announced as the user's (even when a request of this window's met the revoked
  // token first); any other end is announced as ended, so the main window keeps its unsent notes.
  const wasSignedIn = useRef(false);
  useEffect(() => {
    if (state.status === "signedIn") wasSignedIn.current = true;
    else if (state.status === "signedOut" && wasSignedIn.current) {
      wasSignedIn.current = false;
      relay.post({ type: "session-changed", reason: signedOutHere.current ? "signedOut" : "ended" });
      signedOutHere.current = false;
      closeSettingsWindow();
    }
  }, [state, relay]);

  if (state.status === "loading") return <div className="settings-window" aria-busy="true" />;
  if (state.status === "signedIn")
    return (
      <SettingsServicesContext.Provider value={services}>
        <View section={overlay?.kind === "settings" ? overlay.section : "general"} />
      </SettingsServicesContext.Provider>
    );
  return (
    <div className="settings-window signed-out">
      <Icon name="person" size="lg" />
      <p>{settingsSignedOutText}</p>
      <button type="button" className="btn secondary" onClick={closeSettingsWindow}>
        Close
      </button>
      {/* A server that cannot sign this user in must still be changeable here. */}
      {ServerBlock && (
        <div className="settings-pane group general">
          <ServerBlock apiBaseUrl={info.apiBaseUrl} isDefault={info.apiBaseUrlIsDefault} native={info.platform !== "other"} />
        </div>
      )}
    </div>
  );
}
