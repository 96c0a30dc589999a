// Runs the two-device fault soak over many seeds and prints how many lost an edit or left a
// note on the server twice (goal: 0 of each).
//   npm run soak -- [seeds=1000] [first=1]
import { startPeer } from "../../testing/peer/server.ts";
import { runSoak } from "../test/soak/sync-soak.ts";

const count = Number(process.argv[2] ?? 1000);
const first = Number(process.argv[3] ?? 1);
const peer = await startPeer({ testMode: true, faultSeed: 11 });
const originalWarn = console.warn;
console.warn = () => {};
const originalError = console.error;
// Failed database writes are logged as they happen; the counts say how many.
console.error = () => {};
let lostSeeds = 0;
let divergentSeeds = 0;
let words = 0;
let deleted = 0;
let conflicts = 0;
let faults = 0;
let refusals = 0;
let duplicated = 0;
let duplicatedSeeds = 0;
let quotaErrors = 0;
let reloads = 0;
let lostEdits = 0;
for (let seed = first; seed < first + count; seed++) {
  const result = await runSoak(peer, seed);
  const log = peer.control.requests().requests;
  conflicts += log.filter((r) => r.status === 409).length;
  faults += log.filter((r) => r.status >= 500 || r.status === -1).length;
  refusals += log.filter((r) => r.status === 400 || r.status === 403 || r.status === 413 || r.status === 422).length;
  words += result.words;
  deleted += result.deleted;
  quotaErrors += result.quotaErrors;
  reloads += result.reloads;
  lostEdits += result.lost.length;
  if (result.lost.length > 0) {
    lostSeeds++;
    console.log(`seed ${seed} lost ${result.lost.join(", ")}`);
  }
  if (result.duplicated > 0) {
    duplicated += result.duplicated;
    duplicatedSeeds++;
    console.log(`seed ${seed} left ${result.duplicated} note(s) on the server twice`);
  }
  if (result.divergent > 0) divergentSeeds++;
}
console.warn = originalWarn;
console.error = originalError;
await peer.close();
console.log(
  `soak: ${count} seeds, ${words} edits (${deleted} in notes deleted forever), ${conflicts} conflicts (409), ${refusals} refusals of one note, ${faults} failed or lost requests, ${quotaErrors} database writes over the quota, ${reloads} reloads`,
);
console.log(`soak: ${lostEdits} lost edits (${lostSeeds} seeds), ${duplicated} duplicated notes (${duplicatedSeeds} seeds), ${divergentSeeds} seeds left a device out of step`);
process.exit(lostSeeds === 0 && duplicatedSeeds === 0 ? 0 : 1);
