// What the sign-in tests of the real shell share: the peer (its demo command line), the test
// page on a dev server, settings.json naming the peer, the stand-in browser, and the
// development shell loading the page, whose `auth` is the native sign-in on the real bridge.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { installStandInBrowser } from "./default-browser.mjs";
import { startDevPages } from "./dev-pages.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { setTimeout as sleep } from "node:timers/promises";

const binary = process.env.ORVU_DEV_BINARY;

// The bus may take a moment to drop the name of a shell that has just ended; a start before that
// would be handed over to the ended instance as a second launch.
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

export async function startSignInSession() {
  const pages = await startDevPages();
  const peer = await startPeerProcess(["--allow-origin", pages.origin]);
  const apiBaseUrl = `${peer.url}/`;
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl }));
  const browser = installStandInBrowser({ binary });
  let shell = null;

  const session = {
    pages,
    peer,
    browser,
    apiBaseUrl,
    get shell() {
      return shell;
    },
    /** Starts the shell on the test page and waits for its sign-in service's `init`. */
    async start() {
      shell = await startShell({ binary, env: { ORVU_DEV_URL: `${pages.origin}/test/pages/shell-sign-in.html` } });
      // The dev server compiles the page's modules on first request.
      await shell.waitFor("return window.signInReady === true || window.signInFailed", { timeoutMs: 90_000 });
      const failed = await shell.execute("return window.signInFailed || null");
      if (failed) throw new Error(`the test page failed: ${failed}`);
      return shell;
    },
    async restart() {
      await shell?.stop();
      await singleInstanceNameReleased();
      return session.start();
    },
    state: () => shell.execute("return window.auth.getState()"),
    states: () => shell.execute("return window.signInStates"),
    async waitForState(status) {
      return shell.waitFor(`const s = window.auth.getState(); return s.status === ${JSON.stringify(status)} && s`, { timeoutMs: 60_000 });
    },
    signIn: () => shell.executeAsync("window.auth.signIn().then(() => done(true), (e) => done(String(e)))"),
    signOut: () => shell.executeAsync("window.auth.signOut().then(() => done(true), (e) => done(String(e)))"),
    /** The session kept in the keyring for the peer, or null (read with libsecret's own tool). */
    keyring() {
      const found = spawnSync("secret-tool", ["lookup", "service", "app.orvunotes.desktop", "username", `session@${apiBaseUrl}`], { encoding: "utf8" });
      return found.status === 0 && found.stdout ? JSON.parse(found.stdout) : null;
    },
    async stop() {
      await shell?.stop();
      await peer.stop();
      await pages.close();
    },
  };
  return session;
}
