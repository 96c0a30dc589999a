// Start-up with strange files at the names of the shell's own: settings.json a link to a FIFO
// (whose open used to wait forever: no window, SIGTERM ignored) and .window-state.json a link
// to /dev/zero (read without end). Each is a read problem with its warning; the window
// opens, the shell ends on SIGTERM, and neither link is written through.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { lstatSync, mkdirSync, readFileSync, readlinkSync, symlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { viewableWindows } from "./x11.mjs";

const configDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");

test("a FIFO as settings.json and /dev/zero as the window state are read problems, not hangs", async () => {
  mkdirSync(configDir, { recursive: true });
  const fifo = path.join(configDir, "a-fifo");
  execFileSync("mkfifo", [fifo]);
  const settings = path.join(configDir, "settings.json");
  const windowState = path.join(configDir, ".window-state.json");
  symlinkSync(fifo, settings);
  symlinkSync("/dev/zero", windowState);

  const child = spawn(process.env.ORVU_BINARY, [], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  try {
    const deadline = Date.now() + 60_000;
    while (!viewableWindows("Orvu")[0]) {
      assert.ok(Date.now() < deadline, "the main window was never shown: " + stderr);
      assert.ok(child.exitCode === null && child.signalCode === null, "the shell ended early: " + stderr);
      await sleep(50);
    }
    const log = readFileSync(logFile, "utf8");
    assert.match(log, new RegExp(`\\[WARN\\]\\[notes_desktop_lib::config\\] could not read settings file ${settings.replace(/[.]/g, "\\.")}: not a regular file$`, "m"));
    assert.match(log, /\[WARN\]\[notes_desktop_lib\] could not read the window state, starting without it: could not read .*\.window-state\.json: not a regular file$/m);
    child.kill("SIGTERM");
    const limit = sleep(60_000, { signal: "timeout" }, { ref: false });
    const ended = await Promise.race([exited, limit]);
    assert.notEqual(ended.signal, "timeout", "the shell did not end on SIGTERM");
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }
  // Start-up never writes settings; the window state written at exit replaced its link.
  assert.equal(readlinkSync(settings), fifo);
  assert.ok(lstatSync(windowState).isFile(), "the window state was written through its link");
  assert.ok(lstatSync(fifo).isFIFO());
});
