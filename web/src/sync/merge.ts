// Three-way line merge: a conflict between this device's text and the server's is merged when
// the two sides changed different regions separated by at least one unchanged line.

/** Above this many table cells the texts are too far apart to align (about 64 MB of table). */
export const mergeCellLimit = 16_000_000;

function intern(a: readonly string[], b: readonly string[]): [Int32Array, Int32Array] {
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  return [Int32Array.from(a, idOf), Int32Array.from(b, idOf)];
}

/**
 * For each line of `a`, the index of the line of `b` it is matched with, or -1; undefined when
 * the differing middles are too large to align.
 */
export function alignLines(a: readonly string[], b: readonly string[]): Int32Array | undefined {
  const [x, y] = intern(a, b);
  const map = new Int32Array(x.length).fill(-1);
  let p = 0;
  while (p < x.length && p < y.length && x[p] === y[p]) {
    map[p] = p;
    p++;
  }
  let ea = x.length;
  let eb = y.length;
  while (ea > p && eb > p && x[ea - 1] === y[eb - 1]) {
    ea--;
    eb--;
  }
  for (let i = ea; i < x.length; i++) map[i] = i - ea + eb;
  const m = ea - p;
  const n = eb - p;
  if (m === 0 || n === 0) return map;
  if (m * n > mergeCellLimit) return undefined;

  // Longest common subsequence of the middles, filled from the bottom-right.
  const w = n + 1;
  const table = new Uint32Array((m + 1) * w);
  const ym = y.subarray(p, eb);
  for (let i = m - 1; i >= 0; i--) {
    const xi = x[p + i];
    const row = i * w;
    const below = row + w;
    let right = 0; // cell (i, n) is past the end
    for (let j = n - 1; j >= 0; j--) {
      const down = table[below + j];
      right = xi === ym[j] ? table[below + j + 1] + 1 : down >= right ? down : right;
      table[row + j] = right;
    }
  }
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (x[p + i] === y[p + j]) {
      map[p + i] = p + j;
      i++;
      j++;
    } else if (table[(i + 1) * w + j] >= table[i * w + j + 1]) i++;
    else j++;
  }
  return map;
}

export type MergeResult = { clean: true; text: string } | { clean: false };

function sameLines(a: readonly string[], from: number, to: number, b: readonly string[], bFrom: number, bTo: number): boolean {
  if (to - from !== bTo - bFrom) return false;
  for (let k = 0; k < to - from; k++) if (a[from + k] !== b[bFrom + k]) return false;
  return true;
}

/** Merges `ours` and `theirs`, both edited from `base`. */
export function threeWayMerge(base: string, ours: string, theirs: string): MergeResult {
  if (ours === theirs) return { clean: true, text: ours };
  if (ours === base) return { clean: true, text: theirs };
  if (theirs === base) return { clean: true, text: ours };
  // Split at line feeds only: a carriage return stays part of its line.
  const b = base.split("\n");
  const o = ours.split("\n");
  const t = theirs.split("\n");
  const mo = alignLines(b, o);
  const mt = alignLines(b, t);
  if (!mo || !mt) return { clean: false };

  const out: string[] = [];
  let bp = 0;
  let op = 0;
  let tp = 0;
  for (;;) {
    // The next base line kept by both sides after where they stand.
    let s = bp;
    while (s < b.length && !(mo[s] >= op && mt[s] >= tp)) s++;
    const end = s >= b.length;
    const be = end ? b.length : s;
    const oe = end ? o.length : mo[s];
    const te = end ? t.length : mt[s];
    if (sameLines(o, op, oe, b, bp, be)) out.push(...t.slice(tp, te));
    else if (sameLines(t, tp, te, b, bp, be)) out.push(...o.slice(op, oe));
    else if (sameLines(o, op, oe, t, tp, te)) out.push(...o.slice(op, oe));
    else return { clean: false };
    if (end) break;
    out.push(b[s]);
    bp = s + 1;
    op = mo[s] + 1;
    tp = mt[s] + 1;
  }
  return { clean: true, text: out.join("\n") };
}

/** The text of the note that keeps this device's side of an unmergeable conflict. */
export function conflictedCopyText(text: string): string {
  const cut = text.indexOf("\n");
  const first = cut < 0 ? text : text.slice(0, cut);
  const rest = cut < 0 ? "" : text.slice(cut);
  if (first.trim() === "") return `Conflicted copy\n${text}`;
  return `${first} (conflicted copy)${rest}`;
}
