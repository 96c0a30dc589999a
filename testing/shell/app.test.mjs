// The release build as a new user meets it: the sign-in screen names the peer, the sign-in page
// opens in the session's browser, the answer brings the app back signed in, a note typed in the
// editor reaches the peer, the window closed by the window manager right after the last key
// keeps that key, and after a restart it is all there again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { descendants, shellProcess, zombieOrGone } from "./procfs.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_BINARY;
let peer;
let browser;
let shell;

async function singleInstanceNameReleased() {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const out = execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", "app.orvunotes.desktop.SingleInstance"], { encoding: "utf8" });
    if (out.includes("false")) return;
    if (Date.now() > deadline) throw new Error("the single-instance name stayed taken");
    await sleep(50);
  }
}

const bodyText = () => shell.execute("return document.body.innerText");

before(async () => {
  peer = await startPeerProcess();
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary });
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("signs in from the sign-in screen through the system browser", async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  const shown = await bodyText();
  assert.ok(shown.includes(`Server: ${new URL(peer.url).host}`), shown);
  assert.ok(!shown.includes("Development build"), shown);
  assert.equal(await shell.execute("return document.title"), "Orvu");
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  // The shell's web processes run with its engine settings; the browser it opens does not.
  const [webProcess] = descendants(shellProcess(shell, binary)[0]).filter((pid) => /WebKitWebProces/.test(readFileSync(`/proc/${pid}/comm`, "utf8")));
  assert.ok(readFileSync(`/proc/${webProcess}/environ`, "utf8").split("\0").includes("JSC_percentCPUPerMBForFullTimer=0.003125"));
  assert.deepEqual(visit.engineSettings, []);
  await shell.waitFor(`return !!document.getElementById("pane-sidebar")`, { timeoutMs: 60_000 });
});

test("a new note typed in the editor reaches the peer", async () => {
  // The note list toolbar's button (an empty list offers one too).
  await shell.execute(`document.querySelector('#pane-list .tb button[aria-label="New note"]').click()`);
  await shell.waitFor(`return !!document.querySelector("#pane-editor .cm-content")`);
  // The new note may go live (and its editor be built anew) once its create has reached the peer.
  await shell.typeInto("#pane-editor .cm-content", "Seed list for spring");
  const deadline = Date.now() + 60_000;
  for (;;) {
    const { notes } = await peer.control("notes");
    if (notes.some((n) => n.body === "Seed list for spring")) break;
    if (Date.now() > deadline) throw new Error(`the note did not reach the peer: ${JSON.stringify(notes)}`);
    await sleep(200);
  }
});

const fullText = "Seed list for spring, then beans";


test("closing the main window as a window manager does right after the last key keeps the text", async (t) => {
  const running = shellProcess(shell, binary);
  // End, then the rest of the line: the editor hands text on after a pause and the store writes
  // later still, so the window goes while both are waiting.
  await shell.typeInto("#pane-editor .cm-content", "\uE010, then beans");
  const lastKey = Date.now();
  const closed = await shell
    .executeAsync(`window.webkit.messageHandlers.orvuMenuProbe.postMessage({ op: "close", label: "main" }).then(done, (e) => done(String(e)))`)
    .catch(() => "gone before answering");
  t.diagnostic(`close asked ${Date.now() - lastKey} ms after the last key (${closed})`);
  const deadline = Date.now() + 30_000;
  while (!zombieOrGone(running)) {
    assert.ok(Date.now() < deadline, "the shell did not end after its last window closed");
    await sleep(50);
  }
});

test("after a restart the app is signed in and the note is there, and on the peer", async () => {
  await shell.stop();
  await singleInstanceNameReleased();
  shell = await startShell({ binary });
  await shell.waitFor(`return document.getElementById("pane-list")?.innerText.includes(${JSON.stringify(fullText)})`, { timeoutMs: 60_000 });
  const deadline = Date.now() + 60_000;
  for (;;) {
    const { notes } = await peer.control("notes");
    if (notes.some((n) => n.body === fullText)) break;
    if (Date.now() > deadline) throw new Error(`the whole text did not reach the peer: ${JSON.stringify(notes)}`);
    await sleep(200);
  }
});
