// The Settings panes in the real Settings window, signed in against the peer: the menu opens it
// at its section, preferences set there reach the main window's root without a reload, and a
// chord recorded there reaches the native menu and the main window's keys, the Sync pane reads
// the main window's sync, a refused server address shows the shell's text, and Sign out asks
// while a change is unsent. The tests run in order on
// one shell.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { execFile } from "node:child_process";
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
let pages;
let peer;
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
/** Real key presses (XTest) to the main window, as X key codes with modifiers ("ctrl+alt+44"). */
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

/** WebDriver key actions: hold the modifiers (their WebDriver key values), press `key`, release. */
async function chordAction(modifiers, key) {
  const down = modifiers.map((m) => ({ type: "keyDown", value: m }));
  const up = [...modifiers].reverse().map((m) => ({ type: "keyUp", value: m }));
  await shell.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [...down, { type: "keyDown", value: key }, { type: "keyUp", value: key }, ...up] }] });
  await shell.command("DELETE", "/actions").catch(() => {});
}
const CONTROL = "\uE009";
const ALT = "\uE00A";

const screens = path.join(process.env.ORVU_SOURCE_DIR, "web", "test", "output", "screens");
async function screenshot(name) {
  const png = await shell.command("GET", "/screenshot");
  mkdirSync(screens, { recursive: true });
  writeFileSync(path.join(screens, `${name}.png`), Buffer.from(png, "base64"));
}

const title = () => shell.execute(`return document.getElementById("settings-title")?.textContent ?? null`);
const noteCount = async () => {
  await inWindow(mainHandle);
  return shell.execute(`return document.querySelectorAll('#pane-list [role="option"]').length`);
};

// The development build on the app's own page from a dev server, so the page is this tree's.
before(async () => {
  pages = await startDevPages();
  peer = await startPeerProcess(["--allow-origin", pages.origin]);
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  const browser = installStandInBrowser({ binary: process.env.ORVU_DEV_BINARY });
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: `${pages.origin}/` } });
  mainHandle = await shell.command("GET", "/window");
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 90_000 });
  browser.choose({ account: "ada" });
  await click("button", "Continue in your browser");
  await browser.waitForVisits(1);
  await shell.waitFor(`return !!document.getElementById("pane-sidebar")`, { timeoutMs: 90_000 });
  mainWindowId = await waitFor("the main window", async () => viewableWindows("Orvu")[0]?.id);
  // Marks this document: a reload would lose it.
  await shell.execute("window.__sameDocument = true");
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
  await pages?.close();
});

test("Settings… opens the Settings window at General, and About Orvu switches it to About", async () => {
  assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  settingsHandle = await waitFor("the Settings window", async () => (await shell.command("GET", "/window/handles")).find((h) => h !== mainHandle));
  await inWindow(settingsHandle);
  assert.equal(await waitFor("General", title, 90_000), "General");
  assert.equal(await probe({ op: "activate", id: "app.about" }), true);
  await inWindow(settingsHandle);
  await waitFor("About", async () => (await title()) === "About");
  assert.match(await shell.execute("return document.body.innerText"), /Orvu \d+\.\d+\.\d+/);
});

test("the Settings window's layout: the name text is not squeezed, the section list stays, the shortcut actions keep one line", async () => {
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "General"), true);
  await waitFor("General", async () => (await title()) === "General");
  const general = await shell.execute(`
    const row = [...document.querySelectorAll(".pane .gr")].find((r) => r.textContent.startsWith("Name"));
    const label = row?.querySelector(".lbl")?.getBoundingClientRect();
    return { share: label ? label.width / row.getBoundingClientRect().width : 0, box: !!document.querySelector(".server-address .i") };
  `);
  assert.ok(general.share > 0.4, `the name text takes ${Math.round(general.share * 100)} % of its row`);
  assert.equal(general.box, true);
  await screenshot("webkitgtk-settings-general");
  assert.equal(await click("button.row", "Keyboard shortcuts"), true);
  await waitFor("Keyboard shortcuts", async () => (await title()) === "Keyboard shortcuts");
  const shortcuts = await shell.execute(`
    const list = () => document.querySelector(".swin > .sb nav").getBoundingClientRect().top;
    const before = list();
    const body = document.querySelector(".pane-body");
    body.scrollTop = body.scrollHeight;
    const rows = [...document.querySelectorAll(".sc-table tr")].filter((r) => r.querySelectorAll(".acts .btn").length > 1);
    const oneLine = rows.every((r) => new Set([...r.querySelectorAll(".acts .btn")].map((b) => Math.round(b.getBoundingClientRect().top))).size === 1);
    return { scrolled: body.scrollTop > 0, listStays: list() === before, rows: rows.length, oneLine };
  `);
  assert.deepEqual({ ...shortcuts, rows: shortcuts.rows > 0 }, { scrolled: true, listStays: true, rows: true, oneLine: true });
  await shell.execute(`document.querySelector(".pane-body").scrollTop = 0`);
  await screenshot("webkitgtk-settings-shortcuts");
});

test("appearance, theme and text size set in Settings reach the main window's root without a reload", async () => {
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "Appearance"), true);
  await waitFor("the Appearance pane", async () => (await title()) === "Appearance");
  assert.equal(await click('[role="radio"]', "Dark"), true);
  assert.equal(await click(".tcard", "Lapis"), true);
  // The slider by the keyboard, as a person would: End is the largest size.
  const slider = (await shell.findElement("#text-size"))[elementKey];
  await shell.command("POST", `/element/${slider}/click`, {});
  await chordAction([], "\uE010");
  await inWindow(mainHandle);
  const root = await waitFor("the main window to follow", () =>
    shell.execute(`const r = document.documentElement;
      return r.getAttribute("data-theme") === "dark" && r.getAttribute("data-editor-theme") === "lapis" && r.style.getPropertyValue("--size-editor-text") === "24px"
        && { appearance: r.getAttribute("data-appearance") };`),
  );
  assert.deepEqual(root, { appearance: "dark" });
  assert.equal(await shell.execute("return window.__sameDocument === true"), true);
});

test("a chord recorded in Settings for New note reaches the native menu and the main window's keys", async () => {
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "Keyboard shortcuts"), true);
  await waitFor("the Shortcuts pane", async () => (await title()) === "Keyboard shortcuts");
  assert.equal(await click('[data-change="newNote"]'), true);
  await shell.waitFor(`return document.querySelector('[data-change="newNote"]').getAttribute("aria-pressed") === "true"`);
  await chordAction([CONTROL, ALT], "j");
  await shell.waitFor(`return document.querySelector('[data-change="newNote"]').getAttribute("aria-label").includes("currently Alt Control J")`);

  const accelerator = await waitFor("the menu's new accelerator", async () => {
    const shown = await probe({ op: "accelerators", ids: ["app.new-note"] });
    return shown["app.new-note"] !== "Ctrl+N" && shown["app.new-note"];
  });
  assert.match(accelerator, /^(Ctrl\+Alt|Alt\+Ctrl)\+J$/);

  // The new chord makes exactly one note; the old one none (pressed in between, so the second
  // press of the new chord can only be counted after it).
  const before = await noteCount();
  await pressInMain("ctrl+alt+44"); // J
  await waitFor("one new note", async () => (await noteCount()) === before + 1);
  await pressInMain("ctrl+57"); // N
  await pressInMain("ctrl+alt+44");
  await waitFor("the second new note", async () => (await noteCount()) >= before + 2);
  assert.equal(await noteCount(), before + 2);

  await inWindow(settingsHandle);
  assert.equal(await click("button", "Reset all…"), true);
  await shell.waitFor(`return !!document.querySelector('[role="alertdialog"]')`);
  assert.equal(await click('[role="alertdialog"] button.primary', "Reset all"), true);
  await waitFor("the menu defaults", async () => (await probe({ op: "accelerators", ids: ["app.new-note"] }))["app.new-note"] === "Ctrl+N");
});

test("the Sync pane shows the main window's count, and Sync now makes it pull", async () => {
  const count = await noteCount();
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "Sync and devices"), true);
  const line = `${count} ${count === 1 ? "note" : "notes"} available offline`;
  await shell.waitFor(`return document.body.innerText.includes(${JSON.stringify(line)})`, { timeoutMs: 60_000 });
  const pulls = async () => (await peer.control("requests")).requests.filter((r) => r.method === "GET" && r.path.startsWith("/notes")).length;
  await shell.waitFor(`return [...document.querySelectorAll("button")].some((b) => b.textContent === "Sync now" && !b.disabled)`);
  const before = await pulls();
  assert.equal(await click("button", "Sync now"), true);
  await waitFor("a pull", async () => (await pulls()) > before);
});

test("a refused server address shows the shell's own text and changes nothing", async () => {
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "General"), true);
  await waitFor("General", async () => (await title()) === "General");
  assert.equal(await click("button", "Change server…"), true);
  const field = (await shell.findElement('input[aria-label="Server address"]'))[elementKey];
  await shell.command("POST", `/element/${field}/clear`, {});
  await shell.command("POST", `/element/${field}/value`, { text: "http://notes.example.org" });
  assert.equal(await click('button[type="submit"]', "Connect"), true);
  const alert = await shell.waitFor(`return document.querySelector('.server-form ~ [role="alert"], [role="alert"]')?.innerText`);
  assert.match(alert, /plain http is only allowed for localhost, use https/);
  const info = await shell.executeAsync(`window.__ORVU__.invoke("app_info").then(done, (e) => done({ err: e }))`);
  assert.equal(info.apiBaseUrl, `${peer.url}/`);
  assert.equal(await click("button", "Cancel"), true);
});

test("Sign out asks first while a change is held unsent", async () => {
  await peer.control("faultRules", { rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
  const before = await noteCount();
  await pressInMain("ctrl+57"); // N, the default again
  await waitFor("a note held back", async () => (await noteCount()) === before + 1);
  await inWindow(settingsHandle);
  assert.equal(await click("button.row", "General"), true);
  await waitFor("General", async () => (await title()) === "General");
  assert.equal(await click("button", "Sign out"), true);
  const asked = await shell.waitFor(`return document.querySelector('[role="alertdialog"]')?.innerText`);
  assert.match(asked, /Sign out with unsynced changes\?/);
  assert.equal(await shell.execute("return document.activeElement?.textContent"), "Cancel");
  assert.equal(await click('[role="alertdialog"] button', "Cancel"), true);
  await shell.waitFor(`return !document.querySelector('[role="alertdialog"]')`);
  await peer.control("faultRules", { rules: [] });
});
