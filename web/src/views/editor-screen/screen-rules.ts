// What the editor screen decides about the open note: whether it can be edited, commented,
// shared or looked back on, who is named where, and the texts of the status bar.
import type { Mentionable } from "../../api/contract.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { formatList } from "../../ui/format-list.ts";
import type { IconName } from "../../ui/icons.ts";

export type ScreenNote = Pick<LocalNote, "key" | "serverId" | "role" | "trashed" | "ownerName" | "ownerIsYou" | "sharedWithMe" | "pending">;

/** What stands between the user and changing the note's text. */
export interface EditContext {
  readonly note: Pick<LocalNote, "role" | "trashed">;
  /** The live binding is present and the live session is read-only. */
  readonly liveReadOnly: boolean;
  /** A version of the note is shown in place of its text. */
  readonly previewing: boolean;
}

export const viewOnlyText = "You can view this note, but not edit it.";

export function isReadOnly({ note, liveReadOnly }: Omit<EditContext, "previewing">): boolean {
  return note.trashed || note.role === "viewer" || note.role === "commenter" || liveReadOnly;
}

/** Why an editing action ("add an image") cannot run now, or null. */
export function readOnlyReason(context: EditContext, action: string): string | null {
  if (isReadOnly(context)) return viewOnlyText;
  if (context.previewing) return `Close the version preview to ${action}.`;
  return null;
}

export function canComment(note: Pick<LocalNote, "role" | "trashed">): boolean {
  return !note.trashed && note.role !== "viewer";
}

export const historyReasons = {
  unsynced: "History starts once this note has synced",
  offline: "History needs a connection",
} as const;

export const shareReasons = {
  unsynced: "Sharing is ready once this note has synced",
  offline: "Sharing needs a connection",
} as const;

/** Why the Version history button cannot open the panel, or null. */
export function historyReason(note: Pick<LocalNote, "serverId">, offline: boolean): string | null {
  if (note.serverId === null) return historyReasons.unsynced;
  if (offline) return historyReasons.offline;
  return null;
}

/** Why the Share button cannot open the dialog, or null. */
export function shareReason(note: Pick<LocalNote, "serverId">, offline: boolean): string | null {
  if (note.serverId === null) return shareReasons.unsynced;
  if (offline) return shareReasons.offline;
  return null;
}

const unsent = (note: Pick<LocalNote, "pending">) => Object.keys(note.pending).length > 0;

export const ownerOrDefault = (note: Pick<LocalNote, "ownerName">) => (note.ownerName.trim() === "" ? "the owner" : note.ownerName);

/** A peer as the screen names it. */
export interface NamedPeer {
  readonly id: string;
  readonly name: string;
  readonly kind: string;
}

/** An agent by its full name, a person by the first word of theirs. */
export function peerName(peer: Pick<NamedPeer, "name" | "kind">): string {
  if (peer.kind === "agent") return peer.name;
  return peer.name.trim().split(/\s+/u)[0] ?? peer.name;
}

/** "Bo is here", "Bo and Cy are here". */
export function hereText(peers: readonly Pick<NamedPeer, "name" | "kind">[]): string {
  return `${formatList(peers.map(peerName))} ${peers.length === 1 ? "is" : "are"} here`;
}

/** The one line that tells a screen reader who came and who went: the new first. */
export function peerAnnouncement(before: readonly Pick<NamedPeer, "id" | "name">[], after: readonly Pick<NamedPeer, "id" | "name">[]): string {
  const had = new Set(before.map((peer) => peer.id));
  const has = new Set(after.map((peer) => peer.id));
  const joined = after.filter((peer) => !had.has(peer.id)).map((peer) => `${peer.name} joined`);
  const left = before.filter((peer) => !has.has(peer.id)).map((peer) => `${peer.name} left`);
  return [...joined, ...left].join(". ");
}

export function editedBy(note: Pick<LocalNote, "role" | "ownerIsYou" | "ownerName" | "pending">): string {
  if (note.role === "owner" || note.ownerIsYou || unsent(note)) return "you";
  return note.ownerName;
}

export interface MentionMember {
  readonly id: string;
  readonly name: string;
  readonly isYou: boolean;
}

/**
 * The people a mention may name: the server's list once it has answered; until then the user,
 * then whom an owned note is shared with (viewers cannot be mentioned) or another's owner.
 */
export function mentionMembers(
  note: Pick<LocalNote, "role" | "ownerName">,
  user: { id: string; name: string } | null,
  loaded: readonly Mentionable[] | null,
  sharedWith: readonly { id: string; name: string; role: string }[],
): MentionMember[] {
  if (loaded) return loaded.map(({ id, name, isYou }) => ({ id, name, isYou }));
  const members: MentionMember[] = [];
  if (user) members.push({ id: user.id, name: user.name, isYou: true });
  if (note.role === "owner") {
    for (const person of sharedWith) if (person.role !== "viewer") members.push({ id: person.id, name: person.name, isYou: false });
  } else if (note.ownerName.trim() !== "") members.push({ id: "owner", name: note.ownerName, isYou: false });
  return members;
}

export function canMentionSomeone(members: readonly MentionMember[], userId: string | null): boolean {
  return members.some((member) => !member.isYou && member.id !== userId && member.name.trim() !== "");
}

/** The note-link picker's candidates: every note outside the Trash but the open one, newest first. */
export function noteSuggestions(
  notes: readonly Pick<LocalNote, "key" | "trashed" | "archived" | "updatedAt" | "body">[],
  openKey: string,
  titleOf: (note: Pick<LocalNote, "key" | "body">) => string,
): { title: string; archived: boolean }[] {
  return notes
    .filter((note) => !note.trashed && note.key !== openKey)
    .map((note) => ({ note, at: Date.parse(note.updatedAt) || 0 }))
    .sort((a, b) => b.at - a.at)
    .map(({ note }) => ({ title: titleOf(note), archived: note.archived }))
    .filter((candidate) => candidate.title !== "");
}

export interface SaveState {
  readonly icon: IconName;
  readonly text: string;
  /** Read out but not shown in the compact status bar. */
  readonly compact: { text: string; srOnly: string };
  readonly tooltip?: string;
  /** The note's changes cannot reach the server as they stand. */
  readonly warning?: boolean;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The status bar's last word on where the note's text is. */
export function saveState(
  note: Pick<LocalNote, "role" | "sharedWithMe" | "ownerName" | "pending">,
  live: { present: boolean; connected: boolean },
  shareCount: number,
  problem: string | null = null,
): SaveState {
  if (problem !== null && unsent(note) && !(live.present && !live.connected)) {
    return { icon: "info", text: ` ${problem}`, compact: { text: "Can’t sync", srOnly: `: ${problem}` }, tooltip: problem, warning: true };
  }
  if (live.present && !live.connected) {
    return {
      icon: "sync",
      text: " Reconnecting…",
      compact: { text: "Reconnecting…", srOnly: "" },
      tooltip: "Your edits are saved here and merge when the connection is back.",
    };
  }
  if (unsent(note)) {
    return { icon: "sync", text: " Saved here", compact: { text: "Saved here", srOnly: "" }, tooltip: "Saved on this device. It syncs when you’re online." };
  }
  if (note.role === "owner" && shareCount > 0) {
    const people = plural(shareCount, "person", "people");
    return { icon: "lock", text: ` Shared with ${people}`, compact: { text: "Shared", srOnly: ` with ${people}` } };
  }
  if (note.sharedWithMe) return { icon: "people", text: ` Shared by ${note.ownerName}`, compact: { text: "Shared", srOnly: ` by ${note.ownerName}` } };
  return { icon: "lock", text: " Only you", compact: { text: "Only you", srOnly: "" } };
}

/**
 * The people in the note now who are missing from its share list as last loaded, not asked about
 * before: a share made elsewhere since the list loaded. Agents are left out (an agent works for
 * someone who may be the owner).
 */
export function peersMissingFromShares(
  peers: readonly { readonly id: string; readonly name: string; readonly kind: string }[],
  people: readonly { readonly id: string; readonly name: string }[],
  asked: ReadonlySet<string>,
): string[] {
  const ids = new Set(people.map((person) => person.id));
  const names = new Set(people.map((person) => person.name));
  return peers.filter((peer) => peer.kind !== "agent" && !asked.has(peer.id) && !ids.has(peer.id) && !names.has(peer.name)).map((peer) => peer.id);
}

export const noticeMs = 6_000;
/** Five times the presence activity window. */
export const agentNoticeMs = 8_000;

export function noticeDelay(kind: string): number {
  return kind === "agentEdit" ? agentNoticeMs : noticeMs;
}

/** "12 words" and "1 word". */
export function wordCountText(words: number): string {
  return plural(words, "word", "words");
}

/** "Select a note, or press Ctrl+N to start a new one." */
export function emptyEditorText(keys: readonly string[] | null, mac: boolean, compact: boolean): string {
  if (compact || !keys || keys.length === 0) return "Select a note, or start a new one.";
  return `Select a note, or press ${keys.join(mac ? "" : "+")} to start a new one.`;
}

/** A tag path as the crumb writes it: "work / clients". */
export function crumbTag(tag: string): string {
  return tag.split("/").join(" / ");
}
