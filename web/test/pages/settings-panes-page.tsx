// The Settings window's root on a page of its own, as the shell would show it, but in a plain
// browser: the development sign-in, the real API client for the peer given in the address, and
// real preference and shortcut stores. Two such pages in one context are the two windows.
//   ?api=<peer URL>&platform=linux|macos&signedIn=0
import "virtual:design-tokens.css";
import "../../src/theme/fonts.css";
import "../../src/theme/styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { DevAuth } from "../../src/auth/dev-auth.ts";
import { makePlatform } from "../../src/boot.tsx";
import { SettingsView } from "../../src/settings/settings-view.tsx";
import { browserAppInfo } from "../../src/shell/app-info.ts";
import type { AppInfo, Platform } from "../../src/shell/bindings.ts";
import { WindowRelay } from "../../src/shell/relay.ts";
import { ShortcutStore } from "../../src/shortcuts/store.ts";
import { PreferenceStore } from "../../src/theme/preference-store.ts";
import { compactLayoutQuery, watchCompactLayout } from "../../src/ui/compact-layout.ts";
import { SettingsWindowRoot } from "../../src/views/window/settings-window-root.tsx";

const query = new URLSearchParams(location.search);
const platform = (query.get("platform") ?? "linux") as Platform;
const info: AppInfo = {
  ...browserAppInfo,
  productName: "Orvu",
  version: "1.4.1",
  platform,
  apiBaseUrl: query.get("api") ?? browserAppInfo.apiBaseUrl,
  apiBaseUrlIsDefault: false,
  windowChrome: { titleBar: "native", backdrop: "none", settings: "window" },
};
document.documentElement.setAttribute("data-platform", platform);
// A browser page, not the shell: a narrow one takes the compact layout.
watchCompactLayout(document.documentElement, compactLayoutQuery, false);

const auth = new DevAuth();
await auth.init();
if (auth.getState().status !== "signedIn" && query.get("signedIn") !== "0") await auth.signIn();
const prefs = new PreferenceStore();
const shortcuts = new ShortcutStore({ platform: platform === "macos" ? "mac" : "other", web: false, relay: new WindowRelay() });
Object.assign(window, { settingsPage: { auth, prefs, shortcuts } });
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsWindowRoot info={info} auth={auth} prefs={prefs} shortcuts={shortcuts} platform={makePlatform(info)} settingsView={SettingsView} />
  </StrictMode>,
);
