// A screen that replaces another under the user's hands (a session that ends while they type in
// a note) waits for the keys to stop before it takes the focus: the keys still coming were meant
// for what was there, and a space or Enter among them would press its button.

/** How long the keyboard must rest before keys count as meant for what is on screen now. */
export const keysQuietMs = 1_000;

/**
 * Runs `run` once no key has gone down in `target` for `quietMs` since `lastKeyAt` (at once when
 * that is past already); `run` learns whether it waited. Answers a canceller.
 */
export function whenKeysQuiet(target: EventTarget, lastKeyAt: number, run: (waited: boolean) => void, quietMs = keysQuietMs, now = () => performance.now()): () => void {
  const wait = lastKeyAt + quietMs - now();
  if (!(wait > 0)) {
    run(false);
    return () => {};
  }
  let timer = setTimeout(done, wait);
  function onKey() {
    clearTimeout(timer);
    timer = setTimeout(done, quietMs);
  }
  function done() {
    target.removeEventListener("keydown", onKey, true);
    run(true);
  }
  target.addEventListener("keydown", onKey, true);
  return () => {
    clearTimeout(timer);
    target.removeEventListener("keydown", onKey, true);
  };
}
