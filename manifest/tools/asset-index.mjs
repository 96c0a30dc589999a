// The asset table's minimal perfect hash ("hash and displace"): every path first picks a
// bucket with seed 0; each bucket then gets the first seed that sends all of its paths to
// free slots. A lookup is slot = hash(seeds[hash(0, path) % buckets], path) % paths, then one
// comparison of the path stored in that slot. Must match asset_path_hash in the runtime.

/** 32-bit FNV-1a over the UTF-8 bytes of `text`, started from `seed`, with a final mix. */
export function assetPathHash(seed, text) {
  let h = (0x811c9dc5 ^ Math.imul(seed >>> 0, 0x9e3779b1)) >>> 0;
  for (const byte of Buffer.from(text, "utf8")) {
    h ^= byte;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  h ^= h >>> 16;
  return h >>> 0;
}

/** {seeds, order}: the per-bucket seeds and, for each slot, the index of the path placed there. */
export function buildIndex(paths) {
  const n = paths.length;
  if (new Set(paths).size !== n) throw new Error("duplicate asset path");
  if (n === 0) return { seeds: [0], order: [] };
  const bucketCount = Math.max(1, Math.ceil(n / 4));
  const buckets = Array.from({ length: bucketCount }, () => []);
  paths.forEach((p, i) => buckets[assetPathHash(0, p) % bucketCount].push(i));
  const seeds = new Array(bucketCount).fill(0);
  const slots = new Array(n).fill(-1);
  const byLoad = [...buckets.keys()].sort((a, b) => buckets[b].length - buckets[a].length || a - b);
  for (const b of byLoad) {
    const members = buckets[b];
    if (members.length === 0) continue;
    for (let seed = 1; ; seed++) {
      if (seed > 10_000_000) throw new Error("no perfect hash found for the asset paths");
      const wanted = members.map((i) => assetPathHash(seed, paths[i]) % n);
      if (new Set(wanted).size !== wanted.length || wanted.some((s) => slots[s] !== -1)) continue;
      wanted.forEach((s, k) => (slots[s] = members[k]));
      seeds[b] = seed;
      break;
    }
  }
  return { seeds, order: slots };
}
