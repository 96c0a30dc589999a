// Opening the note named by the page address (a shared link opened in a browser).
import type { NoteStore } from "../store/note-store.ts";
import type { SyncEngine } from "../sync/sync-engine.ts";

export const notInYourNotesText = "That note isn’t in your notes. Ask the person who shared it for a new link.";

const validId = /^[A-Za-z0-9_-]{1,64}$/;

/** The note id of an address: /n/<id> (percent-decoded), else ?note=; null when none is valid. */
export function noteIdOfAddress(url: URL): string | null {
  const match = /^\/n\/([^/]+)\/?$/.exec(url.pathname);
  let id: string | null;
  if (match) {
    try {
      id = decodeURIComponent(match[1]!);
    } catch {
      return null;
    }
  } else id = url.searchParams.get("note");
  return id !== null && validId.test(id) ? id : null;
}

/** The address with the note id taken out; the fragment stays. */
export function addressWithoutNote(url: URL): string {
  const next = new URL(url.href);
  if (/^\/n\/[^/]+\/?$/.test(next.pathname)) {
    next.pathname = "/";
    next.searchParams.delete("comment");
    next.searchParams.delete("thread");
  }
  next.searchParams.delete("note");
  return next.pathname + next.search + next.hash;
}

/**
 * Waits until the store holds the note or a pull has finished, then calls `done` with the note
 * key (or null). With `settleUnreachable`, a server that cannot be reached (offline, or a run that
 * failed) settles the wait too, so nothing waits on a pull that is not coming. Answers the
 * function that stops waiting.
 */
export function whenNoteKnown(
  serverId: string,
  repo: Pick<NoteStore, "subscribe" | "byServerId">,
  sync: Pick<SyncEngine, "subscribe" | "getStatus">,
  done: (key: string | null) => void,
  options: { readonly settleUnreachable?: boolean } = {},
): () => void {
  let stopped = false;
  const stops: (() => void)[] = [];
  const stop = () => {
    stopped = true;
    for (const s of stops.splice(0)) s();
  };
  const check = () => {
    if (stopped) return;
    const note = repo.byServerId(serverId);
    const status = sync.getStatus();
    const unreachable = options.settleUnreachable === true && (status.phase === "offline" || status.phase === "error" || status.phase === "signedOut");
    if (!note && !unreachable && (status.phase === "syncing" || status.lastSyncedAt === null)) return;
    stop();
    done(note?.key ?? null);
  };
  stops.push(repo.subscribe(check), sync.subscribe(check));
  check();
  return stop;
}
