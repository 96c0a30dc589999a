// Changing the server from the Settings window of the release build, signed in against the peer:
// a second server reloads both windows to its own sign-in without ending the first one's, and
// coming back finds the first server still signed in, with a note that was held unsent at the
// switch still on the device and sent after it. Nothing of one server reaches the other.
import assert from "node:assert/strict";
import { execFile, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { viewableWindows } from "./x11.mjs";
import { startShell } from "./webdriver.mjs";

const run = promisify(execFile);
const elementKey = "element-6066-11e4-a52e-4f735466cecf";
const settingsSignedOutText = "Sign in from the main Orvu window, then open Settings again.";
let peer;
let otherPeer;
let browser;
let shell;
let mainHandle;
let settingsHandle;
let mainWindowId;
let settingsFile;

const inWindow = (handle) => shell.command("POST", "/window", { handle });
const handles = () => shell.command("GET", "/window/handles");
const probe = async (message) => {
  await inWindow(mainHandle);
  return shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );
};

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
const apiBaseUrl = async (handle) => {
  await inWindow(handle);
  return (await shell.executeAsync(`window.__ORVU__.invoke("app_info").then(done, (e) => done({ err: e }))`)).apiBaseUrl;
};
/** Marks the current documents of both windows, so a reload shows. */
async function markDocuments() {
  for (const handle of [mainHandle, settingsHandle]) {
    await inWindow(handle);
    await shell.execute("window.__sameDocument = true");
  }
}
const reloaded = () => shell.execute("return window.__sameDocument !== true && document.readyState === 'complete'");

/** The Settings window's web view, opened by the menu when there is none. */
async function toSettings() {
  const open = async () => (await handles()).find((h) => h !== mainHandle);
  if (!(await open())) assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  settingsHandle = await waitFor("the Settings window", open, 90_000);
  await inWindow(settingsHandle);
}

async function general() {
  await toSettings();
  await waitFor("the General row", () => click("button.row", "General"), 90_000);
  await waitFor("General", async () => (await title()) === "General");
}

/** The session the shell keeps in the keyring for a server (libsecret's own tool). */
function keyring(server) {
  const found = spawnSync("secret-tool", ["lookup", "service", "app.orvunotes.desktop", "username", `session@${server.url}/`], { encoding: "utf8" });
  return found.status === 0 && found.stdout ? JSON.parse(found.stdout) : null;
}
/** Whether a server still takes the session kept for it. */
const sessionWorks = async (server) =>
  (await fetch(`${server.url}/api/v1/me`, { headers: { authorization: `Bearer ${keyring(server)?.accessToken}` } })).status === 200;

async function signIn() {
  const visits = browser.visits().length;
  browser.choose({ account: "ada" });
  await waitFor("the sign-in screen", signInShown, 90_000);
  assert.equal(await click("button", "Continue in your browser"), true);
  await browser.waitForVisits(visits + 1);
  await waitFor("the signed-in main window", signedInMain, 90_000);
}

/** Changes the server in Settings' General section; the windows reload after it. */
async function changeServer(url) {
  await general();
  assert.equal(await click("button", "Change server…"), true);
  const field = (await shell.findElement('input[aria-label="Server address"]'))[elementKey];
  await shell.command("POST", `/element/${field}/clear`, {});
  await shell.command("POST", `/element/${field}/value`, { text: url });
  assert.equal(await click('button[type="submit"]', "Connect"), true);
}

const serverNotes = async (server) => (await server.control("notes")).notes.length;

before(async () => {
  peer = await startPeerProcess();
  otherPeer = await startPeerProcess();
  await peer.control("act", { op: "create", as: "ada", body: "# Kept\nfrom before" });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  settingsFile = path.join(settingsDir, "settings.json");
  writeFileSync(settingsFile, JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary: process.env.ORVU_BINARY });
  shell = await startShell({ binary: process.env.ORVU_BINARY });
  mainHandle = await shell.command("GET", "/window");
  await signIn();
  mainWindowId = await waitFor("the main window", async () => viewableWindows("Orvu")[0]?.id);
  await waitFor("the first server's note", async () => (await noteCount()) === 1);
});
after(async () => {
  await shell?.stop();
  await otherPeer?.stop();
  await peer?.stop();
});

test("a second server reloads both windows to its sign-in; back finds the first one's sign-in and its unsent note", async () => {
  // A note made just before the switch, held unsent by the first server.
  await peer.control("faultRules", { rules: [{ method: "POST", path: "^/notes$", status: 503, count: 100000 }] });
  await run(process.env.ORVU_XTEST, ["--focus", mainWindowId, "ctrl+57"]); // N
  await waitFor("a note held back", async () => (await noteCount()) === 2);
  await toSettings();
  await markDocuments();

  await changeServer(`${otherPeer.url}/`);
  await waitFor("the second server's sign-in", async () => (await signInShown()) && (await reloaded()), 90_000);
  assert.equal(await apiBaseUrl(mainHandle), `${otherPeer.url}/`);
  assert.equal(readFileSync(settingsFile, "utf8"), `{\n  "apiBaseUrl": "${otherPeer.url}/"\n}`);
  // The Settings window reloaded too; with no sign-in on this server it only points back.
  await inWindow(settingsHandle);
  await waitFor("the Settings window reloaded, signed out", async () => (await reloaded()) && (await bodyHas(settingsSignedOutText)), 90_000);
  assert.equal(await apiBaseUrl(settingsHandle), `${otherPeer.url}/`);
  // Signed out, it still offers the server, and the shell judges a bare host name itself.
  assert.equal(await click("button", "Change server…"), true);
  const field = (await waitFor("the address field", async () => (await shell.findElement('input[aria-label="Server address"]'))[elementKey]));
  await shell.command("POST", `/element/${field}/clear`, {});
  await shell.command("POST", `/element/${field}/value`, { text: "notes.example.org" });
  assert.equal(await click('button[type="submit"]', "Connect"), true);
  await waitFor("the shell's refusal", () => shell.execute(`return [...document.querySelectorAll('[role="alert"]')].some((a) => a.textContent.includes(arguments[0]))`, ["not a valid url: relative URL without a base"]));
  assert.equal(await apiBaseUrl(settingsHandle), `${otherPeer.url}/`);
  assert.equal(await click("button", "Cancel"), true);
  // Nothing of the first server's session was ended or taken along.
  assert.ok(await sessionWorks(peer), "the first server's sign-in is still kept and valid");
  const { requests } = await otherPeer.control("requests");
  assert.deepEqual(
    requests.filter((r) => !r.path.startsWith("/api/auth")),
    [],
  );

  // Signed in there, the second server shows none of the first one's notes and gets none of them.
  await inWindow(settingsHandle);
  assert.equal(await click("button", "Close"), true);
  await waitFor("the Settings window closed", async () => (await handles()).length === 1);
  await signIn();
  await general();
  await waitFor("the second server's address in Settings", () => bodyHas(`${otherPeer.url}/`));
  assert.ok(await sessionWorks(otherPeer), "the second server's sign-in is kept under its own address");
  assert.equal(await noteCount(), 0);
  assert.equal(await serverNotes(otherPeer), 0);

  await markDocuments();
  await changeServer(`${peer.url}/`);
  await waitFor("the first server, still signed in", async () => (await signedInMain()) && (await reloaded()), 90_000);
  assert.equal(await apiBaseUrl(mainHandle), `${peer.url}/`);
  assert.equal(readFileSync(settingsFile, "utf8"), `{\n  "apiBaseUrl": "${peer.url}/"\n}`);
  await waitFor("the unsent note back in the list", async () => (await noteCount()) === 2);
  await toSettings();
  await waitFor("the Settings window signed in on the first server", async () => (await reloaded()) && (await bodyHas(`${peer.url}/`)), 90_000);
  assert.ok(await sessionWorks(otherPeer), "the second server's sign-in is still kept");
  await peer.control("faultRules", { rules: [] });
  await waitFor("the unsent note at the first server", async () => (await serverNotes(peer)) === 2, 90_000);
  assert.equal(await serverNotes(otherPeer), 0);
});
