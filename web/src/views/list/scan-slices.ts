// Runs a long piece of work in separate tasks, one slice each, so input is handled between them.

/** The longest stretch of one slice. */
export const scanSliceMs = 4;

const hiddenPageWaitMs = 100;

/**
 * Calls `step` in a new task until it answers true or `cancel` is called; `stop` is asked before
 * each slice and ends the run without a step (the work was overtaken, e.g. by the next key).
 * A message port is used rather than timers, which browsers delay once they nest. With
 * `afterPaint` the first slice waits for the next frame to be painted: slices queued at once
 * run before it and hold back what was just rendered.
 */
export function runInSlices(step: () => boolean, stop: () => boolean = () => false, afterPaint = false): () => void {
  let cancelled = false;
  const channel = typeof MessageChannel === "function" ? new MessageChannel() : null;
  const next = () => {
    if (channel) channel.port2.postMessage(null);
    else setTimeout(slice, 0);
  };
  const slice = () => {
    if (cancelled || stop()) return close();
    if (step()) return close();
    next();
  };
  const close = () => {
    cancelled = true;
    channel?.port1.close();
  };
  if (channel) channel.port1.onmessage = slice;
  if (afterPaint && typeof requestAnimationFrame === "function") {
    // A task posted from a frame's callbacks runs once that frame is done; a hidden page has
    // no frames, and goes on after a while all the same.
    let started = false;
    const start = () => {
      if (started || cancelled) return;
      started = true;
      cancelAnimationFrame(frame);
      clearTimeout(fallback);
      next();
    };
    const frame = requestAnimationFrame(start);
    const fallback = setTimeout(start, hiddenPageWaitMs);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(fallback);
      close();
    };
  }
  next();
  return close;
}
