// The release build's two windows as a user meets them: a note link given at launch before
// sign-in opens its note once signed in; Settings… from the menu shows the main window's sync
// summary; a change of server reloads both pages; "Sign out" in Settings closes it and brings the
// main window back to the sign-in screen with this device's notes gone. The tests run in order
// on one shell.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { installStandInBrowser } from "./default-browser.mjs";
import { notesOnDeviceScript } from "./device-notes.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { until } from "./until.mjs";

const binary = process.env.ORVU_BINARY;
let peer;
let browser;
let shell;
let apiBaseUrl;
let mainHandle;
let noteId;
let settingsWindow;

const probe = (message) =>
  shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );
const inWindow = (handle) => shell.switchToWindow(handle);
const clickButton = (name) =>
  shell.execute(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`,
    [name],
  );


// The menu probe answers in the main page only.
async function settingsHandle() {
  await inWindow(mainHandle);
  await until("the Settings window", async () => (await probe({ op: "windows" })).includes("settings"));
  return until("its web view", async () => (await shell.windowHandles()).find((h) => h !== mainHandle));
}

// What the main page keeps of the account: note records in its databases and the cached account.
const deviceState = () =>
  shell.executeAsync(`(async () => {
    const notes = await ${notesOnDeviceScript};
    return {
      notes,
      account: localStorage.getItem("orvu.account.v1"),
      lastUser: localStorage.getItem("orvu.last-user.v1"),
      alert: document.querySelector("[role=alert]")?.textContent ?? null,
    };
  })().then(done, (e) => done({ error: String(e) }))`);

before(async () => {
  peer = await startPeerProcess();
  ({ id: noteId } = await peer.control("act", { op: "create", as: "ada", body: "# Launch link\nopened after sign-in" }));
  apiBaseUrl = `${peer.url}/`;
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary, args: [`orvu://note/${noteId}`] });
  mainHandle = await shell.windowHandle();
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("a note link given at launch before sign-in opens its note after sign-in", async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  browser.choose({ account: "ada" });
  assert.equal(await clickButton("Continue in your browser"), true);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await shell.waitFor(`return document.querySelector("#pane-editor .cm-content")?.innerText.includes("opened after sign-in")`, { timeoutMs: 60_000 });
  assert.equal(await shell.execute(`return document.querySelector("#pane-list [aria-selected=true] .cell-title")?.textContent`), "Launch link");
});

test("Settings… from the menu opens the Settings window with the main window's sync summary", async () => {
  assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  settingsWindow = await settingsHandle();
  await inWindow(settingsWindow);
  await until("the Sync section", () => clickButton("Sync and devices"));
  await shell.waitFor(`return document.body.innerText.includes("1 note available offline.")`, { timeoutMs: 60_000 });
  assert.ok((await shell.execute("return document.body.innerText")).includes("Sync now"));
  await inWindow(mainHandle);
});

test("app-info-changed reloads both windows, which come back signed in", async () => {
  const handles = [mainHandle, settingsWindow];
  for (const handle of handles) {
    await inWindow(handle);
    await shell.execute("window.__beforeReload = true; return true");
  }
  await inWindow(mainHandle);
  const answer = await shell.executeAsync(
    `window.__ORVU__.invoke("set_api_base_url", { url: arguments[0] }).then((v) => done(["ok", v]), (e) => done(["err", e]))`,
    [apiBaseUrl],
  );
  assert.equal(answer[0], "ok", JSON.stringify(answer));
  for (const handle of handles) {
    await inWindow(handle);
    await shell.waitFor(`return !window.__beforeReload && document.readyState === "complete" && !!window.__ORVU__`, { timeoutMs: 60_000 });
  }
  await inWindow(mainHandle);
  await shell.waitFor(`return document.querySelector("#pane-list")?.innerText.includes("Launch link")`, { timeoutMs: 60_000 });
  await inWindow(handles[1]);
  await until("the Sign out button", () => shell.execute(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Sign out")`));
});

test("Sign out in Settings closes it and brings the main window to the sign-in screen", async () => {
  await inWindow(settingsWindow);
  assert.equal(await clickButton("Sign out"), true);
  // With changes not known to be synced it asks first (the window may be gone already).
  await clickButton("Sign out anyway").catch(() => false);
  await inWindow(mainHandle);
  await until("the Settings window to close", async () => !(await probe({ op: "windows" })).includes("settings"));
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
});

// The sign-out revoked the token at the peer, so the main window may meet it refused before it
// re-reads the session: the notes go all the same, and the sign-in screen does not say the
// session ended.
test("after a sign-out in Settings the main window's notes and cached account are gone, the last user still named", async () => {
  await inWindow(mainHandle);
  const origin = new URL(apiBaseUrl).origin;
  let last = null;
  const state = await until("the cache to be cleared", async () => {
    last = await deviceState();
    return last.notes === 0 && JSON.parse(last.account ?? "{}")[origin] === undefined && last.alert === null && last;
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(last)}`));
  assert.deepEqual(JSON.parse(state.account ?? "{}"), {}, JSON.stringify(state));
  // A later sign-in of another user still finds whose database this was.
  assert.equal(typeof JSON.parse(state.lastUser ?? "{}")[origin], "string", JSON.stringify(state));
});
