// Self-update in the running release shell, built with a test key and a feed on
// https://127.0.0.1:47443 (testing/update): this test serves the feed with a certificate of its
// own test CA, which the shell trusts through its system store (a private mount namespace puts
// a store with the test CA in place of the system's for the shell alone), and signs the packages
// with the build's test key. The shell runs as an AppImage would (APPIMAGE names a launcher
// here), signed in to the peer; its message boxes are read and answered through the
// accessibility tree, as a user sees and clicks them. In order: the Help menu, the start-up
// check and "Later", the up-to-date and failed checks, a package with a bad signature, and
// "Install and Restart" right after typing, which restarts into the new package and loses no key.
// Signing in needs a network the desktop reports as up: in a namespace with loopback alone, add
// a default route (ip route add default dev lo), or the sign-in screen says it is offline.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { shellProcess, zombieOrGone } from "./procfs.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { listWindows } from "./x11.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.ORVU_UPDATE_BINARY;
const origin = process.env.ORVU_UPDATE_ORIGIN;
const key = process.env.ORVU_UPDATE_KEY;
const systemStore = "/etc/ssl/certs/ca-certificates.crt";
const privateMounts = spawnSync("unshare", ["-m", "true"]).status === 0;
const skip = !binary ? "the shell with self-update was not built (no minisign)" : !privateMounts ? "no private mount namespace" : false;

const dir = path.join(process.env.ORVU_SESSION_DIR ?? "/tmp", "update");
const launcher = path.join(dir, "Orvu.AppImage");
const marker = path.join(dir, "restarted.txt");
const logFile = path.join(process.env.XDG_DATA_HOME ?? "/tmp", "app.orvunotes.desktop", "logs", "Orvu.log");
const log = () => (existsSync(logFile) ? readFileSync(logFile, "utf8") : "");
const run = promisify(execFile);

let server;
let routes = new Map();
let feedRequests = [];
let peer;
let browser;
let shell;

async function waitForLog(line, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!log().includes(line)) {
    if (Date.now() > deadline) throw new Error(`no log line "${line}" in:\n${log()}`);
    await sleep(50);
  }
}

// Waits for the message box showing `text`, clicks `button` at once and answers what it showed.
async function answerBox(text, button, seconds = 30) {
  const { stdout } = await run("/usr/bin/python3", [path.join(here, "atspi.py"), "answer", "alert", text, button, String(seconds)]);
  const shown = JSON.parse(stdout);
  assert.ok(shown, `no box showing "${text}"`);
  return shown;
}

const probe = (message) =>
  shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );

function sign(file, secret, version) {
  execFileSync("minisign", ["-S", "-s", secret, "-m", file, "-x", `${file}.minisig`, "-t", `timestamp:1\tfile:Orvu.AppImage\tversion:${version}`],
    { stdio: "ignore" });
  return readFileSync(`${file}.minisig`).toString("base64");
}

// The feed offers `version` with the package at /packages/<name>, signed by `secret`.
function publish(version, { secret = key, notes = "  Faster sync.\n", name = "new" } = {}) {
  const file = path.join(dir, `package-${name}`);
  const signature = sign(file, secret, version);
  routes.set(`/packages/${name}`, { status: 200, body: readFileSync(file) });
  routes.set("/desktop/latest.json", {
    status: 200,
    body: JSON.stringify({
      version,
      notes,
      pub_date: "2026-12-01T12:00:00Z",
      packages: { appimage: { url: `${origin}/packages/${name}`, signature } },
    }),
  });
}


function ageSeconds([, since]) {
  const ticks = 100; // USER_HZ on Linux
  return Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) - Number(since) / ticks;
}

function transientFor(title) {
  const window = listWindows().find((w) => w.title === title);
  assert.ok(window, `no window titled ${title}`);
  return execFileSync("xprop", ["-id", window.id, "WM_TRANSIENT_FOR"], { encoding: "utf8" });
}

before(async () => {
  if (skip) return;
  mkdirSync(dir, { recursive: true });
  const d = dir;
  const openssl = (...args) => execFileSync("openssl", args, { stdio: "ignore" });
  openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Orvu-Test-CA",
    "-keyout", `${d}/ca.key`, "-out", `${d}/ca.pem`, "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign");
  writeFileSync(`${d}/server.ext`, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", `${d}/server.key`,
    "-out", `${d}/server.csr`);
  openssl("x509", "-req", "-in", `${d}/server.csr`, "-CA", `${d}/ca.pem`, "-CAkey", `${d}/ca.key`, "-CAcreateserial", "-days", "2",
    "-extfile", `${d}/server.ext`, "-out", `${d}/server.pem`);
  writeFileSync(`${d}/store.crt`, Buffer.concat([readFileSync(systemStore), readFileSync(`${d}/ca.pem`)]));
  execFileSync("minisign", ["-G", "-W", "-p", `${d}/other.pub`, "-s", `${d}/other.sec`], { stdio: "ignore" });

  // The installed program, as an AppImage would be: it starts the shell with the test CA in
  // its system store. The new release only says that it ran, with what.
  writeFileSync(launcher, `#!/bin/sh
exec unshare -m sh -c 'mount --bind "$0" ${systemStore} && exec "$@"' "${d}/store.crt" "${binary}" "$@"
`);
  chmodSync(launcher, 0o755);
  writeFileSync(path.join(dir, "package-new"), `#!/bin/sh\necho "the new release ran with $# arguments" >> "${marker}"\n`);
  writeFileSync(path.join(dir, "package-foreign"), "#!/bin/sh\necho foreign\n");

  server = https.createServer({ key: readFileSync(`${d}/server.key`), cert: readFileSync(`${d}/server.pem`) }, (req, res) => {
    if (req.url === "/desktop/latest.json") feedRequests.push({ at: Date.now(), accept: req.headers.accept });
    const route = routes.get(req.url) ?? { status: 404, body: "not found" };
    res.writeHead(route.status, { "content-type": "application/octet-stream" }).end(route.body);
  });
  const [host, port] = new URL(origin).host.split(":");
  await new Promise((resolve, reject) => server.once("error", reject).listen(Number(port), host, resolve));
  publish("9.9.0");

  peer = await startPeerProcess();
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  // The accessibility tree is how this test sees the native boxes.
  delete process.env.NO_AT_BRIDGE;
  shell = await startShell({ binary: launcher, env: { APPIMAGE: launcher } });
});

after(async () => {
  await shell?.stop();
  await peer?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

test("the Help menu offers Check for Updates…", { skip }, async () => {
  const deadline = Date.now() + 30_000;
  let menus;
  for (;;) {
    const { stdout } = await run("/usr/bin/python3", [path.join(here, "atspi.py"), "menus"]);
    menus = JSON.parse(stdout);
    if (menus.Help || Date.now() > deadline) break;
    await sleep(200);
  }
  assert.deepEqual(menus.Help, ["Orvu Help", "—", "Check for Updates…", "About Orvu"]);
});

test("the start-up check asks about the release quietly found 5 s after start; Later postpones it", { skip }, async () => {
  const running = shellProcess(shell, binary);
  const shown = await answerBox("Update available", "Later");
  assert.ok(feedRequests.length >= 1);
  // The feed was not asked before the wait, and nothing was shown before the offer.
  const firstAsked = ageSeconds(running) - (Date.now() - feedRequests[0].at) / 1000;
  assert.ok(firstAsked >= 5, `the feed was asked ${firstAsked.toFixed(2)} s after the start`);
  assert.equal(feedRequests[0].accept, "application/json");
  assert.deepEqual(shown.texts, [
    "Update available",
    "Orvu 9.9.0 is available. You have 1.4.1.\n\nFaster sync.\n\nInstall it now? Orvu restarts to finish.",
  ]);
  assert.deepEqual(shown.buttons, ["Later", "Install and Restart"]);
  await waitForLog("[INFO][notes_desktop_lib::updates] update 9.9.0 available (running 1.4.1)");
  await waitForLog("[INFO][notes_desktop_lib::updates] update 9.9.0 postponed by the user");
  assert.doesNotMatch(log(), /update check failed/);
});

test("signs in and types a note", { skip }, async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  const [visit] = await browser.waitForVisits(1).catch(async (error) => {
    throw new Error(`${error.message}; the page shows:\n${await shell.execute("return document.body.innerText")}`);
  });
  assert.equal(visit.error, undefined, visit.error);
  await shell.waitFor(`return !!document.getElementById("pane-sidebar")`, { timeoutMs: 60_000 }).catch((error) => {
    throw new Error(`${error.message}\n${log()}`);
  });
  await shell.execute(`document.querySelector('#pane-list .tb button[aria-label="New note"]').click()`);
  await shell.waitFor(`return !!document.querySelector("#pane-editor .cm-content")`);
  await shell.typeInto("#pane-editor .cm-content", "Seed list for spring");
  const deadline = Date.now() + 60_000;
  while (!(await peer.control("notes")).notes.some((n) => n.body === "Seed list for spring")) {
    assert.ok(Date.now() < deadline, "the note did not reach the peer");
    await sleep(200);
  }
});

// The boxes that only inform: their texts, one OK button, no parent window.
test("the boxes of a check from the menu: up to date, failed, not installed", { skip }, async () => {
  const cases = [
    {
      name: "up to date",
      feed: () => publish("1.4.1"),
      title: "You’re up to date",
      body: "Orvu 1.4.1 is the latest version.",
      line: "[INFO][notes_desktop_lib::updates] no update available (running 1.4.1)",
    },
    {
      name: "the feed fails",
      feed: () => routes.set("/desktop/latest.json", { status: 500, body: "down" }),
      title: "Couldn’t check for updates",
      body: "Orvu couldn’t reach the update server. Check your connection and try again later.",
      line: "[WARN][notes_desktop_lib::updates] update check failed: ",
    },
    {
      name: "a package signed by another key",
      feed: () => publish("9.9.0", { secret: path.join(dir, "other.sec"), name: "foreign" }),
      accept: true,
      title: "Update not installed",
      body: "The update couldn’t be installed, so Orvu keeps the current version. Try again later with Check for Updates…",
      line: "[ERROR][notes_desktop_lib::updates] update 9.9.0 was not installed: ",
    },
  ];
  for (const c of cases) {
    c.feed();
    assert.equal(await probe({ op: "activate", id: "app.check-for-updates" }), true, c.name);
    if (c.accept) await answerBox("Update available", "Install and Restart");
    const shown = await answerBox(c.title, "OK");
    assert.deepEqual(shown.texts, [c.title, c.body], c.name);
    assert.deepEqual(shown.buttons, ["OK"], c.name);
    await waitForLog(c.line);
  }
  assert.equal(readFileSync(launcher, "utf8").includes("unshare"), true, "the installed program was replaced");
});

test("the offer has no parent window", { skip }, async () => {
  publish("9.9.0");
  assert.equal(await probe({ op: "activate", id: "app.check-for-updates" }), true);
  const deadline = Date.now() + 30_000;
  while (!listWindows().some((w) => w.title === "Update available")) {
    assert.ok(Date.now() < deadline, "no Update available window");
    await sleep(50);
  }
  assert.match(transientFor("Update available"), /not found/);
  await answerBox("Update available", "Later");
  await waitForLog("[INFO][notes_desktop_lib::updates] update 9.9.0 postponed by the user");
});

test("Install and Restart right after typing restarts into the new release and keeps the last keys", { skip }, async (t) => {
  publish("9.9.0");
  const running = shellProcess(shell, binary);
  // Without the peer the note is edited on this device alone: the last keys are only in the
  // page when the restart comes, and only the page's own saving at exit keeps them.
  await peer.stop();
  peer = null;
  await shell.waitFor(`return document.body.innerText.includes("Offline")`, { timeoutMs: 30_000 }).catch(() => null);
  // Answered the moment it shows.
  const answered = answerBox("Update available", "Install and Restart");
  await shell.typeInto("#pane-editor .cm-content", "\uE010, then beans");
  const lastKey = Date.now();
  await probe({ op: "activate", id: "app.check-for-updates" });
  await answered;
  t.diagnostic(`Install and Restart chosen ${Date.now() - lastKey} ms after the last key`);
  const deadline = Date.now() + 30_000;
  while (!existsSync(marker)) {
    assert.ok(Date.now() < deadline, "the new release did not start");
    await sleep(50);
  }
  assert.equal(readFileSync(marker, "utf8"), "the new release ran with 0 arguments\n");
  await waitForLog("[INFO][notes_desktop_lib::updates] update 9.9.0 installed, restarting");
  assert.ok(readFileSync(launcher, "utf8").startsWith("#!/bin/sh\necho \"the new release ran"));
  const gone = Date.now() + 30_000;
  while (!zombieOrGone(running)) {
    assert.ok(Date.now() < gone, "the restarted program did not end");
    await sleep(50);
  }

  // The restart ended the run; the text is there when the app is started again.
  await shell.stop();
  const gdbusFree = Date.now() + 30_000;
  while (execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
    "--method", "org.freedesktop.DBus.NameHasOwner", "app.orvunotes.desktop.SingleInstance"], { encoding: "utf8" }).includes("true")) {
    assert.ok(Date.now() < gdbusFree, "the single-instance name stayed taken");
    await sleep(50);
  }
  shell = await startShell({ binary });
  const fullText = "Seed list for spring, then beans";
  await shell.waitFor(`return document.getElementById("pane-list")?.innerText.includes(${JSON.stringify(fullText)})`, { timeoutMs: 60_000 });
});
