// Bringing a window forward, with a minimal window manager on the display (testing/xtest/
// orvu_xwm) so that minimising is real: a second launch brings the minimised main window back,
// shown and focused; opening Settings again restores the minimised Settings window.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";
import { isViewable, listWindows } from "./x11.mjs";

const binary = process.env.ORVU_BINARY;
const xtest = (...args) => execFileSync(process.env.ORVU_XTEST, args, { encoding: "utf8" }).trim();
let wm;
let shell;

// The top-level X window titled `title` (the one GTK maps, not its client leader).
function topLevel(title) {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  const ids = new Set([...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]));
  const found = listWindows().filter((w) => w.title === title && ids.has(w.id) && w.width > 10);
  assert.ok(found.length > 0, `no top-level window titled ${title}`);
  return found[0].id;
}

async function until(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    assert.ok(Date.now() < deadline, `timed out: ${what}`);
    await sleep(50);
  }
}

const focused = (id) => Number(xtest("--print-focus")) === Number(id);
const invoke = (cmd) =>
  shell.executeAsync(`window.__ORVU__.invoke(${JSON.stringify(cmd)}).then((v) => done({ ok: v }), (e) => done({ err: e }))`);

before(async () => {
  wm = spawn(process.env.ORVU_XWM, [], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    wm.stdout.once("data", resolve);
    wm.once("exit", (code) => reject(new Error(`orvu_xwm ended with ${code}`)));
  });
  shell = await startShell({ binary });
});
after(async () => {
  await shell?.stop();
  wm?.kill();
});

test("a second launch brings the minimised main window back, shown and focused", async () => {
  let main;
  await until("the main window is shown", () => {
    try {
      main = topLevel("Orvu");
      return isViewable(main);
    } catch {
      return false;
    }
  }, 60_000);
  xtest("--iconify", main);
  await until("the main window is minimised", () => !isViewable(main));
  const second = spawnSync(binary, [], { encoding: "utf8", timeout: 60_000 });
  assert.equal(second.status, 0, second.stderr);
  await until("the main window is back", () => isViewable(main));
  await until("the main window has the focus", () => focused(main));
});

test("opening Settings again restores the minimised Settings window", async () => {
  assert.deepEqual(await invoke("open_settings"), { ok: "window" });
  let settings;
  await until("the Settings window is shown", () => {
    try {
      settings = topLevel("Settings");
      return isViewable(settings);
    } catch {
      return false;
    }
  }, 60_000);
  xtest("--iconify", settings);
  await until("the Settings window is minimised", () => !isViewable(settings));
  assert.deepEqual(await invoke("open_settings"), { ok: "window" });
  await until("the Settings window is back", () => isViewable(settings));
  await until("the Settings window has the focus", () => focused(settings));
  assert.equal(listWindows().filter((w) => w.title === "Settings" && isViewable(w.id)).length, 1, "one Settings window");
});
