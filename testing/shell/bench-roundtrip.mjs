// Benchmark (not a test): the round trip of one command from the page through the bridge,
// the dispatcher and a task on the runtime, back to the page. Prints p50/p95.
//
//   testing/shell/session.sh node testing/shell/bench-roundtrip.mjs [command] [rounds]
//
// ORVU_BINARY names the shell (default build/src/orvu); the command defaults to app_info.
import { fileURLToPath } from "node:url";

import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_BINARY ?? fileURLToPath(new URL("../../build/src/orvu", import.meta.url));
const command = process.argv[2] ?? "app_info";
const rounds = Number(process.argv[3] ?? 1000);

const shell = await startShell({ binary });
try {
  await shell.waitFor("return document.readyState === 'complete' && !!window.__ORVU__");
  const result = await shell.executeAsync(
    `const [command, rounds] = arguments;
     (async () => {
       const once = async () => {
         try {
           await window.__ORVU__.invoke(command);
           return "resolved";
         } catch (e) {
           return typeof e === "string" ? "rejected: " + e : "rejected with " + JSON.stringify(e);
         }
       };
       for (let i = 0; i < 50; i++) await once();  // warm up
       const times = [];
       let outcome;
       const start = performance.now();
       for (let i = 0; i < rounds; i++) {
         const t0 = performance.now();
         outcome = await once();
         times.push(performance.now() - t0);
       }
       // The page's clock is coarse (about 1 ms): batches of ten give a finer per-call figure.
       const batches = [];
       for (let b = 0; b < rounds / 10; b++) {
         const t0 = performance.now();
         for (let i = 0; i < 10; i++) await once();
         batches.push((performance.now() - t0) / 10);
       }
       done({ times, batches, outcome, total: performance.now() - start });
     })();`,
    [command, rounds],
    120_000,
  );
  const sorted = [...result.times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`command ${command}: ${rounds} sequential round trips from the page (${result.outcome})`);
  console.log(`p50 ${at(0.5).toFixed(3)} ms  p95 ${at(0.95).toFixed(3)} ms  max ${sorted.at(-1).toFixed(3)} ms`);
  const batches = [...result.batches].sort((a, b) => a - b);
  const inBatches = (q) => batches[Math.min(batches.length - 1, Math.floor(q * batches.length))];
  console.log(`in batches of 10: p50 ${inBatches(0.5).toFixed(3)} ms  p95 ${inBatches(0.95).toFixed(3)} ms per call`);
} finally {
  await shell.stop();
}
