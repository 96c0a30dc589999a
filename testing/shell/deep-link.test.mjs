// Deep links through the real executable: a link given at launch waits in the inbox, a second
// launch hands its link to the running instance and exits 0, the page drains the inbox once
// and receives later links as events; the log names routes but never a sign-in code.
// The app's own page drains the inbox as soon as it boots, so the development build loads a
// blank page from a small server here and the test drains it itself.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_DEV_BINARY;
const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");
const log = () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : "");

async function waitForLog(line, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!log().includes(line)) {
    if (Date.now() > deadline) throw new Error(`no log line "${line}" in:\n${log()}`);
    await sleep(50);
  }
}

function secondLaunch(...args) {
  const second = spawnSync(binary, args, { encoding: "utf8", timeout: 60_000 });
  assert.equal(second.status, 0, `status ${second.status}, signal ${second.signal}: ${second.stderr}`);
  return second;
}

// A second launch through bash, which can hand the program bytes that are not UTF-8: `args`
// and `cwd` are bash words (printf escapes such as \377 allowed). GLib's criticals are fatal,
// as they are under G_DEBUG=fatal-criticals.
function rawSecondLaunch({ arg, cwd }) {
  const script = [
    "set -e",
    cwd ? `d=$(printf "%s/${cwd}" "$ORVU_SESSION_DIR"); mkdir -p "$d"; cd "$d"` : "",
    arg ? `exec "$0" "$(printf '${arg}')"` : `exec "$0"`,
  ].join("\n");
  const second = spawnSync("bash", ["-c", script, binary], {
    encoding: "utf8",
    timeout: 60_000,
    env: { ...process.env, G_DEBUG: "fatal-criticals" },
  });
  assert.equal(second.status, 0, `status ${second.status}, signal ${second.signal}: ${second.stderr}`);
  assert.doesNotMatch(second.stderr, /CRITICAL/);
  return second;
}

const settle = (call) => `
  Promise.resolve().then(() => ${call}).then((v) => done(["ok", v]), (e) => done(["err", e]));`;

let server;
let shell;
before(async () => {
  server = http.createServer((_req, res) => {
    res.writeHead(200, { "content-type": "text/html" }).end('<!doctype html><meta charset="utf-8"><title>Orvu</title>');
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  shell = await startShell({ binary, args: ["orvu://note/launch-1"], env: { ORVU_DEV_URL: `${origin}/` } });
});
after(async () => {
  await shell?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

test("links before the first drain are queued in order; later ones arrive as events once", async () => {
  await waitForLog('deep link: OpenNote { note_id: "launch-1" }');
  secondLaunch("orvu://tag/projects/garden");
  await waitForLog('deep link: OpenTag { tag: "projects/garden" }');

  // The page listens first, then drains, as the main window's root does.
  await shell.executeAsync(`window.__seen = [];
    window.__ORVU__.listen("deep-link-received", (e) => window.__seen.push(e.payload)).then(() => done(true));`);
  const drained = await shell.executeAsync(settle(`window.__ORVU__.invoke("take_pending_deep_links", {})`));
  assert.deepEqual(drained, ["ok", [{ kind: "openNote", noteId: "launch-1" }, { kind: "openTag", tag: "projects/garden" }]]);
  assert.deepEqual(await shell.executeAsync(settle(`window.__ORVU__.invoke("take_pending_deep_links", {})`)), ["ok", []]);

  secondLaunch("orvu://auth/callback?code=SECRET-CODE-123&state=st-1");
  const events = await shell.waitFor("return window.__seen.length === 1 && window.__seen");
  assert.deepEqual(events, [{ kind: "authCallback", code: "SECRET-CODE-123", state: "st-1", iss: null }]);
  await waitForLog('deep link: AuthCallback { state: "st-1", iss: None }');
  assert.ok(!log().includes("SECRET-CODE-123"), "the sign-in code reached the log");
});

test("an OAuth error is emitted at once; arguments that are not one link route nothing", async () => {
  await shell.executeAsync(`window.__failed = [];
    window.__ORVU__.listen("auth-callback-failed", (e) => window.__failed.push(e.payload)).then(() => done(true));`);
  secondLaunch("orvu://auth/callback?error=access_denied&state=st-2");
  const failures = await shell.waitFor("return window.__failed.length === 1 && window.__failed");
  assert.deepEqual(failures, [{ error: "access_denied", errorDescription: null, state: "st-2", iss: null }]);

  const before = log();
  secondLaunch();
  secondLaunch("orvu://note/a", "orvu://note/b");
  secondLaunch("orvu://note/bad.id");
  await waitForLog("ignored deep link: invalid parameter `noteId`");
  assert.ok(!log().includes("bad.id"), "the rejected link itself reached the log");
  const added = log().slice(before.length);
  assert.doesNotMatch(added, /deep link: OpenNote/);
  assert.equal(await shell.execute("return window.__seen.length"), 1);
});

test("an argument or working folder that is not UTF-8 reaches the running instance without a critical", async () => {
  // A link with a broken byte is refused by its route, as any malformed link is.
  rawSecondLaunch({ arg: "orvu://note/ab\\377" });
  await waitForLog("ignored deep link: invalid parameter `path`");
  // A folder name that is not UTF-8 does not stop the link beside it.
  rawSecondLaunch({ arg: "orvu://note/from-odd-folder", cwd: "dir-\\377" });
  await waitForLog('deep link: OpenNote { note_id: "from-odd-folder" }');
  const events = await shell.waitFor("return window.__seen.length === 2 && window.__seen");
  assert.deepEqual(events[1], { kind: "openNote", noteId: "from-odd-folder" });
});
