// Start-up of the real executable: the main window stays hidden until the page or its watchdog
// shows it, and a second launch hands over to the running instance and leaves at once.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { listeningPorts } from "./procfs.mjs";
import { freePort } from "./webdriver.mjs";
import { placedWindow, viewableWindows } from "./x11.mjs";

const binary = process.env.ORVU_BINARY;
const logDir = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs");
const started = [];

function launch(args = [], env = {}) {
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
  child.output = "";
  child.stdout.on("data", (d) => (child.output += d));
  child.stderr.on("data", (d) => (child.output += d));
  started.push(child);
  return child;
}

async function waitFor(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}

// The log folder as it stands: each file's size and modification time.
function logSnapshot() {
  if (!existsSync(logDir)) return {};
  return Object.fromEntries(
    readdirSync(logDir).map((f) => {
      const s = statSync(path.join(logDir, f));
      return [f, `${s.size}@${s.mtimeMs}`];
    }),
  );
}

after(() => {
  for (const child of started) if (child.exitCode === null) child.kill("SIGKILL");
});

test("the main window is hidden at first, then shown centred at its manifest size", async () => {
  // Without the automation opt-in the web engine must open neither of its remote debugging ports.
  const inspectorPort = await freePort();
  const httpInspectorPort = await freePort();
  const first = launch([], { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpInspectorPort}` });
  const startedAt = Date.now();
  // The page shows its window once it has booted; a page slower than three seconds is
  // overtaken by the watchdog, which says so in the log. Which comes first depends on the
  // machine, so the test takes either road and checks what that road must leave behind.
  await waitFor("the main window to be shown", () => viewableWindows("Orvu")[0], 60_000);
  const hiddenFor = Date.now() - startedAt;
  const shown = await placedWindow("Orvu", { width: 1200, height: 780, x: 200, y: 110 });
  assert.deepEqual([shown.width, shown.height], [1200, 780]);
  // Centred on the 1600 × 1000 screen of the test display.
  assert.deepEqual([shown.x, shown.y], [200, 110]);
  assert.equal(first.exitCode, null, "the first instance is still running: " + first.output);
  // Past the watchdog's moment, so its warning, if any, is in the log by now.
  await sleep(Math.max(0, 3500 - (Date.now() - startedAt)));
  const log = readFileSync(path.join(logDir, "Orvu.log"), "utf8");
  const warning = /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[WARN\]\[notes_desktop_lib::chrome\] webview did not show window `main` in time; showing it now$/m;
  const warnings = log.match(/did not show window/g)?.length ?? 0;
  if (warnings > 0) {
    // Shown by the watchdog: once, and never before its three seconds.
    assert.match(log, warning);
    assert.equal(warnings, 1);
    assert.ok(hiddenFor >= 2900, `the watchdog showed the window after ${hiddenFor} ms`);
  }
  // Asked of the shell's own sockets: another test may take the same free port meanwhile.
  assert.ok(!listeningPorts(first.pid).includes(inspectorPort), "the remote debugging port is open");
  assert.ok(!listeningPorts(first.pid).includes(httpInspectorPort), "the remote debugging web port is open");
});

test("a second launch exits with status 0 and leaves the log alone", async () => {
  const before = logSnapshot();
  const beforeText = readFileSync(path.join(logDir, "Orvu.log"), "utf8");
  const second = spawnSync(binary, ["orvu://note/abc"], { encoding: "utf8", timeout: 60_000 });
  assert.equal(second.status, 0, `status ${second.status}, signal ${second.signal}: ${second.stderr}`);
  assert.equal(second.stdout, "", "the second process printed log lines");
  // Only the running instance writes: the one line of the link it was handed.
  const routed = /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[INFO\]\[notes_desktop_lib\] deep link: OpenNote \{ note_id: "abc" \}\n$/;
  const deadline = Date.now() + 30_000;
  let after = readFileSync(path.join(logDir, "Orvu.log"), "utf8");
  while (!routed.test(after.slice(beforeText.length)) && Date.now() < deadline) {
    await sleep(50);
    after = readFileSync(path.join(logDir, "Orvu.log"), "utf8");
  }
  assert.ok(after.startsWith(beforeText), "the log was rewritten");
  assert.match(after.slice(beforeText.length), routed);
  assert.deepEqual(Object.keys(logSnapshot()), Object.keys(before), "a log file was added");
  assert.equal(started[0].exitCode, null, "the running instance survived the hand-over");
});
