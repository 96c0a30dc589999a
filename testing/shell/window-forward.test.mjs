// Bringing a window forward, with a minimal window manager on the display (testing/xtest/
// orvu_xwm) so that minimising is real: a second launch brings a hidden main window (a page that
// never shows it, before its watchdog would) and a minimised one back, shown and focused;
// opening Settings again restores the minimised Settings window.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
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
});
after(async () => {
  await shell?.stop();
  wm?.kill();
});

test("a second launch brings the minimised main window back, shown and focused", async () => {
  shell = await startShell({ binary });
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

// Last: the release shell is stopped first (one instance at a time).
test("a second launch brings the hidden main window forward before its watchdog would", async () => {
  await shell.stop();
  shell = null;
  await until("the single-instance name is free", () =>
    execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", "app.orvunotes.desktop.SingleInstance"], { encoding: "utf8" }).includes("false"));
  await until("the release shell's windows are gone", () => listWindows().every((w) => w.title !== "Orvu"));
  // The development build on a blank page, which never shows its window.
  const server = http.createServer((_req, res) => {
    res.writeHead(200, { "content-type": "text/html" }).end('<!doctype html><meta charset="utf-8"><title>Orvu</title>');
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const dev = process.env.ORVU_DEV_BINARY;
  const first = spawn(dev, [], {
    stdio: "ignore",
    env: { ...process.env, ORVU_DEV_URL: `http://127.0.0.1:${server.address().port}/` },
  });
  try {
    // A hidden GTK window may have no X window yet; the application's small leader window,
    // titled alike, comes first.
    const ours = () => listWindows().filter((w) => w.title === "Orvu");
    await until("the application runs", () => ours().length > 0, 60_000);
    const createdAt = Date.now();
    assert.deepEqual(ours().filter((w) => w.width > 10 && isViewable(w.id)), [], "the main window is on screen already");
    const second = spawnSync(dev, [], { encoding: "utf8", timeout: 60_000 });
    assert.equal(second.status, 0, second.stderr);
    let main;
    await until("the main window is shown", () => {
      main = ours().find((w) => w.width > 10 && isViewable(w.id))?.id;
      return !!main;
    });
    const shownAfter = Date.now() - createdAt;
    await until("the main window has the focus", () => focused(main));
    // Past the watchdog's moment: it found the window shown and said nothing.
    await sleep(Math.max(0, 3500 - (Date.now() - createdAt)));
    const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");
    const log = existsSync(logFile) ? readFileSync(logFile, "utf8") : "";
    assert.ok(shownAfter < 3000 && !log.includes("did not show window `main`"), `shown after ${shownAfter} ms:\n${log}`);
  } finally {
    first.kill("SIGKILL");
    server.close();
  }
});
