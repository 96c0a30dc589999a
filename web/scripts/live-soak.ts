// Runs the live-editing soak over many seeds and prints how many lost, doubled or diverged
// (goal: 0 of each), and how many words and deletions a clash kept only in a conflicted copy.
//   npm run soak:live -- [seeds=20] [first=1]
import { startPeer } from "../../testing/peer/server.ts";
import { runLiveSoak } from "../test/soak/live-soak.ts";

const count = Number(process.argv[2] ?? 20);
const first = Number(process.argv[3] ?? 1);
const peer = await startPeer({ testMode: true, collabStoreDebounceMs: 100 });
const quiet = { error: console.error, warn: console.warn };
console.error = () => {};
console.warn = () => {};
let lost = 0;
let doubled = 0;
let diverged = 0;
let words = 0;
let copied = 0;
let deletionsInCopy = 0;
for (let seed = first; seed < first + count; seed++) {
  const result = await runLiveSoak(peer, seed);
  words += result.words;
  copied += result.copied.length;
  deletionsInCopy += result.deletionsInCopy.length;
  if (result.lost.length) (lost++, console.log(`seed ${seed} lost ${result.lost.join(", ")}`));
  if (result.doubled.length) (doubled++, console.log(`seed ${seed} doubled ${result.doubled.join(", ")}`));
  if (result.diverged) (diverged++, console.log(`seed ${seed} diverged`));
}
console.error = quiet.error;
console.warn = quiet.warn;
await peer.close();
console.log(`live soak: ${count} seeds, ${words} words; kept only in a conflicted copy: ${copied} words, ${deletionsInCopy} deletions`);
console.log(`live soak: ${lost} seeds lost words, ${doubled} seeds doubled words, ${diverged} seeds diverged`);
process.exit(lost + doubled + diverged === 0 ? 0 : 1);
