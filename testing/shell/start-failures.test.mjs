// The ways start-up fails, in the real executables: a context that cannot be built (a manifest
// whose version is not a semantic version) ends with status 101 and one line; an application
// that cannot be built (no display to open) with "failed to start: …" and status 1; a setup
// step that fails (a built-in API server on plain http) with "Failed to setup app: error
// encountered during setup hook: …" and status 1, without "failed to start".
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

function start(binary, env = {}) {
  const run = spawnSync(binary, [], { encoding: "utf8", timeout: 60_000, env: { ...process.env, ...env } });
  assert.equal(run.signal, null, `ended by ${run.signal}: ${run.stderr}`);
  return run;
}

test("each start-up failure ends the process with its status and message", () => {
  const cases = [
    {
      name: "the context cannot be built",
      binary: process.env.ORVU_BAD_VERSION_BINARY,
      status: 101,
      stderr: "the application context could not be created: the manifest version `2.0` is not a semantic version\n",
    },
    {
      name: "the application cannot be built",
      binary: process.env.ORVU_BINARY,
      env: { DISPLAY: "" },
      status: 1,
      stderr: 'failed to start: Gtk("could not open the display")\n',
    },
    {
      name: "the setup step fails",
      binary: process.env.ORVU_BAD_SERVER_BINARY,
      status: 1,
      stderr: "Failed to setup app: error encountered during setup hook: plain http is only allowed for localhost, use https\n",
    },
  ];
  for (const c of cases) {
    const run = start(c.binary, c.env);
    assert.equal(run.status, c.status, `${c.name}: ${run.stderr}`);
    // Only the line of the failure: other lines (the web engine's) may come before it.
    const lines = run.stderr.split("\n");
    assert.ok(run.stderr.endsWith(c.stderr), `${c.name}: ${run.stderr}`);
    assert.equal(lines.filter((l) => l.startsWith("failed to start")).length, c.stderr.startsWith("failed to start") ? 1 : 0, c.name);
  }
});
