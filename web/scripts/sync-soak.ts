// Runs the two-device fault soak over many seeds and prints how many lost an edit (goal: 0).
//   npm run soak -- [seeds=1000] [first=1]
import { startPeer } from "../../testing/peer/server.ts";
import { runSoak } from "../test/soak/sync-soak.ts";

const count = Number(process.argv[2] ?? 1000);
const first = Number(process.argv[3] ?? 1);
const peer = await startPeer({ testMode: true, faultSeed: 11 });
const originalWarn = console.warn;
console.warn = () => {};
let lostSeeds = 0;
let divergentSeeds = 0;
let words = 0;
let deleted = 0;
let conflicts = 0;
let faults = 0;
for (let seed = first; seed < first + count; seed++) {
  const result = await runSoak(peer, seed);
  const log = peer.control.requests().requests;
  conflicts += log.filter((r) => r.status === 409).length;
  faults += log.filter((r) => r.status >= 500 || r.status === -1).length;
  words += result.words;
  deleted += result.deleted;
  if (result.lost.length > 0) {
    lostSeeds++;
    console.log(`seed ${seed} lost ${result.lost.join(", ")}`);
  }
  if (result.divergent > 0) divergentSeeds++;
}
console.warn = originalWarn;
await peer.close();
console.log(`soak: ${count} seeds, ${words} edits (${deleted} in notes deleted forever), ${conflicts} conflicts (409), ${faults} failed requests`);
console.log(`soak: ${lostSeeds} seeds lost an edit, ${divergentSeeds} seeds left a device out of step`);
process.exit(lostSeeds === 0 ? 0 : 1);
