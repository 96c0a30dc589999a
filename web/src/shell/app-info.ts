// What the page knows about its host: the shell's answer inside the shell, a browser's stand-in
// outside it.
import type { AppInfo, Platform, WindowChrome } from "./bindings.ts";
import { inShell } from "./bridge.ts";
import { shellCommands, unwrapCommand } from "./commands.ts";

/** The local notes peer's default address: where a browser build talks to during development. */
export const developmentApiBaseUrl = "http://127.0.0.1:3000/";

export const browserAppInfo: AppInfo = Object.freeze({
  productName: "Notes",
  version: "0.0.0-web",
  platform: "other",
  deepLinkSchemes: [],
  apiBaseUrl: developmentApiBaseUrl,
  apiBaseUrlIsDefault: true,
  secureStorageAvailable: false,
  windowChrome: Object.freeze({ titleBar: "native", backdrop: "none", settings: "inApp" }),
} satisfies AppInfo);

/** The chrome a browser draws for a platform; Settings is always an in-page sheet there. */
export function browserWindowChrome(platform: Platform): WindowChrome {
  const titleBar = platform === "windows" ? "custom" : platform === "macos" ? "overlay" : "native";
  return { titleBar, backdrop: "none", settings: "inApp" };
}

const platforms: readonly Platform[] = ["macos", "windows", "linux", "other"];

/** The `platform` query parameter, so a browser can render each platform's chrome. */
export function platformFromAddress(search: string): Platform {
  const value = new URLSearchParams(search).get("platform");
  return platforms.find((p) => p === value) ?? "other";
}

export async function getAppInfo(): Promise<AppInfo> {
  if (inShell()) return unwrapCommand(await shellCommands.appInfo());
  const platform = platformFromAddress(typeof location === "undefined" ? "" : location.search);
  return { ...browserAppInfo, deepLinkSchemes: [], platform, windowChrome: browserWindowChrome(platform) };
}

/** Points the shell at another API server; a refusal throws `IpcFailure` with the shell's message. */
export async function changeApiServer(url: string): Promise<AppInfo> {
  return unwrapCommand(await shellCommands.setApiBaseUrl(url));
}

export async function resetApiServer(): Promise<AppInfo> {
  return unwrapCommand(await shellCommands.resetApiBaseUrl());
}
