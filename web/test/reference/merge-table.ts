// alignLines as it was before it was bit-parallel: one 32-bit cell per pair of middle lines.
// Kept as the reference that the bit-parallel alignment must agree with, and as the benchmark's
// baseline.
import { mergeCellLimit } from "../../src/sync/merge";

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
export function tableAlignLines(a: readonly string[], b: readonly string[]): Int32Array | undefined {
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

