// The session token through the real shell and the session's gnome-keyring: the page stores,
// reads and clears it; refusals come back as IpcError objects; the token never reaches the log.
// With the keyring locked, a server without a token reads as signed out with no unlock prompt,
// and one whose token stays locked (the prompt dismissed) answers secureStorageDenied.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";
import { isViewable, listWindows } from "./x11.mjs";

const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");

const call = (cmd, args = {}) => `
  window.__ORVU__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then(
    (v) => done(["ok", v === undefined ? "undefined" : v]), (e) => done(["err", e]));`;

let shell;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
});
after(() => shell?.stop());

test("store, read and clear the token of the current server", async () => {
  const token = '{"accessToken":"TOPSECRET-e2e-token","user":"u1"}';
  assert.deepEqual(await shell.executeAsync(call("session_token_get")), ["ok", null]);
  assert.deepEqual(await shell.executeAsync(call("session_token_set", { token })), ["ok", null]);
  assert.deepEqual(await shell.executeAsync(call("session_token_get")), ["ok", token]);

  // The entry is the one the Secret Service shows for the current server.
  const info = await shell.executeAsync(call("app_info"));
  const stored = spawnSync("secret-tool", ["lookup", "service", "app.orvunotes.desktop", "username", "session@" + info[1].apiBaseUrl], { encoding: "utf8" });
  assert.equal(stored.stdout, token);

  assert.deepEqual(await shell.executeAsync(call("session_token_set", { token: "has space" })), [
    "err",
    { kind: "invalidInput", message: "invalid session token: token contains whitespace, control or non-ascii characters" },
  ]);
  assert.deepEqual(await shell.executeAsync(call("session_token_get")), ["ok", token]);
  assert.deepEqual(await shell.executeAsync(call("session_token_clear")), ["ok", null]);
  assert.deepEqual(await shell.executeAsync(call("session_token_get")), ["ok", null]);
  assert.deepEqual(await shell.executeAsync(call("session_token_clear")), ["ok", null]);

  const log = existsSync(logFile) ? readFileSync(logFile, "utf8") : "";
  assert.ok(!log.includes("TOPSECRET"), "the token reached the log:\n" + log);
});

const secrets = (...args) =>
  execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.secrets", ...args], { encoding: "utf8" });
const loginLocked = () =>
  secrets("--object-path", "/org/freedesktop/secrets/collection/login", "--method", "org.freedesktop.DBus.Properties.Get",
    "org.freedesktop.Secret.Collection", "Locked").includes("true");
// Windows on screen other than the shell's own.
const foreignWindows = () => listWindows().filter((w) => w.title !== "Orvu" && w.width > 10 && isViewable(w.id));

test("with the keyring locked, no token reads as signed out without a prompt, and a locked token is denied", async () => {
  // Another server has a token, stored while the keyring was open.
  const other = "https://other.example/";
  const stored = spawnSync("secret-tool", ["store", "--label=other", "service", "app.orvunotes.desktop", "username", "session@" + other],
    { input: "kept-token", encoding: "utf8" });
  assert.equal(stored.status, 0, stored.stderr);
  secrets("--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
    "['/org/freedesktop/secrets/collection/login']");
  assert.ok(loginLocked());

  // The current server has none: a signed-out start, which asks nothing of the user.
  assert.deepEqual(await shell.executeAsync(call("session_token_get")), ["ok", null]);
  assert.deepEqual(await shell.executeAsync(call("session_token_clear")), ["ok", null]);
  await sleep(500);
  assert.deepEqual(foreignWindows(), [], "a prompt opened");
  assert.ok(loginLocked(), "the keyring was unlocked");

  // On the other server the token exists and stays locked once the prompt is dismissed.
  assert.equal((await shell.executeAsync(call("set_api_base_url", { url: other })))[0], "ok");
  await shell.waitFor("return document.readyState === 'complete' && !!window.__ORVU__");
  // The session's prompter has no display (the bus starts before it), so the prompt is
  // dismissed at once, as a user's Cancel would.
  assert.deepEqual(await shell.executeAsync(call("session_token_get")),
    ["err", { kind: "secureStorageDenied", message: "secure storage is locked or access was denied" }]);
  assert.ok(loginLocked());
  await shell.executeAsync(call("reset_api_base_url"));
});
