// What the Agents and API pane decides: the MCP address to show, its texts and error sentences.
import { ApiError, NetworkError } from "../api/errors.ts";
import { grantableKeyScopes, type ApiKey, type ConnectedApp } from "../api/contract.ts";
import { relativeDate } from "../views/library/relative-date.ts";

export const keyScopeTexts: Readonly<Record<(typeof grantableKeyScopes)[number], { label: string; detail: string }>> = {
  "notes:read": { label: "Read", detail: "Read your notes and tags" },
  "notes:write": { label: "Create and edit", detail: "Create notes and change their text" },
  "notes:delete": { label: "Delete", detail: "Delete notes from the Trash permanently" },
  "sharing:manage": { label: "Sharing", detail: "Invite people and manage links" },
};

export const keyLifetimes = [
  { days: 30, label: "30 days" },
  { days: 90, label: "90 days" },
  { days: 365, label: "1 year" },
] as const;
export const defaultKeyLifetime = 90;

const isWeb = (url: URL) => url.protocol === "http:" || url.protocol === "https:";

/** The MCP endpoint agents connect to, for the server the app talks to. */
export function mcpAddress(apiBaseUrl: string, build: { configured: string; isDefaultServer: boolean }): string {
  if (build.isDefaultServer) {
    try {
      if (isWeb(new URL(build.configured))) return build.configured;
    } catch {
      // Not an address: fall back to the API server's own.
    }
  }
  let api: URL;
  try {
    api = new URL(apiBaseUrl);
  } catch {
    return `${apiBaseUrl.replace(/\/+$/u, "")}/mcp`;
  }
  // The local development pair: the API on port 3000, the MCP server beside it on 3001.
  if ((api.hostname === "localhost" || api.hostname === "127.0.0.1") && api.port === "3000") return `${api.protocol}//${api.hostname}:3001/mcp`;
  if (api.hostname.startsWith("api.")) return `${api.protocol}//mcp.${api.hostname.slice(4)}${api.port ? `:${api.port}` : ""}/mcp`;
  return `${api.origin}/mcp`;
}

export function keyErrorText(error: unknown): string {
  if (error instanceof NetworkError) return "You’re offline. Connect to manage API keys.";
  if (error instanceof ApiError) return error.status === 403 ? "Your session doesn’t allow managing API keys." : error.message;
  return "Something went wrong. Try again.";
}

export function appErrorText(error: unknown): string {
  if (error instanceof NetworkError) return "You’re offline. Connect to manage connected apps.";
  if (error instanceof ApiError) {
    if (error.status === 404) return "Connected apps can’t be managed on this server yet.";
    if (error.status === 403) return "Your session doesn’t allow managing connected apps.";
    return error.message;
  }
  return "Something went wrong. Try again.";
}

const used = (lastUsedAt: string | null, now: number) => (lastUsedAt === null ? "Never used." : `Last used ${relativeDate(lastUsedAt, now)}.`);

/** A key's name as shown, or null for a key without one (also a blank one made elsewhere). */
export const keyName = (key: Pick<ApiKey, "name">): string | null => key.name?.trim() || null;

/** The line under a key's name. */
export function keyLine(key: Pick<ApiKey, "start" | "createdAt" | "lastUsedAt" | "expiresAt">, now: number): string {
  const parts = [`${key.start ? `${key.start}…, ` : ""}created ${relativeDate(key.createdAt, now)}.`, used(key.lastUsedAt, now)];
  if (key.expiresAt !== null) parts.push(`Expires ${relativeDate(key.expiresAt, now)}.`);
  return parts.join(" ");
}

export interface ScopeChip {
  readonly label: string;
  readonly refused: boolean;
}

/** A key's chips: its scopes in table order, and "No delete" where it lacks that one. */
export function keyChips(scopes: readonly string[]): ScopeChip[] {
  const chips: ScopeChip[] = [];
  for (const scope of grantableKeyScopes) {
    if (scopes.includes(scope)) chips.push({ label: keyScopeTexts[scope].label, refused: false });
    else if (scope === "notes:delete") chips.push({ label: "No delete", refused: true });
  }
  return chips;
}

/** An app's chips: only the scopes a key could carry, with the same labels. */
export function appChips(scopes: readonly string[]): ScopeChip[] {
  return grantableKeyScopes.filter((s) => scopes.includes(s)).map((s) => ({ label: keyScopeTexts[s].label, refused: false }));
}

export const appName = (app: Pick<ConnectedApp, "name">) => app.name.trim() || "Unnamed app";

/** The host is shown only for a verified app that has one; an unverified app is marked so. */
export function appOrigin(app: Pick<ConnectedApp, "verified" | "host">): { host: string } | { unverified: true } | null {
  if (!app.verified) return { unverified: true };
  return app.host ? { host: app.host } : null;
}

export function appLine(app: Pick<ConnectedApp, "approvedAt" | "lastUsedAt">, now: number): string {
  return `Approved ${relativeDate(app.approvedAt, now)}. ${used(app.lastUsedAt, now)}`;
}
