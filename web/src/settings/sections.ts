// The Settings catalogue and the addresses its panes link to.
import type { IconName } from "../ui/icons.ts";

export interface SettingsSection {
  readonly id: SettingsSectionId;
  readonly label: string;
  readonly icon: IconName;
  readonly command: string;
  readonly keywords: readonly string[];
}

export type SettingsSectionId = "general" | "appearance" | "editor" | "shortcuts" | "sync" | "sharing" | "agents" | "privacy" | "about";

export const settingsSections: readonly SettingsSection[] = [
  { id: "general", label: "General", icon: "gear", command: "General…", keywords: ["account", "server", "profile", "email", "passkey", "password", "export", "preferences"] },
  { id: "appearance", label: "Appearance", icon: "sun", command: "Appearance…", keywords: ["themes", "dark mode", "light mode", "typeface", "fonts", "colors", "colours"] },
  { id: "editor", label: "Editor", icon: "format", command: "Editor…", keywords: ["markdown", "typewriter", "formatting toolbar", "writing"] },
  { id: "shortcuts", label: "Keyboard shortcuts", icon: "command", command: "Keyboard shortcuts…", keywords: ["keys", "hotkeys", "keybindings", "key bindings", "accelerators"] },
  { id: "sync", label: "Sync and devices", icon: "cloudCheck", command: "Sync and devices…", keywords: ["devices", "offline", "computers", "phones"] },
  { id: "sharing", label: "Sharing", icon: "people", command: "Sharing…", keywords: ["share", "collaborate", "collaboration", "invite", "people", "roles"] },
  { id: "agents", label: "Agents and API", icon: "agent", command: "Agents and API…", keywords: ["api keys", "mcp", "ai", "tokens", "connected apps", "integrations"] },
  { id: "privacy", label: "Privacy", icon: "lock", command: "Privacy…", keywords: ["data", "tracking", "analytics", "cache"] },
  { id: "about", label: "About", icon: "info", command: "About Orvu", keywords: ["version", "licenses", "licences", "open source", "credits"] },
];

/** The addresses of the hosted service, set by the build so page and shell agree. */
const env: Record<string, string | undefined> = import.meta.env ?? {};
const setting = (name: string, fallback: string) => {
  const value = env[name];
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
};

export const buildSettings = {
  webAppUrl: setting("VITE_ORVU_WEB_APP_URL", "https://app.orvunotes.app"),
  mcpUrl: setting("VITE_ORVU_MCP_URL", "https://mcp.orvunotes.app/mcp"),
  apiBaseUrl: setting("VITE_ORVU_API_BASE_URL", "https://api.orvunotes.app/"),
} as const;

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

/** Whether the API base URL is on the built-in service's API server (compared by origin). */
export function isDefaultServer(apiBaseUrl: string, builtIn = buildSettings.apiBaseUrl): boolean {
  const origin = originOf(apiBaseUrl);
  return origin !== null && origin === originOf(builtIn);
}

/** The hosted web app's address for a section, only on the built-in service. */
export function webSettingsLink(apiBaseUrl: string, section: string, settings: { apiBaseUrl: string; webAppUrl: string } = buildSettings): string | null {
  if (!isDefaultServer(apiBaseUrl, settings.apiBaseUrl)) return null;
  try {
    const url = new URL("/", settings.webAppUrl);
    url.searchParams.set("settings", section);
    return url.toString();
  } catch {
    return null;
  }
}

/** The server's passkey page, or null when the base URL does not parse. */
export function passkeyPageUrl(apiBaseUrl: string): string | null {
  const origin = originOf(apiBaseUrl);
  return origin === null || origin === "null" ? null : `${origin}/account/passkey`;
}
