// The editor surface in the real web view: the development build on a Vite test page with a
// surface over the note store on IndexedDB. Typed text lands in order with the caret after it,
// a reload right after typing keeps it, closing the window right after typing and starting
// again on the same server and session keeps it, a page whose close handler never settles
// still closes, and Ctrl-click on a link reaches the system browser (a stand-in that records).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startDevPages } from "./dev-pages.mjs";
import { startShell } from "./webdriver.mjs";
import { probeWriteWorker } from "./write-worker-probe.mjs";

const binary = process.env.ORVU_DEV_BINARY;
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

let pages;
let shell;
let browser;

// The bus may take a moment to drop the name of a shell that has just ended.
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
  shell = await startShell({ binary, env: { ORVU_DEV_URL: `${pages.origin}/test/pages/editor-surface.html` } });
  // The dev server compiles the page's modules on first request.
  await shell.waitFor("return window.surface?.ready === true", { timeoutMs: 90_000 });
  // The test page never asks for its window: the shell shows it after a while of its own, and a
  // page that loaded sooner (the dev server's modules already compiled) is not yet clickable.
  await shell.waitFor("return document.visibilityState === 'visible'", { timeoutMs: 90_000 });
}

before(async () => {
  // Installed before the shell starts: the desktop reads its applications when first asked.
  browser = installStandInBrowser({ binary });
  pages = await startDevPages();
  await start();
});

after(async () => {
  await shell?.stop();
  await pages?.close();
});

const openNote = async (body) => {
  const key = await shell.executeAsync(`window.surface.create(${JSON.stringify(body)}).then(done)`);
  await shell.execute(`window.surface.open(${JSON.stringify(key)}); return null`);
  await shell.waitFor("return !!document.querySelector('.editor-surface .cm-content')");
  return key;
};
const editor = async () => (await shell.findElement(".editor-surface .cm-content"))[elementKey];
const typeInto = async (text) => shell.command("POST", `/element/${await editor()}/value`, { text });
const caret = () => shell.execute("return window.surface.caret()");
const reopen = async (key) => {
  await shell.execute(`window.surface.open(${JSON.stringify(key)}); return null`);
  // Opening a note builds its editor: slow on a busy machine right after a reload or a start.
  return shell.waitFor("return window.surface.caret()?.text", { timeoutMs: 90_000 });
};

// The shell process among those the driver started: [pid, start time].
function shellProcess() {
  for (const [pid, since] of shell.pids) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary) return [pid, since];
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the shell process was not found");
}

function ended(pid, since) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return fields[0] === "Z" || fields[19] !== since;
  } catch {
    return true;
  }
}

async function waitForEnd([pid, since], what) {
  const deadline = Date.now() + 30_000;
  while (!ended(pid, since)) {
    assert.ok(Date.now() < deadline, `the shell did not end after ${what}`);
    await sleep(50);
  }
}

const canHandShake = () => shell.execute("return typeof window.__ORVU__?.onCloseRequested === 'function'");

test("typed text lands in order with the caret after it", async () => {
  await openNote("Start");
  await shell.command("POST", `/element/${await editor()}/click`, {});
  await typeInto(" typed in the real view, in order: 1234567890");
  const seen = await caret();
  assert.equal(seen.text, "Start typed in the real view, in order: 1234567890");
  assert.equal(seen.head, seen.length);
});

// The store writes through a worker of its own; the web view must load it and let it write, or
// every write falls back to the page's thread.
test("the note cache's write worker loads and writes in the web view", async () => {
  const answer = await probeWriteWorker(shell, "/src/store/note-write-worker.ts");
  assert.deepEqual(answer, [{ kind: "ready" }, { kind: "written", id: 1 }]);
});

test("a reload right after typing keeps every character", async () => {
  const key = await openNote("Before reload");
  await shell.command("POST", `/element/${await editor()}/click`, {});
  await typeInto(" and after");
  // The marker tells the old document from the reloaded one.
  await shell.execute("window.beforeReload = true; location.reload(); return null").catch(() => {});
  await shell.waitFor("return !window.beforeReload && window.surface?.ready === true", { timeoutMs: 60_000 });
  assert.equal(await reopen(key), "Before reload and after");
});

test("closing the window right after typing and starting again keeps the text", async () => {
  assert.ok(await canHandShake(), "the shell asks the page before it closes a window");
  const key = await openNote("Before close");
  await shell.command("POST", `/element/${await editor()}/click`, {});
  await typeInto(" and typed right before it");
  const running = shellProcess();
  await shell.command("DELETE", "/window").catch(() => {});
  await waitForEnd(running, "the window's close");
  await start();
  assert.equal(await reopen(key), "Before close and typed right before it");
});

test("a page whose close handler never settles still closes", async () => {
  assert.ok(await canHandShake(), "the shell asks the page before it closes a window");
  await shell.execute("window.surface.hangOnExit(); return null");
  const running = shellProcess();
  await shell.execute("window.close(); return null").catch(() => {});
  await waitForEnd(running, "window.close()");
  await start();
});

test("Ctrl-click on a link reaches the system browser", async () => {
  await openNote("Read [the guide](https://example.com/guide) first");
  const link = (await shell.findElement(".editor-surface .cm-md-link"))[elementKey];
  await shell.command("POST", "/actions", {
    actions: [
      { type: "key", id: "keys", actions: [{ type: "keyDown", value: "\uE009" }, { type: "pause", duration: 0 }, { type: "pause", duration: 0 }, { type: "keyUp", value: "\uE009" }] },
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: { [elementKey]: link }, x: 0, y: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
          { type: "pause", duration: 0 },
        ],
      },
    ],
  });
  await shell.command("DELETE", "/actions").catch(() => {});
  assert.deepEqual(await shell.execute("return window.surface.opened"), [{ kind: "link", value: "https://example.com/guide" }]);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.url, "https://example.com/guide");
});
