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
 *
 * The middles are aligned by their longest common subsequence, walking from the top: equal
 * lines are matched; otherwise the walk moves on in `a` when that keeps the longest remaining
 * subsequence as long, else in `b`. The table of remaining lengths is kept one bit a cell, as
 * its differences down each column, built a word of cells at a time (bit-parallel columns, in
 * Hyyrö's form of the Allison-Dix recurrence): m·n/8 bytes and m·n/32 word steps where a table
 * of counts takes 4·m·n bytes and m·n cell steps.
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

  // L(i, j): the length of the longest common subsequence of a's middle from line i and b's
  // from line j. Column c (c = n − j) has bit k (k = m − 1 − i) clear where L(i, j) is one more
  // than L(i + 1, j). Columns are built from b's last line back and bits run from a's last line
  // up, so that the recurrence's additions carry towards the top of a.
  const words = (m + 31) >>> 5;
  const columns = new Int32Array((n + 1) * words).fill(-1);
  // a's middle lines by id, as linked lists of bit positions.
  let ids = 0;
  for (let k = p; k < ea; k++) ids = Math.max(ids, x[k] + 1);
  const firstAt = new Int32Array(ids).fill(-1);
  const nextAt = new Int32Array(m);
  for (let k = 0; k < m; k++) {
    const id = x[ea - 1 - k];
    nextAt[k] = firstAt[id];
    firstAt[id] = k;
  }
  const match = new Int32Array(words);
  for (let c = 1; c <= n; c++) {
    const column = c * words;
    const previous = column - words;
    const id = y[eb - c];
    const first = id < ids ? firstAt[id] : -1;
    if (first < 0) {
      columns.copyWithin(column, previous, column);
      continue;
    }
    for (let k = first; k >= 0; k = nextAt[k]) match[k >>> 5] |= 1 << (k & 31);
    // V' = (V + U) | (V − U) with U = V & match; U is a subset of V's bits, so V − U borrows
    // nothing and is V with U's bits cleared. The sum's carry out of a word is read from its
    // top bit, so that every value stays a 32-bit integer.
    let carry = 0;
    for (let w = 0; w < words; w++) {
      const v = columns[previous + w];
      const u = v & match[w];
      const sum = (v + u + carry) | 0;
      carry = ((v & u) | ((v | u) & ~sum)) >>> 31;
      columns[column + w] = sum | (v ^ u);
    }
    for (let k = first; k >= 0; k = nextAt[k]) match[k >>> 5] = 0;
  }

  // Unequal lines: L(i, j) is the larger of L(i + 1, j) and L(i, j + 1), so the walk moves on in
  // a (ties too) exactly when L(i + 1, j) equals L(i, j): when the column's bit is set.
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (x[p + i] === y[p + j]) {
      map[p + i] = p + j;
      i++;
      j++;
      continue;
    }
    const k = m - 1 - i;
    if ((columns[(n - j) * words + (k >>> 5)] >>> (k & 31)) & 1) i++;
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

/** Merges `ours` and `theirs`, both edited from `base`; `align` is for tests that compare
 *  alignments. */
export function threeWayMerge(base: string, ours: string, theirs: string, align = alignLines): MergeResult {
  if (ours === theirs) return { clean: true, text: ours };
  if (ours === base) return { clean: true, text: theirs };
  if (theirs === base) return { clean: true, text: ours };
  // Split at line feeds only: a carriage return stays part of its line.
  const b = base.split("\n");
  const o = ours.split("\n");
  const t = theirs.split("\n");
  const mo = align(b, o);
  const mt = align(b, t);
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
