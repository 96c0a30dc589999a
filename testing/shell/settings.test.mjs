// The server setting and the Settings window in the real shell: app_info's wire form, the
// server commands with their answers, file and "app-info-changed" in every window, one
// Settings window shown by its watchdog, shared local storage and BroadcastChannel messages
// between the windows, and closing with the main window. The tests run in order on one shell.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { placedWindow, viewableWindows } from "./x11.mjs";
import { startShell } from "./webdriver.mjs";

const settingsFile = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop", "settings.json");
const logDir = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs");

let shell;
let mainHandle;
let settingsHandle;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
  mainHandle = await shell.command("GET", "/window");
});
after(() => shell?.stop());

const settle = (call) => `
  Promise.resolve().then(() => ${call}).then((v) => done(["ok", v]), (e) => done(["err", e]));`;
const invoke = (cmd, args = {}) =>
  shell.executeAsync(settle(`window.__ORVU__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`));
const inWindow = (handle) => shell.command("POST", "/window", { handle });

// The shell's log lines: its standard output (through the driver), or its log file.
function logText() {
  const file = existsSync(logDir) ? readdirSync(logDir).map((f) => readFileSync(path.join(logDir, f), "utf8")).join("") : "";
  return file || shell.output();
}

async function waitFor(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}

// Every "app-info-changed" a page hears is kept in its session storage, which outlives the
// reload the page does on that event; listening is renewed in each new document.
const SEEN = "orvu.test.seen";
async function listenIn(handle) {
  await inWindow(handle);
  await shell.executeAsync(`
    if (window.__listening) return done(true);
    window.__listening = true;
    window.__ORVU__.listen("app-info-changed", (e) => {
      const seen = JSON.parse(sessionStorage.getItem("${SEEN}") || "[]");
      seen.push(e.payload);
      sessionStorage.setItem("${SEEN}", JSON.stringify(seen));
    }).then(() => done(true), done);`);
}
async function seenIn(handle, count) {
  await inWindow(handle);
  return waitFor(`${count} events`, async () => {
    const seen = await shell.execute(`return JSON.parse(sessionStorage.getItem("${SEEN}") || "[]")`).catch(() => null);
    return seen && seen.length === count && seen;
  });
}
// The page reloads on the event; wait until that document is ready before listening again.
async function settled(handle) {
  await inWindow(handle);
  await waitFor("the page to settle", () =>
    shell.execute(`return !window.__listening && document.readyState === "complete" && !!window.__ORVU__`).catch(() => false),
    5_000).catch(() => {});
}

test("app_info answers the AppInfo wire form", async () => {
  const [how, info] = await invoke("app_info");
  assert.equal(how, "ok", JSON.stringify(info));
  assert.deepEqual(Object.keys(info).sort(), [
    "apiBaseUrl", "apiBaseUrlIsDefault", "deepLinkSchemes", "platform", "productName", "secureStorageAvailable",
    "version", "windowChrome",
  ]);
  assert.equal(info.productName, "Orvu");
  assert.match(info.version, /^\d+\.\d+\.\d+/);
  assert.equal(info.platform, "linux");
  assert.deepEqual(info.deepLinkSchemes, ["orvu"]);
  assert.match(info.apiBaseUrl, /^https:\/\/[^/]+\/$/);
  assert.equal(info.apiBaseUrlIsDefault, true);
  assert.equal(info.secureStorageAvailable, true);
  assert.deepEqual(info.windowChrome, { titleBar: "native", backdrop: "none", settings: "window" });
});

test("open_settings twice at once gives one Settings window", async () => {
  const answers = await shell.executeAsync(`
    Promise.all([window.__ORVU__.invoke("open_settings"), window.__ORVU__.invoke("open_settings")]).then(done, (e) => done(["err", e]));`);
  assert.deepEqual(answers, ["window", "window"]);
  const handles = await shell.command("GET", "/window/handles");
  assert.equal(handles.length, 2, JSON.stringify(handles));
  // The second call found the first one's window and showed and focused it.
  await waitFor("the Settings window", () => viewableWindows("Settings").length === 1);
  await sleep(200);
  assert.equal(viewableWindows("Settings").length, 1);

  // Closing it (the Settings window may close itself) leaves the main window alone.
  await inWindow(handles.find((h) => h !== mainHandle));
  await shell.executeAsync(`window.__ORVU__.invoke("plugin:window|close").then(() => done(true), done)`).catch(() => {});
  await inWindow(mainHandle);
  await waitFor("the Settings window to close", async () => (await shell.command("GET", "/window/handles")).length === 1);
  assert.deepEqual(await shell.command("GET", "/window/handles"), [mainHandle]);
  assert.equal(await shell.execute("return window.__ORVU__.windowLabel"), "main");
});

test("the Settings window is shown by its page, or after 3 s by its watchdog with one warning", async () => {
  // Opened again within 3 s of the first one: that one's watchdog must not act on this window.
  const openedAt = Date.now();
  assert.deepEqual(await invoke("open_settings"), ["ok", "window"]);
  const handles = await shell.command("GET", "/window/handles");
  settingsHandle = handles.find((h) => h !== mainHandle);

  // The page shows its window once booted; only a page slower than three seconds leaves it to
  // the watchdog. Which comes first depends on the machine, so either road is taken.
  await waitFor("the Settings window to be shown", () => viewableWindows("Settings")[0], 60_000);
  const after = Date.now() - openedAt;
  const shown = await placedWindow("Settings", { width: 760, height: 560 });
  assert.deepEqual([shown.width, shown.height], [760, 560]);

  const warning = "webview did not show window `settings` in time; showing it now";
  await sleep(Math.max(0, 3500 - (Date.now() - openedAt)) + 3500);  // past both windows' watchdogs
  const warnings = logText().split(warning).length - 1;
  if (warnings > 0) {
    assert.equal(warnings, 1, logText());
    assert.ok(after >= 2900, `the watchdog showed the window after ${after} ms`);
    assert.match(logText(), /\[notes_desktop_lib::chrome\] webview did not show window `settings`/);
  }
});

test("local storage written in one window is read in the other", async () => {
  await inWindow(settingsHandle);
  assert.equal(await shell.execute("return window.__ORVU__.windowLabel"), "settings");
  await shell.execute(`localStorage.setItem("orvu.test.from-settings", "hello from settings")`);
  // Storage reaches the other window's process a moment later.
  await inWindow(mainHandle);
  await waitFor("the value in the main window", () => shell.execute(`return localStorage.getItem("orvu.test.from-settings") === "hello from settings"`));
  await shell.execute(`localStorage.setItem("orvu.test.from-main", "hello from main")`);
  await inWindow(settingsHandle);
  await waitFor("the value in the Settings window", () => shell.execute(`return localStorage.getItem("orvu.test.from-main") === "hello from main"`));
});

test("a BroadcastChannel message crosses between the two windows both ways", async () => {
  // A channel of the test's own, so the page's relay traffic does not mix in.
  const listen = () => shell.execute(`
    window.__heard = [];
    window.__channel = new BroadcastChannel("orvu.test.crossing");
    window.__channel.onmessage = (e) => window.__heard.push(e.data);
    return true;`);
  const heard = (count) =>
    waitFor(`${count} message(s)`, async () => {
      const got = await shell.execute("return window.__heard");
      return got.length >= count && got;
    });
  for (const handle of [mainHandle, settingsHandle]) {
    await inWindow(handle);
    await listen();
  }
  await inWindow(mainHandle);
  await shell.execute(`window.__channel.postMessage({ from: "main", n: 1 }); return true;`);
  await inWindow(settingsHandle);
  assert.deepEqual(await heard(1), [{ from: "main", n: 1 }]);
  await shell.execute(`window.__channel.postMessage({ from: "settings", n: 2 }); return true;`);
  await inWindow(mainHandle);
  // A channel never hears its own messages: main hears only the one from Settings.
  assert.deepEqual(await heard(1), [{ from: "settings", n: 2 }]);
  await sleep(200);
  assert.deepEqual(await shell.execute("return window.__heard"), [{ from: "settings", n: 2 }]);
  await inWindow(settingsHandle);
  assert.deepEqual(await shell.execute("return window.__heard"), [{ from: "main", n: 1 }]);
  for (const handle of [mainHandle, settingsHandle]) {
    await inWindow(handle);
    await shell.execute("window.__channel.close(); return true;");
  }
});

test("set_api_base_url answers the normal form, saves it and tells every window", async () => {
  await listenIn(settingsHandle);
  await listenIn(mainHandle);
  const [how, info] = await invoke("set_api_base_url", { url: "  https://Notes.Self.example/api//  " });
  assert.equal(how, "ok", JSON.stringify(info));
  assert.equal(info.apiBaseUrl, "https://notes.self.example/api");
  assert.equal(info.apiBaseUrlIsDefault, false);
  assert.equal(readFileSync(settingsFile, "utf8"), '{\n  "apiBaseUrl": "https://notes.self.example/api"\n}');
  for (const handle of [mainHandle, settingsHandle]) assert.deepEqual(await seenIn(handle, 1), [info]);
  await inWindow(mainHandle);
  assert.deepEqual(await invoke("app_info"), ["ok", info]);
});

test("an http remote address answers invalidInput with the exact text and no event", async () => {
  for (const handle of [mainHandle, settingsHandle]) {
    await settled(handle);
    await listenIn(handle);
  }
  const before = readFileSync(settingsFile, "utf8");
  const answer = await invoke("set_api_base_url", { url: "http://notes.example.com/" });
  assert.deepEqual(answer, [
    "err", { kind: "invalidInput", message: "plain http is only allowed for localhost, use https" },
  ]);
  await sleep(500);
  for (const handle of [mainHandle, settingsHandle]) assert.equal((await seenIn(handle, 1)).length, 1, "no new event");
  await inWindow(settingsHandle);
  assert.equal(readFileSync(settingsFile, "utf8"), before);
  assert.equal((await invoke("app_info"))[1].apiBaseUrl, "https://notes.self.example/api");
});

test("reset_api_base_url from the Settings window writes {} and tells every window", async () => {
  await inWindow(settingsHandle);
  const [how, info] = await invoke("reset_api_base_url");
  assert.equal(how, "ok", JSON.stringify(info));
  assert.equal(info.apiBaseUrlIsDefault, true);
  assert.equal(readFileSync(settingsFile, "utf8"), "{}");
  for (const handle of [settingsHandle, mainHandle]) assert.deepEqual((await seenIn(handle, 2))[1], info);
});

test("closing the main window closes the Settings window", async () => {
  await inWindow(mainHandle);
  assert.equal(viewableWindows("Settings").length, 1);
  await shell.command("DELETE", "/window").catch(() => {});
  await waitFor("both windows to close", () => viewableWindows("Settings").length === 0 && viewableWindows("Orvu").length === 0);
});
