// What the sharing dialog decides without a server: the address field, the texts it shows and
// which links still count.
import { CreateInvitationRequest, type GrantableRole, type HistorySummary, type ShareLink } from "../../api/contract.ts";
import type { IconName } from "../../ui/icons.ts";

export interface ShareRoleLabel {
  readonly label: string;
  readonly description: string;
  readonly icon: IconName;
}

/** The roles the owner can grant, in the order the menus list them. */
export const shareRoleLabels: Readonly<Record<GrantableRole, ShareRoleLabel>> = {
  editor: { label: "Can edit", description: "Write, comment and share", icon: "pencil" },
  commenter: { label: "Can comment", description: "Read and add comments, no edits", icon: "comment" },
  viewer: { label: "Can view", description: "Read only", icon: "eye" },
};

export const shareRoles = Object.keys(shareRoleLabels) as GrantableRole[];

/** Days a new link keeps opening the note. */
export const linkExpiresInDays = 30;

/** The address a share link opens: the server's origin, and the token as the fragment. */
export function shareLinkUrl(apiBaseUrl: string, token: string): string {
  return `${new URL(apiBaseUrl).origin}/s#${encodeURIComponent(token)}`;
}

/** The addresses typed so far, lower-cased, and the rest still being typed. */
export function splitEmails(text: string): { emails: string[]; rest: string } {
  const pieces = text.split(/[\s,;]+/u);
  const rest = pieces.pop() ?? "";
  return { emails: pieces.filter((piece) => piece !== "").map((piece) => piece.toLowerCase()), rest };
}

/** `list` with the new addresses appended once each, in entry order. */
export function addTokens(list: readonly string[], emails: readonly string[]): string[] {
  const out = [...list];
  for (const email of emails) if (!out.includes(email)) out.push(email);
  return out;
}

/** Whether the server would take the text as an invitation's address. */
export function isValidEmail(email: string): boolean {
  return CreateInvitationRequest.shape.email.safeParse(email).success;
}

/** The addresses an invitation goes to: the tokens, then what the field still holds. */
export function inviteAddresses(tokens: readonly string[], field: string): string[] {
  return addTokens(tokens, splitEmails(`${field} `).emails);
}

/** Why Invite cannot run now, or null. */
export function inviteUnavailable(tokens: readonly string[], field: string): string | null {
  if (tokens.some((token) => !isValidEmail(token))) return "Fix the addresses marked below first.";
  if (tokens.length === 0 && field.trim() === "") return "Add an email address first.";
  return null;
}

/** The alert under the form naming the addresses that are not addresses. */
export function badAddressesText(tokens: readonly string[]): string | null {
  const bad = tokens.filter((token) => !isValidEmail(token));
  if (bad.length === 0) return null;
  return `Check ${bad.length === 1 ? "this address" : "these addresses"}: ${bad.join(", ")}`;
}

/** The line under the dialog's title. */
export function shareHeaderText(people: number): string {
  if (people === 0) return "Only you can open it. Invite people by email, or copy a link.";
  return `${people} ${people === 1 ? "person has" : "people have"} access. Only people you invite can open it.`;
}

/** The note about history, when people with the role for new people may read it; else null. */
export function historyNoteText(role: GrantableRole, summary: HistorySummary | null): string | null {
  const readers: readonly string[] = summary ? summary.readableBy : ["editor"];
  if (!readers.includes(role)) return null;
  const count = summary?.versionCount ?? 0;
  if (count === 0) return "Editors can also see this note’s earlier versions, including text deleted before they join.";
  return `Editors can also see this note’s ${count} earlier ${count === 1 ? "version" : "versions"}, including text deleted before they join.`;
}

/** Links that still open the note at `now`: not turned off and not past their expiry. */
export function activeLinks(links: readonly ShareLink[], now: number): ShareLink[] {
  return links.filter((link) => link.revokedAt === null && (link.expiresAt === null || Date.parse(link.expiresAt) > now));
}

/** The link section's line: how long links last, and how many are active. */
export function linkSummaryText(active: number): string {
  const base = `Expires in ${linkExpiresInDays} days. Sign-in is required to comment or edit.`;
  if (active === 0) return base;
  return `${base} ${active} ${active === 1 ? "link is" : "links are"} active.`;
}

/** One active link as listed: its role, when it was made and when it stops. */
export function linkRowText(link: ShareLink, date: (timestamp: string) => string): string {
  const created = `${shareRoleLabels[link.role].label}, created ${date(link.createdAt).toLowerCase()}`;
  return link.expiresAt === null ? created : `${created}, expires ${date(link.expiresAt).toLowerCase()}`;
}

/** A published page's address when it can be opened as a link (http or https); else null. */
export function webPageUrl(url: string): string | null {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" || parsed.protocol === "http:" ? url : null;
  } catch {
    return null;
  }
}

/** The address as shown: without its scheme and the two slashes after it. */
export function shownAddress(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//iu, "");
}

/** After a partial failure, what is left to send: the sent addresses are dropped. */
export function unsentTokens(tokens: readonly string[], field: string, sent: readonly string[]): { tokens: string[]; field: string } {
  const fieldEmails = splitEmails(`${field} `).emails;
  return {
    tokens: tokens.filter((token) => !sent.includes(token)),
    field: fieldEmails.length > 0 && fieldEmails.every((email) => sent.includes(email)) ? "" : field,
  };
}
