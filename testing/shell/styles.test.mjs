// The stylesheet in WebKitGTK, where engines differ: the release build signed in against the peer,
// small fixtures with the stylesheet's classes put into the running app, their computed styles
// read back, no policy violation from the sign-in screen to the note list's open sort menu and a
// note row's context menu opened by a right click, and two screenshots of the app (theme chrome off, on) for the screenshot walk.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";

const elementKey = "element-6066-11e4-a52e-4f735466cecf";

const binary = process.env.ORVU_BINARY;
const screens = path.join(process.env.ORVU_SOURCE_DIR, "web", "test", "output", "screens");
let peer;
let browser;
let shell;

const violations = () => shell.execute("return window.__ORVU_POLICY_VIOLATIONS__ ?? 'no record'");

async function screenshot(name) {
  const png = await shell.command("GET", "/screenshot");
  mkdirSync(screens, { recursive: true });
  writeFileSync(path.join(screens, `${name}.png`), Buffer.from(png, "base64"));
}

// Fixtures as the gallery shows them: a floating pill, an editor surface, a comment anchor that
// wraps onto a second line, and the theme-chrome sidebar with a status probe.
const FIXTURES = `
  const host = document.createElement("div");
  host.id = "style-fixtures";
  host.style.cssText = "position:fixed;left:0;top:0;width:320px;z-index:1";
  host.innerHTML =
    '<div class="pill"><button class="icon-btn" type="button">B</button></div>' +
    '<div class="editor-surface" style="height:80px"></div>' +
    '<div style="width:120px;font-size:14px"><span class="cm-comment-anchor">a comment anchor that wraps over lines</span></div>' +
    '<div class="app"><nav class="sb"><span class="success-probe" style="color:var(--status-success)">ok</span>' +
    '<span class="text-probe" style="color:var(--color-base-sidebar-text)">t</span>' +
    '<span class="page-probe" style="color:var(--page-status-success)">p</span></nav></div>';
  document.body.append(host);
`;

before(async () => {
  peer = await startPeerProcess();
  // A row for the context menu: an owned note, so its menu holds the danger entry too.
  await peer.control("act", { op: "create", as: "ada", body: "# Menu probe\nright-clicked in the list" });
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

test("the sign-in screen and the signed-in app break no policy rule", async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  assert.deepEqual(await violations(), []);
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await shell.waitFor(`return !!document.getElementById("pane-sidebar")`, { timeoutMs: 60_000 });
  assert.deepEqual(await violations(), []);
});

test("WebKitGTK applies the styles engines differ on", async () => {
  await shell.execute(FIXTURES);
  const seen = await shell.execute(`
    const css = (sel) => getComputedStyle(document.querySelector(sel));
    const anchor = document.querySelector("#style-fixtures .cm-comment-anchor");
    const pill = css("#style-fixtures .pill");
    const mask = css("#style-fixtures .editor-surface");
    const deco = getComputedStyle(anchor);
    const body = getComputedStyle(document.body);
    return {
      bodySelect: body.webkitUserSelect || body.userSelect,
      pillBlur: pill.webkitBackdropFilter || pill.backdropFilter,
      mask: mask.webkitMaskImage || mask.maskImage,
      decoration: deco.webkitBoxDecorationBreak || deco.boxDecorationBreak,
      anchorLines: anchor.getClientRects().length,
    };
  `);
  assert.equal(seen.bodySelect, "none", JSON.stringify(seen));
  assert.match(seen.pillBlur, /blur\(20px\)/, JSON.stringify(seen));
  assert.match(seen.mask, /linear-gradient/, JSON.stringify(seen));
  assert.equal(seen.decoration, "clone", JSON.stringify(seen));
  assert.ok(seen.anchorLines >= 2, JSON.stringify(seen));
});

// The expected colour is mixed here from the two colours the probe reads back, 55 % of the page's
// success colour with the sidebar text, so an unsupported or self-referring mix fails.
test("theme chrome's color-mix() resolves in the sidebar", async () => {
  const seen = await shell.execute(`
    document.documentElement.setAttribute("data-theme-chrome", "true");
    const rgb = (sel) => {
      const text = getComputedStyle(document.querySelector("#style-fixtures " + sel)).color;
      const n = text.match(/[\\d.]+/g).map(Number);
      // color(srgb r g b) carries 0..1 channels, rgb() 0..255.
      return text.startsWith("color(") ? n.slice(0, 3).map((v) => v * 255) : n.slice(0, 3);
    };
    return { success: rgb(".success-probe"), text: rgb(".text-probe"), page: rgb(".page-probe"),
             raw: getComputedStyle(document.querySelector("#style-fixtures .success-probe")).color };
  `);
  const expected = seen.page.map((p, i) => p * 0.55 + seen.text[i] * 0.45);
  assert.notDeepEqual(seen.page, seen.text, JSON.stringify(seen));
  for (let i = 0; i < 3; i++) assert.ok(Math.abs(seen.success[i] - expected[i]) <= 2, JSON.stringify({ seen, expected }));
});

test("an open menu breaks no policy rule; the app shot with theme chrome off and on", async () => {
  await shell.execute(`document.getElementById("style-fixtures").remove()`);
  // The note list's own sort menu, opened as a user would.
  await shell.execute(`document.querySelector('#pane-list button[aria-label="Sort notes"]').click()`);
  await shell.waitFor(`return document.querySelectorAll('body > .menu[role=menu] [role=menuitemradio]').length === 3`, { timeoutMs: 30_000 });
  const menu = await shell.execute(`
    const menu = document.querySelector("body > .menu[role=menu]");
    return { label: menu.getAttribute("aria-label"), position: getComputedStyle(menu).position, visible: getComputedStyle(menu).visibility };
  `);
  assert.deepEqual(menu, { label: "Sort notes", position: "fixed", visible: "visible" });
  assert.deepEqual(await violations(), []);
  await shell.execute(`document.querySelector('#pane-list button[aria-label="Sort notes"]').click()`);
  await shell.waitFor(`return !document.querySelector("body > .menu")`, { timeoutMs: 30_000 });

  // A note row's context menu, from a right click by the driver: icons, key caps and a danger entry.
  await shell.waitFor(`return [...document.querySelectorAll("#pane-list [role=option]")].some((row) => row.textContent.includes("Menu probe"))`, { timeoutMs: 60_000 });
  const row = (await shell.execute(`return [...document.querySelectorAll("#pane-list [role=option]")].find((row) => row.textContent.includes("Menu probe"))`))[elementKey];
  await shell.command("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: { [elementKey]: row }, x: 0, y: 0 },
          { type: "pointerDown", button: 2 },
          { type: "pointerUp", button: 2 },
        ],
      },
    ],
  });
  await shell.command("DELETE", "/actions").catch(() => {});
  await shell.waitFor(`return document.querySelector('body > .menu[role=menu][aria-label="Note actions"] .danger')`, { timeoutMs: 30_000 });
  const noteMenu = await shell.execute(`
    const menu = document.querySelector('body > .menu[aria-label="Note actions"]');
    const style = getComputedStyle(menu);
    return {
      entries: [...menu.querySelectorAll("[role=menuitem]")].map((entry) => entry.querySelector("span").textContent),
      selected: document.querySelector("#pane-list [role=option][aria-selected=true]").textContent.includes("Menu probe"),
      position: style.position,
      visible: style.visibility,
      danger: getComputedStyle(menu.querySelector(".danger")).color !== getComputedStyle(menu.querySelector("[role=menuitem]")).color,
    };
  `);
  assert.deepEqual(noteMenu, {
    entries: ["Pin to top", "Copy link", "Copy as Markdown", "Archive", "Move to Trash"],
    selected: true,
    position: "fixed",
    visible: "visible",
    danger: true,
  });
  assert.deepEqual(await violations(), []);
  // Closed by an Escape inside the menu (the driver's key actions did not reach it here); Escape's
  // focus return is checked in the Chromium tests.
  await shell.execute(`
    const menu = document.querySelector('body > .menu[aria-label="Note actions"]');
    const target = menu.contains(document.activeElement) ? document.activeElement : menu;
    target.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  `);
  await shell.waitFor(`return !document.querySelector("body > .menu")`, { timeoutMs: 30_000 });
  await shell.execute(`document.documentElement.setAttribute("data-theme-chrome", "false")`);
  await screenshot("webkitgtk-theme-chrome-off");
  await shell.execute(`document.documentElement.setAttribute("data-theme-chrome", "true")`);
  await screenshot("webkitgtk-theme-chrome-on");
  // The light and the dark appearance as a user chooses them: the preferences another window
  // stored, read again when the window gets the focus.
  for (const [name, prefs, attribute] of [
    ["webkitgtk-light", { appearance: "light", lightTheme: "chalk", themeChrome: false }, "light"],
    ["webkitgtk-dark", { appearance: "dark", darkTheme: "peat", themeChrome: false }, "dark"],
  ]) {
    await shell.execute(`
      const key = "orvu.preferences.v1";
      localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key) ?? "{}"), ...${JSON.stringify(prefs)} }));
      window.dispatchEvent(new Event("focus"));
    `);
    await shell.waitFor(`return document.documentElement.getAttribute("data-appearance") === ${JSON.stringify(attribute)} && document.documentElement.getAttribute("data-theme-chrome") === "false"`, { timeoutMs: 30_000 });
    await screenshot(name);
  }
  assert.deepEqual(await violations(), []);
});
