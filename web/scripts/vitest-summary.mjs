// Runs Vitest once and prints one plain summary line CI can read, whatever Vitest's own
// reporter prints. Extra arguments are passed through (file filters, -t ...).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const dir = mkdtempSync(join(tmpdir(), "orvu-vitest-"));
const out = join(dir, "report.json");
const args = ["vitest", "run", "--reporter=default", "--reporter=json", `--outputFile.json=${out}`, ...process.argv.slice(2)];
const run = spawnSync("npx", args, { stdio: "inherit" });
let passed = 0;
let failed = 0;
try {
  const report = JSON.parse(readFileSync(out, "utf8"));
  passed = report.numPassedTests ?? 0;
  failed = report.numFailedTests ?? 0;
  // A file that fails to load counts as one failure, so a broken import never reads as green.
  for (const file of report.testResults ?? []) {
    if (file.status === "failed" && (file.assertionResults ?? []).length === 0) failed += 1;
  }
} catch {
  failed += 1;
}
rmSync(dir, { recursive: true, force: true });
// Vitest also fails a run whose tests all passed when an error escaped them (an unhandled
// rejection, a timer firing after its file's page went away): the line must not read as green.
const why = run.status !== 0 && failed === 0 ? ` (the run failed with exit code ${run.status}: see the errors above)` : "";
console.log(`vitest: ${passed} passed, ${failed} failed${why}`);
process.exit(run.status === 0 && failed === 0 ? 0 : 1);
