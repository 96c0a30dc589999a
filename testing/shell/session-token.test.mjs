// The session token through the real shell and the session's gnome-keyring: the page stores,
// reads and clears it; refusals come back as IpcError objects; the token never reaches the log.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { startShell } from "./webdriver.mjs";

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
