// Start-up of both windows: who and where the page is, the stores every view needs, then one root.
import { StrictMode } from "react";
import { reloadAfterFlush } from "./session/before-reload.ts";
import { SettingsView } from "./settings/settings-view.tsx";
import { createRoot } from "react-dom/client";
import type { AuthService } from "./auth/auth-service.ts";
import { DevAuth } from "./auth/dev-auth.ts";
import { NativeAuth } from "./auth/native-auth.ts";
import { LiveTransport } from "./collab/live-transport.ts";
import type { Platform } from "./session/services.ts";
import { browserAppInfo, getAppInfo } from "./shell/app-info.ts";
import type { AppInfo } from "./shell/bindings.ts";
import { inShell, windowLabel } from "./shell/bridge.ts";
import { shellCommands } from "./shell/commands.ts";
import { shellEvents } from "./shell/events.ts";
import { openExternal } from "./shell/external.ts";
import { WindowRelay } from "./shell/relay.ts";
import { sessionTokenStore } from "./shell/session-token-store.ts";
import { shouldSyncMenuShortcuts, syncMenuShortcuts } from "./shortcuts/menu.ts";
import { ShortcutStore } from "./shortcuts/store.ts";
import { PreferenceStore } from "./theme/preference-store.ts";
import { compactLayoutQuery, watchCompactLayout } from "./ui/compact-layout.ts";
import { markStartupStep } from "./ui/first-screen.ts";
import { trackVisualViewport } from "./ui/visual-viewport.ts";
import { MainWindowRoot } from "./views/window/main-window-root.tsx";
import { SettingsWindowRoot } from "./views/window/settings-window-root.tsx";

export function makePlatform(info: AppInfo): Platform {
  return { liveTransport: (getToken) => new LiveTransport({ apiBaseUrl: info.apiBaseUrl, getToken }) };
}

async function bootSteps(): Promise<void> {
  // 1. The root element.
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("missing #root element");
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
  // 4. Compact layout and, in a browser, the visual viewport.
  const shell = inShell();
  watchCompactLayout(html, compactLayoutQuery, shell);
  if (!shell) trackVisualViewport(html, window.visualViewport, (x, y) => window.scrollTo(x, y));
  // 5. The platform record.
  const platform = makePlatform(info);
  // 6. The sign-in service.
  const auth: AuthService = shell ? new NativeAuth({ apiBaseUrl: info.apiBaseUrl, secrets: sessionTokenStore, openUrl: openExternal }) : new DevAuth();
  await auth.init();
  markStartupStep("sign-in-read");
  // 7. Preferences and shortcuts.
  const prefs = new PreferenceStore();
  const shortcuts = new ShortcutStore({ platform: info.platform === "macos" ? "mac" : "other", web: false, relay: new WindowRelay() });
  // 8. Which window this is.
  const settingsWindow = shell && windowLabel() === "settings";
  // 9. The native menu's accelerators follow the shortcut store.
  if (shouldSyncMenuShortcuts({ inShell: shell, web: false, settingsWindow })) syncMenuShortcuts(shortcuts, (value) => shellCommands.setMenuShortcuts(value));
  // 10. A changed API server reloads both windows.
  if (shell) shellEvents.appInfoChanged.listen(() => void reloadAfterFlush()).catch(() => undefined);
  // 11. One root.
  const Root = settingsWindow ? SettingsWindowRoot : MainWindowRoot;
  createRoot(rootElement).render(
    <StrictMode>
      <Root info={info} auth={auth} prefs={prefs} shortcuts={shortcuts} platform={platform} settingsView={SettingsView} />
    </StrictMode>,
  );
}

export function boot(): Promise<void> {
  return bootSteps().catch((error: unknown) => {
    console.error("boot failed", error);
  });
}
