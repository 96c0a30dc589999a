// Start-up of both windows: who and where the page is, the stores every view needs, then one root.
import { StrictMode, useEffect, useState, type ComponentType } from "react";
import { reloadAfterFlush } from "./session/before-reload.ts";
import { hasCachedAccount } from "./session/local-records.ts";
import { createRoot } from "react-dom/client";
import type { AuthService } from "./auth/auth-service.ts";
import { DevAuth } from "./auth/dev-auth.ts";
import { NativeAuth } from "./auth/native-auth.ts";
import type { Platform } from "./session/services.ts";
import { browserAppInfo, getAppInfo } from "./shell/app-info.ts";
import type { AppInfo } from "./shell/bindings.ts";
import { inShell, windowLabel } from "./shell/bridge.ts";
import { shellCommands } from "./shell/commands.ts";
import { shellEvents } from "./shell/events.ts";
import { openExternal } from "./shell/external.ts";
import { WindowRelay } from "./shell/relay.ts";
import { sessionTokenStore, withEarlyRead } from "./shell/session-token-store.ts";
import { shouldSyncMenuShortcuts, syncMenuShortcuts } from "./shortcuts/menu.ts";
import { ShortcutStore } from "./shortcuts/store.ts";
import { startFamilyCheck } from "./theme/family-check.ts";
import { PreferenceStore } from "./theme/preference-store.ts";
import { compactLayoutQuery, watchCompactLayout } from "./ui/compact-layout.ts";
import { markStartupStep } from "./ui/first-screen.ts";
import { isMac } from "./ui/platform.ts";
import { trackVisualViewport } from "./ui/visual-viewport.ts";
import { MainWindowRoot } from "./views/window/main-window-root.tsx";
import type { ServerSectionProps, SignedInParts } from "./views/window/root-props.ts";

type SignedInModule = typeof import("./signed-in.ts");

let signedInModule: SignedInModule | null = null;
let signedInLoad: Promise<SignedInModule> | null = null;

/** The signed-in app's scripts, loaded once; a failed load is tried again at the next call. */
export function loadSignedIn(): Promise<SignedInModule & SignedInParts> {
  signedInLoad ??= import("./signed-in.ts").then(
    (loaded) => (signedInModule = loaded),
    (error: unknown) => {
      signedInLoad = null;
      throw error;
    },
  );
  return signedInLoad;
}

// The Settings window's views come with the signed-in app's scripts. Until they are in, the
// window shows its busy container (or, signed out, nothing in the server block's place); its
// root already follows the session and the relay.
function useSignedInPart<T>(pick: (loaded: SignedInModule) => T): T | null {
  const [part, setPart] = useState<{ value: T } | null>(() => (signedInModule ? { value: pick(signedInModule) } : null));
  useEffect(() => {
    if (part) return;
    let live = true;
    loadSignedIn().then(
      (loaded) => live && setPart({ value: pick(loaded) }),
      (error: unknown) => console.error("could not load the Settings view", error),
    );
    return () => {
      live = false;
    };
    // `pick` is a fixed reader per caller.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [part]);
  return part?.value ?? null;
}

function LoadedSettingsView({ section }: { section: string }) {
  const View = useSignedInPart((loaded): ComponentType<{ section: string }> => loaded.SettingsView);
  return View ? <View section={section} /> : <div className="settings-window" aria-busy="true" />;
}

function LoadedServerSection(props: ServerSectionProps) {
  const Section = useSignedInPart((loaded) => loaded.ServerSection);
  return Section ? <Section {...props} /> : null;
}

export function makePlatform(info: AppInfo): Platform {
  return {
    // Only the session services make transports, and they come with the signed-in scripts.
    liveTransport: (getToken) => {
      if (!signedInModule) throw new Error("live transport asked for before the signed-in app loaded");
      return new signedInModule.LiveTransport({ apiBaseUrl: info.apiBaseUrl, getToken });
    },
  };
}

/** Long enough for the first screen to be up; the check takes a few layouts. */
const familyCheckDelayMs = 1500;

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

async function bootSteps(): Promise<void> {
  // 1. The root element.
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("missing #root element");
  // 8. Which window this is, asked first: the Settings window, or an account remembered from an
  // earlier start, loads the signed-in app's scripts beside the shell's answers and the session
  // read rather than after them.
  const settingsWindow = inShell() && windowLabel() === "settings";
  if (settingsWindow || hasCachedAccount()) loadSignedIn().catch(() => undefined);
  // The Settings window's root is a script of its own (with the API client and the contract's
  // schemas, which the main window's first screen does without), asked for at once.
  const settingsRoot = settingsWindow ? import("./views/window/settings-window-root.tsx") : null;
  // Its failure is the boot's, reported when the root is made.
  settingsRoot?.catch(() => undefined);
  // The stored session is read beside the application information: the keyring answers no
  // later for being asked first, and the sign-in service's read takes that answer.
  const secrets = inShell() ? withEarlyRead(sessionTokenStore) : sessionTokenStore;
  // 2. Who and where the page is.
  let info: AppInfo;
  try {
    info = await getAppInfo();
  } catch (error) {
    console.error("app_info failed; using defaults", error);
    info = browserAppInfo;
  }
  markStartupStep("app-info");
  // 3. Title and chrome.
  const html = document.documentElement;
  document.title = info.productName;
  html.setAttribute("data-platform", info.platform);
  html.setAttribute("data-title-bar", info.windowChrome.titleBar);
  html.setAttribute("data-backdrop", info.windowChrome.backdrop);
  // On Linux the font lists leave out what an earlier start found missing; asked again once
  // the first screen is up.
  if (info.platform === "linux") startFamilyCheck({ doc: document, storage: pageStorage(), later: (check) => setTimeout(check, familyCheckDelayMs) });
  // 4. Compact layout and, in a browser, the visual viewport.
  const shell = inShell();
  watchCompactLayout(html, compactLayoutQuery, shell);
  if (!shell) trackVisualViewport(html, window.visualViewport, (x, y) => window.scrollTo(x, y));
  // 5. The platform record.
  const platform = makePlatform(info);
  // 6. The sign-in service.
  const auth: AuthService = shell ? new NativeAuth({ apiBaseUrl: info.apiBaseUrl, secrets, openUrl: openExternal }) : new DevAuth();
  await auth.init();
  markStartupStep("sign-in-read");
  // Signed in: the rest of the app starts loading now, beside the stores.
  if (auth.getState().status === "signedIn") loadSignedIn().catch(() => undefined);
  // 7. Preferences and shortcuts.
  const prefs = new PreferenceStore();
  // The keys follow the machine the page runs on, not what the page was told to draw: a browser
  // on a Mac presses ⌘, and `?platform=macos` elsewhere only changes the chrome.
  const shortcuts = new ShortcutStore({ platform: isMac ? "mac" : "other", web: false, relay: new WindowRelay() });
  // 9. The native menu's accelerators follow the shortcut store.
  if (shouldSyncMenuShortcuts({ inShell: shell, web: false, settingsWindow })) syncMenuShortcuts(shortcuts, (value) => shellCommands.setMenuShortcuts(value));
  // 10. A changed API server reloads both windows.
  if (shell) shellEvents.appInfoChanged.listen(() => void reloadAfterFlush()).catch(() => undefined);
  // 11. One root.
  if (settingsRoot) {
    const { SettingsWindowRoot } = await settingsRoot;
    createRoot(rootElement).render(
      <StrictMode>
        <SettingsWindowRoot info={info} auth={auth} prefs={prefs} shortcuts={shortcuts} platform={platform} settingsView={LoadedSettingsView} serverSection={LoadedServerSection} />
      </StrictMode>,
    );
    return;
  }
  createRoot(rootElement).render(
    <StrictMode>
      <MainWindowRoot info={info} auth={auth} prefs={prefs} shortcuts={shortcuts} platform={platform} signedIn={loadSignedIn} />
    </StrictMode>,
  );
}

export function boot(): Promise<void> {
  return bootSteps().catch((error: unknown) => {
    console.error("boot failed", error);
  });
}
