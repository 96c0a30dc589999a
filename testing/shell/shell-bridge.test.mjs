// The page side of the shell in the real development build: both windows load a test page from
// a Vite server started here (web/test/pages/shell-bridge.html), which puts the page modules on
// `window` and leaves the deep-link inbox alone, so the test decides when the page subscribes.
// Deep links reach the event router once each, relay messages cross between the main and the
// Settings window once each, and a shortcut changed in Settings reaches the native menu through
// the main window's store.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startDevPages } from "./dev-pages.mjs";
import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_DEV_BINARY;
const web = path.join(process.env.ORVU_SOURCE_DIR, "web");
const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");
const log = () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : "");

process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = "true";

let pages;
let shell;
let main;

async function waitForLog(line, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!log().includes(line)) {
    if (Date.now() > deadline) throw new Error(`no log line "${line}" in:\n${log()}`);
    await sleep(50);
  }
}

function secondLaunch(link) {
  const second = spawnSync(binary, [link], { encoding: "utf8", timeout: 60_000 });
  assert.equal(second.status, 0, `status ${second.status}, signal ${second.signal}: ${second.stderr}`);
}

/** Runs an async expression in the page and answers ["ok", value] or ["err", reason]. */
const run = (expression) =>
  shell.executeAsync(`Promise.resolve().then(async () => ${expression}).then((v) => done(["ok", v ?? null]), (e) => done(["err", String(e)]))`);

async function ok(expression) {
  const [status, value] = await run(expression);
  assert.equal(status, "ok", `${expression} failed: ${value}`);
  return value;
}

const pageReady = "return document.readyState === 'complete' && window.orvuReady === true && window.__ORVU_SHELL__ === true";

async function settingsWindow() {
  await ok(`window.__ORVU__.invoke("open_settings")`);
  const deadline = Date.now() + 30_000;
  for (;;) {
    const other = (await shell.windowHandles()).find((h) => h !== main);
    if (other) return other;
    assert.ok(Date.now() < deadline, "no Settings window");
    await sleep(100);
  }
}

async function inWindow(handle, body) {
  await shell.switchToWindow(handle);
  try {
    return await body();
  } finally {
    await shell.switchToWindow(main);
  }
}

before(async () => {
  pages = await startDevPages({ entries: ["test/pages/shell-bridge.html"] });
  const origin = pages.origin;
  shell = await startShell({ binary, args: ["orvu://note/launch-1"], env: { ORVU_DEV_URL: `${origin}/test/pages/shell-bridge.html` } });
  await shell.waitFor(pageReady, { timeoutMs: 90_000 });
  main = await shell.windowHandle();
});

after(async () => {
  await shell?.stop();
  await pages?.close();
});

test("deep links come through the event router once each, sign-in callbacks to the sign-in service", async () => {
  await waitForLog('deep link: OpenNote { note_id: "launch-1" }');
  secondLaunch("orvu://tag/projects/garden");
  await waitForLog('deep link: OpenTag { tag: "projects/garden" }');

  // Start, dispose and start again, as React's StrictMode mounts a root.
  await ok(`(async () => {
    const { ShellEventRouter } = window.orvu.shell;
    window.views = [];
    window.callbacks = [];
    const auth = { handleCallback: (c) => window.callbacks.push(c) };
    const router = new ShellEventRouter(auth, { parsers: window.orvu.auth.authCallbackParsers });
    router.attach({ onMenuAction: () => {}, onDeepLink: (link) => window.views.push(link) });
    const first = router.start();
    router.dispose();
    const second = router.start();
    await Promise.all([first, second]);
    window.router = router;
  })()`);
  assert.deepEqual(await shell.execute("return window.views"), [
    { kind: "openNote", noteId: "launch-1" },
    { kind: "openTag", tag: "projects/garden" },
  ]);

  secondLaunch("orvu://note/later");
  secondLaunch("orvu://auth/callback?code=C-1&state=st-1");
  secondLaunch("orvu://auth/callback?error=access_denied&state=st-2");
  // Events keep their order: once the last one arrived, a doubled earlier one would be here too.
  secondLaunch("orvu://note/last");
  await shell.waitFor("return window.views.length >= 4");
  assert.deepEqual(await shell.execute("return window.views.slice(2)"), [
    { kind: "openNote", noteId: "later" },
    { kind: "openNote", noteId: "last" },
  ]);
  assert.deepEqual(await shell.execute("return window.callbacks"), [
    { state: "st-1", code: "C-1", iss: null, error: null },
    { state: "st-2", code: null, iss: null, error: "access_denied" },
  ]);
  await ok(`window.router.dispose()`);
});

test("relay messages cross between the windows once each; the refused shell emit and raw junk change nothing", async () => {
  const relaySetup = `(() => {
    const relay = new window.orvu.shell.WindowRelay();
    window.heard = [];
    relay.on((m) => {
      window.heard.push(m);
      if (m.type === "request-summary") {
        relay.post({ type: "sync-summary", status: { phase: "idle", lastSyncedAt: null, pending: 2, error: null }, notesOnDevice: 7 });
      }
    });
    window.relay = relay;
  })()`;
  await ok(relaySetup);
  const settings = await settingsWindow();
  await inWindow(settings, async () => {
    await shell.waitFor(pageReady, { timeoutMs: 60_000 });
    assert.equal(await shell.execute("return window.__ORVU__.windowLabel"), "settings");
    await ok(relaySetup);
    // The shell refuses every window's emit; the relay's post goes on over the channel.
    assert.deepEqual(await run(`window.__ORVU__.emit("orvu-relay", {})`), ["err", "Command plugin:event|emit not allowed by ACL"]);
    await ok(`(() => {
      const raw = new BroadcastChannel("orvu-relay");
      raw.postMessage({ id: "junk-1", from: "x", message: { type: "open-external", url: "ftp://example.com/" } });
      raw.postMessage("not an envelope");
      raw.close();
      window.relay.post({ type: "request-summary" });
    })()`);
    await shell.waitFor("return window.heard.length >= 1");
  });
  // A second round trip: a copy of the first would have arrived before its answer.
  await ok(`window.relay.post({ type: "sync-now" })`);
  await inWindow(settings, async () => {
    await shell.waitFor("return window.heard.length >= 2");
    assert.deepEqual(await shell.execute("return window.heard"), [
      { type: "sync-summary", status: { phase: "idle", lastSyncedAt: null, pending: 2, error: null }, notesOnDevice: 7 },
      { type: "sync-now" },
    ]);
  });
  assert.deepEqual(await shell.execute("return window.heard"), [{ type: "request-summary" }]);
  await inWindow(settings, () => run(`window.relay.dispose()`));
  await ok(`window.relay.dispose()`);
});

test("a shortcut changed in the Settings window reaches the native menu through the main window's store", async () => {
  const probe = (message) =>
    shell.executeAsync(
      `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
    );
  const ids = ["app.new-note", "app.find", "app.toggle-sidebar"];
  // What boot does in each window: sync the menu only where the shell says this is the main window.
  const storeSetup = `(() => {
    const { shell, shortcuts } = window.orvu;
    localStorage.removeItem("orvu.shortcuts");
    const store = new shortcuts.ShortcutStore({ platform: "other", web: false, relay: new shell.WindowRelay() });
    window.sends = 0;
    window.menuErrors = [];
    const syncs = shortcuts.shouldSyncMenuShortcuts({ inShell: shell.inShell(), web: false, settingsWindow: shell.windowLabel() === "settings" });
    if (syncs) {
      const send = (value) => { window.sends += 1; return shell.shellCommands.setMenuShortcuts(value); };
      shortcuts.syncMenuShortcuts(store, send, (e) => window.menuErrors.push(e));
    }
    window.store = store;
    return syncs;
  })()`;
  assert.equal(await ok(storeSetup), true);
  await shell.waitFor("return window.sends === 1");
  assert.deepEqual(await probe({ op: "accelerators", ids }), {
    "app.new-note": "Ctrl+N",
    "app.find": "Ctrl+F",
    "app.toggle-sidebar": "Shift+Ctrl+1",
  });

  const settings = (await shell.windowHandles()).find((h) => h !== main) ?? (await settingsWindow());
  await inWindow(settings, async () => {
    await shell.waitFor(pageReady, { timeoutMs: 60_000 });
    assert.equal(await ok(storeSetup), false);
    await ok(`(() => {
      const { parseChord } = window.orvu.shortcuts;
      window.store.set({ newNote: parseChord("Mod-Alt-J"), search: parseChord("Mod-Alt-G"), sidebar: parseChord("Mod-Alt-B") });
    })()`);
  });
  await shell.waitFor("return window.sends === 2", { timeoutMs: 30_000 });
  const expected = { "app.new-note": "Ctrl+Alt+J", "app.find": "Ctrl+Alt+G", "app.toggle-sidebar": "Ctrl+Alt+B" };
  const deadline = Date.now() + 30_000;
  let shown;
  while (JSON.stringify((shown = await probe({ op: "accelerators", ids }))) !== JSON.stringify(expected)) {
    assert.ok(Date.now() < deadline, `the menu shows ${JSON.stringify(shown)}`);
    await sleep(100);
  }
  assert.deepEqual(await shell.execute("return window.menuErrors"), []);
  await inWindow(settings, async () => assert.equal(await shell.execute("return window.sends"), 0));
});
