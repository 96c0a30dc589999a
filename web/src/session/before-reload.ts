// Work that must finish before this page reloads onto another server: the main window's session
// flushes its notes and closes the database, keeping them on this device.
import { commitViews } from "../shell/page-exit.ts";

type Flush = () => Promise<void>;

const flushes = new Set<Flush>();

export function registerBeforeReload(flush: Flush): () => void {
  flushes.add(flush);
  return () => void flushes.delete(flush);
}

let running: Promise<void> | null = null;

/** Hands the views' uncommitted typing to the stores, runs every registered flush (failures are
 *  logged, never block the reload), then reloads; a second call (the shell's event and the pane
 *  that asked) waits for the same flush. */
export function reloadAfterFlush(reload: () => void = () => location.reload()): Promise<void> {
  running ??= (async () => {
    // The session's flush saves only what the store holds: an editor's last keys reach it here.
    commitViews();
    const pending = [...flushes];
    flushes.clear();
    await Promise.all(pending.map((flush) => flush().catch((e: unknown) => console.error("could not flush before reload", e))));
    reload();
  })();
  return running;
}
