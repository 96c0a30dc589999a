// The resolved links of the last 50 notes asked about, one request per note and revision.
import type { NoteLink } from "../../api";
import type { NoteLinksLookup } from "./open-wiki-link";

export const noteLinksCacheLimit = 50;

export function noteLinksCache(fetch: (serverId: string) => Promise<{ items: readonly NoteLink[] }>): NoteLinksLookup {
  const entries = new Map<string, { revision: number | null; links: Promise<readonly NoteLink[]> }>();
  return (serverId, revision) => {
    const known = entries.get(serverId);
    if (known && known.revision === revision) return known.links;
    const links = fetch(serverId).then((page) => page.items);
    const entry = { revision, links };
    entries.delete(serverId);
    entries.set(serverId, entry);
    if (entries.size > noteLinksCacheLimit) entries.delete(entries.keys().next().value as string);
    links.catch(() => {
      if (entries.get(serverId) === entry) entries.delete(serverId);
    });
    return links;
  };
}
