// The native menu of the real shell: chosen items reach the page or open the Settings window,
// and set_menu_shortcuts changes the accelerators GTK shows. Items are chosen, and the shown
// accelerators read, through the menu probe that exists only in automation runs.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startShell } from "./webdriver.mjs";

const FIVE = ["app.new-note", "app.find", "app.settings", "app.toggle-sidebar", "app.export-notes"];
let shell;

const probe = (message) =>
  shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );
const invoke = (cmd, args) =>
  shell.executeAsync(
    `window.__ORVU__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then((v) => done({ ok: v }), (e) => done({ err: e }))`,
  );
const menuEvents = () => shell.execute("return window.__menuEvents.slice()");

before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
  await shell.waitFor("return !!window.__ORVU__");
  const listening = await shell.executeAsync(`
    window.__menuEvents = [];
    window.__ORVU__.listen("menu-action-triggered", (e) => window.__menuEvents.push(e.payload)).then(() => done(true), (e) => done(String(e)));
  `);
  assert.equal(listening, true);
});

after(async () => {
  await shell?.stop();
});

test("choosing New Note reaches the page as newNote", async () => {
  assert.equal(await probe({ op: "activate", id: "app.new-note" }), true);
  await shell.waitFor("return window.__menuEvents.length >= 1");
  assert.equal(await probe({ op: "activate", id: "app.about" }), true);
  await shell.waitFor("return window.__menuEvents.length >= 2");
  assert.deepEqual(await menuEvents(), ["newNote", "about"]);
  await shell.execute("window.__menuEvents.length = 0");
});

test("Settings… opens the Settings window and sends no event", async () => {
  assert.equal(await probe({ op: "activate", id: "app.settings" }), true);
  const deadline = Date.now() + 30_000;
  while (!(await probe({ op: "windows" })).includes("settings")) {
    assert.ok(Date.now() < deadline, "the Settings window did not open");
    await new Promise((r) => setTimeout(r, 100));
  }
  // Events arrive in order: had Settings… sent one, it would come before this one.
  assert.equal(await probe({ op: "activate", id: "app.toggle-sidebar" }), true);
  await shell.waitFor("return window.__menuEvents.length >= 1");
  assert.deepEqual(await menuEvents(), ["toggleSidebar"]);
  await shell.execute("window.__menuEvents.length = 0");
});

test("without an update key there is no Check for Updates… item", async () => {
  assert.equal(await probe({ op: "activate", id: "app.check-for-updates" }), false);
});

test("set_menu_shortcuts replaces the accelerators of the five items", async () => {
  assert.deepEqual(await probe({ op: "accelerators", ids: FIVE }), {
    "app.new-note": "Ctrl+N",
    "app.find": "Ctrl+F",
    "app.settings": "Ctrl+,",
    "app.toggle-sidebar": "Shift+Ctrl+1",
    "app.export-notes": null,
  });
  const combo = (key, more = {}) => ({ primary: true, ctrl: false, alt: false, shift: false, key, ...more });
  const answer = await invoke("set_menu_shortcuts", {
    shortcuts: {
      newNote: combo("KeyJ"),
      find: { primary: false, ctrl: false, alt: false, shift: false, key: "F3" },
      settings: null,
      toggleSidebar: combo("KeyB", { alt: true }),
      exportNotes: combo("KeyE", { shift: true }),
    },
  });
  assert.deepEqual(answer, { ok: null });
  const applied = {
    "app.new-note": "Ctrl+J",
    "app.find": "F3",
    "app.settings": null,
    "app.toggle-sidebar": "Ctrl+Alt+B",
    "app.export-notes": "Shift+Ctrl+E",
  };
  assert.deepEqual(await probe({ op: "accelerators", ids: FIVE }), applied);

  // A refused map changes nothing.
  const refused = await invoke("set_menu_shortcuts", { shortcuts: { newNote: combo("KeyC") } });
  assert.deepEqual(refused, {
    err: { kind: "invalidInput", message: "the system or a standard menu item uses this shortcut" },
  });
  assert.deepEqual(await probe({ op: "accelerators", ids: FIVE }), applied);
});
