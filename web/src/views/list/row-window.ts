// Which rows of a long list are mounted: those in view and about a screen either side, placed
// by the heights measured so far (a first guess for rows never seen), and the selected row
// wherever it is, so the list's active descendant always names an element.

export interface RowWindowInput {
  readonly keys: readonly string[];
  readonly heights: ReadonlyMap<string, number>;
  /** The height assumed for a row not measured yet. */
  readonly guess: number;
  /** Scroll offset and height of the visible part of the rows. */
  readonly scrollTop: number;
  readonly viewport: number;
  /** The selected row's index, or -1. */
  readonly selected: number;
}

export interface RowWindow {
  /** Mounted rows in flow: indices `start` up to (not including) `end`. */
  readonly start: number;
  readonly end: number;
  /** The space the rows before and after the mounted ones take. */
  readonly before: number;
  readonly after: number;
  /** The selected row when it lies outside the mounted range, with its offset from the top. */
  readonly pinned: { readonly index: number; readonly top: number } | null;
}

/** Used until the list has been laid out once. */
export const assumedViewport = 900;

export function rowWindow({ keys, heights, guess, scrollTop, viewport, selected }: RowWindowInput): RowWindow {
  const screen = viewport > 0 ? viewport : assumedViewport;
  const from = Math.max(0, scrollTop - screen);
  const to = scrollTop + screen + screen;
  let offset = 0;
  let start = keys.length;
  let end = keys.length;
  let before = 0;
  let selectedTop = 0;
  for (let at = 0; at < keys.length; at++) {
    if (at === selected) selectedTop = offset;
    const height = heights.get(keys[at]) ?? guess;
    if (start === keys.length && offset + height > from) {
      start = at;
      before = offset;
    }
    if (start !== keys.length && end === keys.length && offset >= to) end = at;
    offset += height;
  }
  if (start === keys.length) {
    // Scrolled past the end (the list got shorter): the last screen's worth of rows.
    start = Math.max(0, keys.length - Math.ceil(screen / Math.max(1, guess)));
    before = 0;
    for (let at = 0; at < start; at++) before += heights.get(keys[at]) ?? guess;
  }
  let mountedHeight = 0;
  for (let at = start; at < end; at++) mountedHeight += heights.get(keys[at]) ?? guess;
  const after = offset - before - mountedHeight;
  const pinned = selected >= 0 && selected < keys.length && (selected < start || selected >= end) ? { index: selected, top: selectedTop } : null;
  return { start, end, before, after, pinned };
}
