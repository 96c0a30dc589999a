// The Settings catalogue and the addresses its panes link to.

// The catalogue lives with the app's shared commands so the command palette reads the same one.
export { settingsSections, type SettingsSection, type SettingsSectionId } from "../app/settings-catalogue.ts";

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
