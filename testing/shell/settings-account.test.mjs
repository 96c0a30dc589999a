// The Settings window's account and server actions in the real shell (development build), signed
// in against the peer: Export there makes the main window open its save dialog; a 401 reaching
// the Settings window signs both windows out but keeps the main window's unsent notes; and
// deleting the account goes through the session's browser (the desktop's http handler) and the
// peer's page, then a focus of Settings signs both windows out and empties the note database.
// The tests run in order on one shell.
import assert from "node:assert/strict";
import { execFile, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startDevPages } from "./dev-pages.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { viewableWindows } from "./x11.mjs";
import { startShell } from "./webdriver.mjs";

const run = promisify(execFile);
const elementKey = "element-6066-11e4-a52e-4f735466cecf";
const saveDir = mkdtempSync(path.join(os.tmpdir(), "orvu-settings-saved-"));
let pages;
let peer;
let browser;
let shell;
let mainHandle;
let settingsHandle;
let mainWindowId;

const inWindow = (handle) => shell.command("POST", "/window", { handle });
const probe = async (message) => {
  await inWindow(mainHandle);
  return shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );
};
/** Real key presses (XTest) to the main window, as X key codes with modifiers ("ctrl+57"). */
const pressInMain = (...chords) => run(process.env.ORVU_XTEST, ["--focus", mainWindowId, ...chords]);

async function waitFor(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(100);
  }
}

/** Clicks, in the current window, the first element matching `selector` whose text has `text`. */
const click = (selector, text = "") =>
  shell.execute(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => (e.textContent || "").includes(arguments[1]) || (e.getAttribute("aria-label") || "").includes(arguments[1]));
     if (!el) return false; el.click(); return true;`,
    [selector, text],
  );
const bodyHas = (text) => shell.execute(`return document.body.innerText.includes(arguments[0])`, [text]);
const title = () => shell.execute(`return document.getElementById("settings-title")?.textContent ?? null`);
const noteCount = async () => {
  await inWindow(mainHandle);
  return shell.execute(`return document.querySelectorAll('#pane-list [role="option"]').length`);
};
const signedInMain = async () => {
  await inWindow(mainHandle);
  return shell.execute(`return !!document.getElementById("pane-sidebar")`);
};
const signInShown = async () => {
  await inWindow(mainHandle);
  return bodyHas("Continue in your browser");
};
/** The Settings window's web view, opened by the menu when there is none (a server change may close it). */
async function toSettings() {
  const open = async () => (await shell.command("GET", "/window/handles")).find((h) => h !== mainHandle);
  if (!(await open())) assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  settingsHandle = await waitFor("the Settings window", open, 90_000);
  await inWindow(settingsHandle);
}

/** Shows a section of the Settings window. */
async function section(name) {
  await toSettings();
  await waitFor(`the ${name} row`, () => click("button.row", name));
  await waitFor(name, async () => (await title()) === name);
}

// What the main page keeps of the peer's account: note records in its databases and the cached
// account (both are kept per server origin; an emptied record list is "{}").
const deviceState = async () => {
  await inWindow(mainHandle);
  return shell.executeAsync(
    `(async () => {
    const origin = arguments[0];
    let notes = 0;
    for (const { name } of await indexedDB.databases()) {
      if (!name.startsWith("orvu-cache-v1:" + origin + ":")) continue;
      const db = await new Promise((res, rej) => { const r = indexedDB.open(name); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
      if (db.objectStoreNames.contains("notes"))
        notes += await new Promise((res) => { const c = db.transaction("notes").objectStore("notes").count(); c.onsuccess = () => res(c.result); });
      db.close();
    }
    const accounts = JSON.parse(localStorage.getItem("orvu.account.v1") ?? "{}");
    return { notes, account: accounts[origin] ?? null };
  })().then(done, (e) => done({ error: String(e) }))`,
    [new URL(peer.url).origin],
  );
};

/** The session the shell keeps in the keyring for the peer (libsecret's own tool). */
function keyring() {
  const found = spawnSync("secret-tool", ["lookup", "service", "app.orvunotes.desktop", "username", `session@${peer.url}/`], { encoding: "utf8" });
  return found.status === 0 && found.stdout ? JSON.parse(found.stdout) : null;
}

async function signIn() {
  const visits = browser.visits().length;
  browser.choose({ account: "ada" });
  await waitFor("the sign-in screen", signInShown, 90_000);
  assert.equal(await click("button", "Continue in your browser"), true);
  await browser.waitForVisits(visits + 1);
  await waitFor("the signed-in main window", signedInMain, 90_000);
}

/** Holds the main window's note creations back at the peer, and makes one note by New note. */
async function holdNewNote() {
  await peer.control("faultRules", { rules: [{ method: "POST", path: "^/notes$", status: 503, count: 100000 }] });
  const before = await noteCount();
  await pressInMain("ctrl+57"); // N
  await waitFor("a note held back", async () => (await noteCount()) === before + 1);
  return before + 1;
}

const peerNotes = async () => (await peer.control("notes")).notes.length;

before(async () => {
  pages = await startDevPages();
  peer = await startPeerProcess(["--allow-origin", pages.origin]);
  await peer.control("act", { op: "create", as: "ada", body: "# Kept\nfrom before" });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary: process.env.ORVU_DEV_BINARY });
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: `${pages.origin}/`, ORVU_TEST_SAVE_DIALOG: saveDir } });
  mainHandle = await shell.command("GET", "/window");
  await signIn();
  mainWindowId = await waitFor("the main window", async () => viewableWindows("Orvu")[0]?.id);
  assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  settingsHandle = await waitFor("the Settings window", async () => (await shell.command("GET", "/window/handles")).find((h) => h !== mainHandle));
  await inWindow(settingsHandle);
  await waitFor("General", async () => (await title()) === "General", 90_000);
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
  await pages?.close();
  rmSync(saveDir, { recursive: true, force: true });
});

test("Export in Settings makes the main window open its save dialog and write the archive", async () => {
  await section("General");
  assert.equal(await click("button", "Export all notes…"), true);
  await shell.waitFor(`return document.body.innerText.includes("Exporting from the main Orvu window.")`);
  const saved = await waitFor("the archive", async () => readdirSync(saveDir).find((f) => f.endsWith(".zip")), 30_000).catch(async (e) => {
    throw new Error(`${e.message}; Settings shows: ${await shell.execute("return document.body.innerText")}`);
  });
  assert.match(saved, /^Orvu Export \d{4}-\d\d-\d\d\.zip$/);
});

test("a 401 reaching the Settings window signs both windows out and keeps the main window's unsent notes", async () => {
  await holdNewNote();
  const { accessToken, refreshToken } = keyring();
  await peer.control("revoke", { token: refreshToken });
  await peer.control("revoke", { token: accessToken });
  // A fresh Settings document asks the server for the account at once.
  await toSettings();
  await shell.execute("location.reload()");
  await waitFor("the main window signed out", signInShown, 90_000);
  const kept = await deviceState();
  assert.ok(kept.notes >= 1, `the unsent note is kept: ${JSON.stringify(kept)}`);
  await toSettings();
  await waitFor("the Settings window signed out", async () => !(await bodyHas("Delete account")), 60_000);

  // Signed in again, the note held back reaches the peer.
  const before = await peerNotes();
  await peer.control("faultRules", { rules: [] });
  await signIn();
  await waitFor("the held note at the peer", async () => (await peerNotes()) > before, 90_000);
});

test("deleting the account goes through the browser and the peer's page, then signs both out and empties the notes", async () => {
  await waitFor("notes on the device", async () => (await deviceState()).notes > 0);
  const visits = browser.visits().length;
  await section("General");
  await waitFor("the Delete account button", () => click("button", "Delete account…"));
  await shell.waitFor(`return !!document.querySelector(".dialog.delete-account")`);
  assert.equal(await click(".dialog.delete-account button", "Continue in your browser"), true);
  await shell.waitFor(`return document.body.innerText.includes("Finish in your browser")`);
  const deletion = `${peer.url}/account/delete`;
  const shown = await shell.execute(`return document.querySelector('input[aria-label="Deletion address"]')?.value`);
  assert.ok(shown.startsWith(deletion), shown);
  const visit = (await browser.waitForVisits(visits + 1)).at(-1);
  assert.equal(visit.url, shown);
  assert.equal(visit.status, 200);

  // The person confirms on the peer's page, with the account's email.
  const me = await (await fetch(`${peer.url}/api/v1/me`, { headers: { authorization: `Bearer ${keyring().accessToken}` } })).json();
  const page = await (await fetch(visit.url)).text();
  const action = new URL(/<form method="post" action="([^"]+)"/.exec(page)[1], visit.url);
  const confirmed = await fetch(action, { method: "POST", body: new URLSearchParams({ email: me.email }) });
  assert.equal(confirmed.status, 200);

  // Back in Settings, its focus finds the account gone: both windows sign out.
  await toSettings();
  await shell.execute(`window.dispatchEvent(new Event("focus"))`);
  await waitFor("the main window signed out", signInShown, 90_000);
  await waitFor("the Settings window closed", async () => (await shell.command("GET", "/window/handles")).length === 1);
  let last = null;
  await waitFor("the note database emptied", async () => {
    last = await deviceState();
    return last.notes === 0 && last.account === null;
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(last)}`));
  assert.equal(keyring(), null);
});
