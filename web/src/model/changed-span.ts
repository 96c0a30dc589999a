// The one changed stretch between two versions of a text, found fast enough to run on every
// commit of a long note.

/** What changed between two texts: [from, oldEnd) of the old one became [from, newEnd) of the new one. */
export interface ChangedSpan {
  from: number;
  oldEnd: number;
  newEnd: number;
}

/**
 * The changed span between two texts, or null when they are equal. The common ends are found by
 * halving and comparing whole slices (the engine compares strings far faster than a loop over
 * their characters, and a long note is compared on every commit), then character by character.
 */
export function changedSpan(old: string, next: string): ChangedSpan | null {
  if (old === next) return null;
  const shorter = Math.min(old.length, next.length);
  let from = 0;
  for (let to = shorter; to - from > 32; ) {
    const mid = (from + to) >> 1;
    if (old.slice(from, mid) === next.slice(from, mid)) from = mid;
    else to = mid;
  }
  while (from < shorter && old.charCodeAt(from) === next.charCodeAt(from)) from++;
  // The common end, as a count of characters, never reaching into the common start.
  let same = 0;
  const most = shorter - from;
  for (let to = most; to - same > 32; ) {
    const mid = (same + to) >> 1;
    if (old.slice(old.length - mid, old.length - same) === next.slice(next.length - mid, next.length - same)) same = mid;
    else to = mid;
  }
  while (same < most && old.charCodeAt(old.length - same - 1) === next.charCodeAt(next.length - same - 1)) same++;
  return { from, oldEnd: old.length - same, newEnd: next.length - same };
}
