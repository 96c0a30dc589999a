// The development build against a real Vite dev server started from the web app's own config
// in its shell mode: the page comes from the server under the manifest's development policy,
// it is the application's own origin for the bridge, other origins get nothing, and a server
// that went away is reported. One shell start; the server listens on a free port, which only
// the development build lets the environment choose (ORVU_DEV_URL).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startDevPages } from "./dev-pages.mjs";
import { startShell } from "./webdriver.mjs";

const source = process.env.ORVU_SOURCE_DIR;
const web = path.join(source, "web");
const manifest = JSON.parse(readFileSync(path.join(source, "manifest", "orvu.manifest.json"), "utf8"));
const logFile = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs", "Orvu.log");

process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = "true";

let pages;
let shell;
let origin;

before(async () => {
  // Its own: the last test stops it.
  pages = await startDevPages({ own: true });
  origin = pages.origin;
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: `${origin}/` } });
  // The dev server compiles modules on first request: give the page time to boot.
  await shell.waitFor("return document.readyState === 'complete' && window.__ORVU_SHELL__ === true", { timeoutMs: 60_000 });
});

after(async () => {
  await shell?.stop();
  await pages?.close();
});

test("the page comes from the dev server, under the development policy", async () => {
  assert.equal(await shell.url(), `${origin}/`);
  const response = await fetch(`${origin}/`);
  const header = response.headers.get("content-security-policy");
  const directives = Object.fromEntries(header.split("; ").map((d) => [d.slice(0, d.indexOf(" ")), d.slice(d.indexOf(" ") + 1)]));
  assert.deepEqual(directives, manifest.security.devCsp);
  assert.equal(Object.keys(directives).length, 9);
  // The page lives under it: no evaluation, no plain http beyond the loopback names.
  const seen = await shell.executeAsync(`
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
    let evaluation;
    try { eval("1"); evaluation = "ran"; } catch (e) { evaluation = e.name; }
    // Violation reports arrive as events a moment later: answer once both came.
    const asked = Date.now();
    fetch("http://192.0.2.1/").then(() => "fetched", (e) => e.name).then((fetched) => {
      const answer = () => violations.length >= 2 || Date.now() - asked > 30000
        ? done({ evaluation, fetched, violations })
        : setTimeout(answer, 20);
      answer();
    });`);
  assert.deepEqual(seen, { evaluation: "EvalError", fetched: "TypeError", violations: ["script-src", "connect-src"] });
});

test("the dev server's page is the application's own: the bridge answers app_info", async () => {
  const info = await shell.executeAsync(`window.__ORVU__.invoke("app_info").then(done, (e) => done({ error: e }))`);
  assert.equal(info.productName, manifest.productName);
  assert.equal(info.version, manifest.version);
  assert.equal(await shell.execute("return window.__ORVU__.windowLabel"), "main");
  // The grant table holds as in a release build.
  const refused = await shell.executeAsync(`window.__ORVU__.invoke("plugin:window|close").then(done, done)`);
  assert.equal(refused, "Command plugin:window|close not allowed by ACL");
  // A development build never updates itself.
  const log = readFileSync(logFile, "utf8");
  assert.match(log, new RegExp(`development build: the pages come from ${origin}/`));
  assert.match(log, /updater disabled: debug build or no `plugins.updater.pubkey`/);
});

test("the Settings window loads from the dev server too, with its own grants", async () => {
  const main = await shell.windowHandle();
  assert.equal(await shell.executeAsync(`window.__ORVU__.invoke("open_settings").then(done, done)`), "window");
  let handles = [];
  for (const deadline = Date.now() + 30_000; handles.length < 2; await sleep(100)) {
    assert.ok(Date.now() < deadline, "no Settings window");
    handles = await shell.windowHandles();
  }
  await shell.switchToWindow(handles.find((h) => h !== main));
  try {
    await shell.waitFor("return window.__ORVU_SHELL__ === true", { timeoutMs: 30_000 });
    assert.equal(await shell.url(), `${origin}/`);
    assert.equal(await shell.execute("return window.__ORVU__.windowLabel"), "settings");
    const refused = await shell.executeAsync(`window.__ORVU__.invoke("save_export", { fileName: "a.zip", bytes: [1] }).then(done, done)`);
    assert.equal(refused, "Command save_export not allowed by ACL");
    // The window can be gone before the script's answer is read.
    await shell.executeAsync(`window.__ORVU__.invoke("plugin:window|close").then(done, done)`).catch(() => {});
  } finally {
    await shell.switchToWindow(main);
  }
});

test("a page of another origin gets no bridge, and navigating to one is refused", async () => {
  // A sandboxed frame is a document of an opaque origin of its own.
  await shell.execute(`const frame = document.createElement("iframe");
    frame.id = "other-origin"; frame.sandbox = "allow-scripts"; document.body.append(frame); return null`);
  await shell.switchToFrame(await shell.findElement("#other-origin"));
  const framed = await shell.executeAsync(`
    const result = { origin: origin, flag: window.__ORVU_SHELL__ === true, api: typeof window.__ORVU__ };
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvu;
    if (!handler) done({ ...result, reply: "no handler" });
    // It cannot know the top document's secret: it has to guess.
    else handler.postMessage(JSON.stringify({ token: "guess", cmd: "app_info", args: {} }))
      .then((reply) => done({ ...result, reply }), (e) => done({ ...result, reply: String(e) }));`);
  await shell.switchToParentFrame();
  assert.deepEqual(framed, { origin: "null", flag: false, api: "undefined", reply: { ok: false, value: "Command app_info not allowed by ACL" } });

  // The same server under its address is another origin.
  const other = origin.replace("localhost", "127.0.0.1");
  const refusals = () => (readFileSync(logFile, "utf8").match(/refused navigation away from the application/g) ?? []).length;
  const earlier = refusals();
  await shell.execute(`location.href = ${JSON.stringify(other + "/")}; return null`);
  // The shell logs its refusal when it decides; only then is the question settled.
  const deadline = Date.now() + 30_000;
  while (refusals() === earlier) {
    assert.ok(Date.now() < deadline, "the navigation was never refused:\n" + readFileSync(logFile, "utf8"));
    await sleep(50);
  }
  assert.equal(await shell.url(), `${origin}/`);
  assert.equal(await shell.execute("return window.__ORVU_SHELL__"), true);
});

test("a dev server that went away is reported in the log", async () => {
  await pages.close();
  pages = undefined;
  await shell.execute("location.reload(); return null");
  const deadline = Date.now() + 30_000;
  const expected = new RegExp(`\\[ERROR\\]\\[notes_desktop_lib\\] could not load ${origin}/: .*is the development server running`);
  while (!expected.test(readFileSync(logFile, "utf8"))) {
    assert.ok(Date.now() < deadline, "no load failure in the log:\n" + readFileSync(logFile, "utf8"));
    await sleep(100);
  }
});
