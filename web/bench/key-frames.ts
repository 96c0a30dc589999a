// Keydown to the frame that shows the key, measured fairly for bench pages. A typist's keys
// land anywhere within a frame interval, so the runner sends each key at a seeded random
// point of the frame (`atFramePhase` before the press) and the page measures from the key
// event's own time stamp (queueing behind a long task counts) to the painting of the first
// frame whose callbacks see the key's effect.

let lastFrameStart = 0;
let interval = 1000 / 60;

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** The page's frame interval: the median of a few frame-to-frame gaps (ms). */
export async function measureFrameInterval(): Promise<number> {
  const gaps: number[] = [];
  let last = await nextFrame();
  for (let i = 0; i < 24; i++) {
    const now = await nextFrame();
    gaps.push(now - last);
    last = now;
  }
  gaps.sort((a, b) => a - b);
  interval = gaps[gaps.length >> 1];
  return interval;
}

/** Resolves `fraction` (0 to 1) of a frame interval after the start of the next frame. */
export async function atFramePhase(fraction: number): Promise<void> {
  const start = await nextFrame();
  lastFrameStart = start;
  const wait = start + fraction * interval - performance.now();
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
}

/** Where in its frame interval an event with this time stamp arrived (0 to 1). */
export function framePhase(timeStamp: number): number {
  if (!lastFrameStart) return 0;
  const phase = ((timeStamp - lastFrameStart) / interval) % 1;
  return phase < 0 ? phase + 1 : phase;
}

const channel = new MessageChannel();
const painted: (() => void)[] = [];
channel.port1.onmessage = () => painted.shift()?.();

/** The frame that showed a key: when it started (its animation callbacks' time) and when it was painted. */
export interface ShownFrame {
  start: number;
  end: number;
  /** How many frames ran after the call, the showing one included. */
  frames: number;
}

/**
 * The first frame whose animation callbacks find `shows()` true: its start and the time at
 * which it has been painted (a message posted from the frame's callback runs after its
 * rendering). Gives up after `limit` frames (a key that changes nothing) and takes the frame then.
 */
export async function frameOnceShown(shows: () => boolean, limit = 30): Promise<ShownFrame> {
  let start = 0;
  let frames = 1;
  for (; ; frames++) {
    start = await nextFrame();
    if (shows() || frames >= limit) break;
  }
  await new Promise<void>((resolve) => {
    painted.push(resolve);
    channel.port2.postMessage(null);
  });
  return { start, end: performance.now(), frames };
}

/** The time at which the first frame that shows `shows()` true has been painted. */
export async function paintedOnceShown(shows: () => boolean, limit = 30): Promise<number> {
  return (await frameOnceShown(shows, limit)).end;
}

/**
 * How many frames ran after a key was handled before the one that showed it: 0 when the very
 * next frame did. (The animation timeline cannot tell whether a frame ran while the key
 * waited: outside a frame it moves on by whole frame intervals of its own. A key waits that
 * long only behind a long task, which holds frames back as well.)
 */
export function framesLate(shown: ShownFrame): number {
  return shown.frames - 1;
}

/** Puts a text area's caret at the end of the line a fraction into its text, focused. */
export function placeInTextarea(textarea: HTMLTextAreaElement, fraction: number): void {
  const end = textarea.value.indexOf("\n", Math.floor(textarea.value.length * fraction));
  const pos = end < 0 ? textarea.value.length : end;
  textarea.blur();
  textarea.setSelectionRange(pos, pos);
  textarea.focus();
}
