// Window geometry kept in ".window-state.json" beside settings.json: applied when the window
// is created (never its visibility), written again when the application ends.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { placedWindow, viewableWindows } from "./x11.mjs";

const configDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
const stateFile = path.join(configDir, ".window-state.json");

const record = (fields) => ({
  width: 900, height: 600, x: 40, y: 50, prev_x: 40, prev_y: 50,
  maximized: false, visible: true, decorated: true, fullscreen: false, ...fields,
});

// Starts the shell, waits until its main window is shown where `expected` says, ends it as a
// session logout would and answers the window as it was shown and the exit status.
async function runOnce(expected) {
  await singleInstanceNameReleased();
  const child = spawn(process.env.ORVU_BINARY, [], { stdio: ["ignore", "ignore", "pipe"] });
  // What the shell printed tells why it ended early.
  let stderr = "";
  child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  try {
    const deadline = Date.now() + 60_000;
    while (!viewableWindows("Orvu")[0]) {
      if (Date.now() > deadline) throw new Error("the main window was never shown");
      if (child.exitCode !== null || child.signalCode !== null) {
        throw new Error(`the shell ended before showing its window (${child.exitCode ?? child.signalCode}): ${stderr}`);
      }
      await sleep(50);
    }
    const shown = await placedWindow("Orvu", expected);
    child.kill("SIGTERM");
    // Unreferenced: a pending limit must not hold the test process open once the shell ended.
    const limit = sleep(60_000, { signal: "timeout" }, { ref: false });
    const { code, signal } = await Promise.race([exited, limit]);
    return { shown, code, signal };
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }
}

// The bus may take a moment to drop the name of a shell that has just ended; a start before that
// would be handed over to the ended instance as a second launch.
async function singleInstanceNameReleased() {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const out = execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus",
      "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
      "app.orvunotes.desktop.SingleInstance"], { encoding: "utf8" });
    if (out.includes("false")) return;
    if (Date.now() > deadline) throw new Error("the single-instance name stayed taken");
    await sleep(50);
  }
}

test("a saved geometry is applied, its visibility is not, and the file is written at exit", async () => {
  mkdirSync(configDir, { recursive: true });
  writeFileSync(stateFile, JSON.stringify({ main: record({}), other: record({ width: 10 }) }));
  const { shown, code, signal } = await runOnce({ width: 900, height: 600, x: 40, y: 50 });
  assert.deepEqual([shown.width, shown.height, shown.x, shown.y], [900, 600, 40, 50]);
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  const saved = JSON.parse(readFileSync(stateFile, "utf8"));
  assert.deepEqual(saved.main, record({}));
  assert.deepEqual(saved.other, record({ width: 10 }), "a window that did not open keeps its record");
  assert.match(readFileSync(stateFile, "utf8"), /^\{\n  "main": \{\n    "width": 900,/);
});

test("an unreadable file is ignored: the window starts centred and a valid file replaces it", async () => {
  const broken = record({});
  delete broken.fullscreen;
  writeFileSync(stateFile, JSON.stringify({ main: broken }));
  const { shown, code } = await runOnce({ width: 1200, height: 780, x: 200, y: 110 });
  assert.deepEqual([shown.width, shown.height, shown.x, shown.y], [1200, 780, 200, 110]);
  assert.equal(code, 0);
  const saved = JSON.parse(readFileSync(stateFile, "utf8"));
  assert.deepEqual(saved.main, record({ width: 1200, height: 780, x: 200, y: 110, prev_x: 200, prev_y: 110 }));
});
