// The list of other people and agents in a shared document, read from its presence states.
import type { Appearance } from "../theme/editor-themes.ts";
import { checkedPresenceUser, type PresenceKind } from "./presence-user.ts";

export interface Peer {
  clientId: number;
  id: string;
  name: string;
  kind: PresenceKind;
  color: string;
}

/**
 * The peers in presence order: not this window, not the signed-in user elsewhere, one per id
 * (the first wins), only states whose `user` has a name.
 */
export function peersOf(
  states: ReadonlyMap<number, Record<string, unknown>>,
  selfClientId: number,
  myId: string | null,
  appearance: Appearance,
): Peer[] {
  const peers: Peer[] = [];
  const taken = new Set<string>();
  for (const [clientId, state] of states) {
    if (clientId === selfClientId) continue;
    const user = checkedPresenceUser(state.user, appearance, `client-${clientId}`);
    if (!user || !user.name) continue;
    const id = user.id ?? `client-${clientId}`;
    if (id === myId || taken.has(id)) continue;
    taken.add(id);
    peers.push({ clientId, id, name: user.name, kind: user.kind, color: user.color });
  }
  return peers;
}

/** Whether a new peer list must replace the old one: its length, or an id or colour differs. */
export function peersChanged(old: readonly Peer[], next: readonly Peer[]): boolean {
  if (old.length !== next.length) return true;
  return next.some((peer, i) => peer.id !== old[i].id || peer.color !== old[i].color);
}
