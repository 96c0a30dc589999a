// A close request lets the page save what it holds: the development build on a Vite test page
// (web/test/pages/page-exit.html) whose text field is saved only on the page-exit road. The
// window goes once the page's close handlers have settled, so a save that ends after the
// request is there after a restart; a page whose handlers never settle still closes, also when
// a signal ends the shell. Each start uses the same Vite server and session folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startDevPages } from "./dev-pages.mjs";
import { shellProcess, zombieOrGone } from "./procfs.mjs";
import { startShell } from "./webdriver.mjs";

const web = path.join(process.env.ORVU_SOURCE_DIR, "web");
process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = "true";

let pages;
let pageUrl;
let shell;

before(async () => {
  pages = await startDevPages();
  pageUrl = `${pages.origin}/test/pages/page-exit.html`;
});

after(async () => {
  await shell?.stop();
  await pages?.close();
});

// The bus may take a moment to drop the name of a shell that has just ended; a start before
// that would be handed over to the ended instance as a second launch.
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

async function start() {
  await shell?.stop();
  await singleInstanceNameReleased();
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: pageUrl } });
  // The dev server compiles the page's modules on first request.
  await shell.waitFor("return window.pageExitReady === true", { timeoutMs: 60_000 });
  return shell;
}

async function waitForEnd([pid, since], what) {
  const deadline = Date.now() + 30_000;
  while (!zombieOrGone([pid, since])) {
    assert.ok(Date.now() < deadline, `the shell did not end after ${what}`);
    await sleep(50);
  }
}

const stored = (key) => shell.execute(`return localStorage.getItem(${JSON.stringify(key)})`);

test("a page whose close handlers never settle still closes when a signal ends the shell", async () => {
  await start();
  await shell.execute(`localStorage.setItem("page-exit.mode", "hang"); localStorage.removeItem("page-exit.asked"); return null`);
  const running = shellProcess(shell, process.env.ORVU_DEV_BINARY);
  process.kill(running[0], "SIGTERM");
  await waitForEnd(running, "SIGTERM");
  await start();
  // The shell asked the page before the window went.
  assert.ok(Number(await stored("page-exit.asked")) >= 1);
});

// The page closing itself, and the automation session closing the window.
const closes = [
  ["window.close()", () => shell.execute("window.close(); return null")],
  ["the session's close", () => shell.command("DELETE", "/window")],
];

for (const [name, close] of closes) {
  test(`typing saved by a close handler that settles after ${name} is there after a restart`, async () => {
    await start();
    await shell.execute(`localStorage.setItem("page-exit.mode", "later"); return null`);
    const text = `typed right before ${name} ${Date.now()}`;
    const field = Object.values(await shell.findElement("#draft"))[0];
    await shell.command("POST", `/element/${field}/clear`, {});
    await shell.command("POST", `/element/${field}/value`, { text });
    assert.equal(await shell.execute(`return document.getElementById("draft").value`), text);
    assert.notEqual(await stored("page-exit.saved"), text, "nothing is saved before the exit");
    const running = shellProcess(shell, process.env.ORVU_DEV_BINARY);
    // The window may be gone before the answer is read.
    await close().catch(() => {});
    await waitForEnd(running, name);
    await start();
    assert.equal(await stored("page-exit.saved"), text);
    assert.equal(await shell.execute(`return document.getElementById("draft").value`), text);
    await shell.execute(`localStorage.removeItem("page-exit.mode"); return null`);
  });
}
