// Opening a note link: by title on this device first, then by the server's resolved links.
import type { NoteLink } from "../../api";
import { noteLinkKey, resolveWikiLink } from "../../model";
import type { LocalNote } from "../../store";
import { noteSummaries } from "../library";

export interface WikiLinkTarget {
  readonly target: string;
  readonly note: string;
  readonly heading?: string | null;
  readonly alias?: string | null;
}

export type WikiLinkResult =
  | { kind: "open"; note: LocalNote; via: "local" | "server" }
  | { kind: "notOnDevice"; title: string }
  | { kind: "missing"; title: string };

export type NoteLinksLookup = (serverId: string, revision: number | null) => Promise<readonly NoteLink[]>;

export interface WikiLinkContext {
  readonly from: { readonly serverId: string | null; readonly revision: number | null };
  readonly notes: readonly LocalNote[];
  readonly online: boolean;
  readonly lookup: NoteLinksLookup;
  readonly byServerId: (id: string) => LocalNote | undefined | null;
  readonly titleOf?: (note: LocalNote) => string;
}

export function linkTitle(link: WikiLinkTarget): string {
  return (link.target.includes("#") ? link.note : link.target).trim();
}

export async function openWikiLink(link: WikiLinkTarget, context: WikiLinkContext): Promise<WikiLinkResult> {
  const titleOf = context.titleOf ?? ((note: LocalNote) => noteSummaries.summary(note).title);
  const candidates = context.notes.map((note) => ({
    id: note.key,
    title: titleOf(note),
    ownedByViewer: note.ownerIsYou,
    archived: note.archived,
    trashed: note.trashed,
    updatedAt: note.updatedAt,
    note,
  }));
  const local = resolveWikiLink(link, candidates);
  if (local) return { kind: "open", note: local.note, via: "local" };
  const fallback: WikiLinkResult = { kind: "missing", title: linkTitle(link) };
  const { serverId, revision } = context.from;
  if (!context.online || serverId === null) return fallback;
  let links: readonly NoteLink[];
  try {
    links = await context.lookup(serverId, revision);
  } catch {
    return fallback;
  }
  const key = noteLinkKey(link.target);
  const item = links.find((candidate) => candidate.target === key);
  if (!item || !item.noteId) return fallback;
  const found = context.byServerId(item.noteId);
  if (found) return found.trashed ? fallback : { kind: "open", note: found, via: "server" };
  return { kind: "notOnDevice", title: item.title ?? linkTitle(link) };
}

/** The notice text for a linked note the server has and this device has not downloaded. */
export function notOnDeviceText(title: string): string {
  return `“${title === "" ? "Untitled" : title}” isn’t on this device yet. It opens once it has synced.`;
}
