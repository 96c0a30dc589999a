// Whom the list's rows show a note shared with: for the user's own notes the share-people cache,
// asked for the notes at the top of the list; for anyone else's note its owner.
import type { SharePeopleCache } from "../../session/share-cache.ts";
import type { LocalNote } from "../../store";
import type { AvatarPerson } from "../../ui";
import type { ListItem } from "../library";

/** How many notes from the top of the list have their share lists asked for. */
export const shareListRows = 60;

/** The notes among the first shown ones whose people the cache is asked for: the user's own. */
export function sharesToAsk(items: readonly ListItem[]): { key: string; serverId: string | null }[] {
  const asks: { key: string; serverId: string | null }[] = [];
  for (const { note } of items.slice(0, shareListRows)) if (note.ownerIsYou) asks.push({ key: note.key, serverId: note.serverId });
  return asks;
}

// One list per owner's name, so an unchanged row keeps equal props.
const owners = new Map<string, readonly AvatarPerson[]>();
const nobody: readonly AvatarPerson[] = [];

/** The people a row shows: the cache's list for the user's own note, else the owner alone. */
export function cellPeople(note: Pick<LocalNote, "key" | "ownerIsYou" | "ownerName">, shares: Pick<SharePeopleCache, "people">): readonly AvatarPerson[] {
  if (note.ownerIsYou) return shares.people(note.key);
  if (note.ownerName === "") return nobody;
  let owner = owners.get(note.ownerName);
  if (!owner) owners.set(note.ownerName, (owner = [{ name: note.ownerName }]));
  return owner;
}
