// The built page inside the real shell's web view: served from the application's own origin
// with its policy, its module scripts and stylesheet loaded, a secure context with working
// storage, and a policy that blocks evaluation but keeps inline styles.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { startShell } from "./webdriver.mjs";
import { probeWriteWorker } from "./write-worker-probe.mjs";

let shell;
before(async () => {
  shell = await startShell({ binary: process.env.ORVU_BINARY });
});
after(() => shell?.stop());

test("the entry page comes from the application origin with the manifest's policy", async () => {
  assert.equal(await shell.url(), "orvu-app://localhost/index.html");
  const answer = await shell.executeAsync(`
    fetch("/index.html").then((r) => done({ status: r.status, type: r.headers.get("content-type"),
      csp: r.headers.get("content-security-policy") }), (e) => done(String(e)));`);
  assert.equal(answer.status, 200);
  assert.match(answer.type, /^text\/html/);
  const policy = Object.fromEntries(answer.csp.split("; ").map((d) => [d.split(" ")[0], d.slice(d.indexOf(" ") + 1)]));
  assert.equal(policy["script-src"], "'self'");
  // A nonce here would make the browser ignore 'unsafe-inline'.
  assert.equal(policy["style-src"], "'self' 'unsafe-inline'");
  assert.equal(policy["default-src"], "'self'");
  assert.equal(policy["frame-src"], "'none'");
});

// The shell keeps a record of violations from document start in automation runs, so the page's
// own load and boot are covered, not only what happens after a test script could listen.
test("the page's own load and boot break no policy rule", async () => {
  await shell.waitFor(`const root = document.getElementById("root"); return !!root && root.childElementCount > 0`);
  // Boot goes on after the first render (app_info, sign-in, stores): give it a moment.
  const violations = await shell.executeAsync(`setTimeout(() => done(window.__ORVU_POLICY_VIOLATIONS__ ?? "no record"), 1000);`);
  assert.deepEqual(violations, []);
});

test("an unknown path answers the entry page", async () => {
  const answer = await shell.executeAsync(`
    Promise.all([fetch("/no/such/page"), fetch("/index.html")]).then(async ([a, b]) =>
      done([a.status, (await a.text()) === (await b.text())]), (e) => done(String(e)));`);
  assert.deepEqual(answer, [200, true]);
});

test("the module scripts ran and the stylesheets applied", async () => {
  const state = await shell.waitFor(`
    const root = document.getElementById("root");
    if (!root || root.childElementCount === 0) return null;
    const modules = [...document.querySelectorAll('script[type="module"][src]')].map((s) => s.src);
    const sheets = [...document.styleSheets].map((s) => s.cssRules.length);
    return { modules, sheets };`);
  assert.ok(state.modules.length >= 1);
  assert.ok(state.modules.every((src) => src.startsWith("orvu-app://localhost/assets/")), state.modules.join());
  assert.ok(state.sheets.length >= 1 && state.sheets.every((n) => n > 0), JSON.stringify(state.sheets));
});

test("a secure context with crypto, localStorage and IndexedDB", async () => {
  const answer = await shell.executeAsync(`
    const result = { secure: window.isSecureContext, uuid: typeof crypto.randomUUID === "function" && crypto.randomUUID().length };
    localStorage.setItem("orvu.test", "kept");
    result.local = localStorage.getItem("orvu.test");
    const open = indexedDB.open("orvu-test", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("notes");
    open.onerror = () => done({ ...result, idb: "open failed: " + open.error });
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction("notes", "readwrite");
      tx.objectStore("notes").put({ body: "# hello" }, "n1");
      tx.oncomplete = () => {
        const read = db.transaction("notes").objectStore("notes").get("n1");
        read.onsuccess = () => done({ ...result, idb: read.result && read.result.body });
        read.onerror = () => done({ ...result, idb: "read failed" });
      };
      tx.onerror = () => done({ ...result, idb: "write failed: " + tx.error });
    };`);
  assert.deepEqual(answer, { secure: true, uuid: 36, local: "kept", idb: "# hello" });
});

// The note cache writes through a worker of its own, a chunk of the embedded build: the shell
// must serve it and the policy let it load and use IndexedDB, or every write falls back to the
// page's thread.
test("the note cache's write worker loads from the embedded build and writes", async () => {
  const assets = path.join(path.dirname(process.env.ORVU_BINARY), "..", "web-dist", "assets");
  const chunk = readdirSync(assets).find((name) => /^note-write-worker-.*\.js$/.test(name));
  assert.ok(chunk, "the build has the write worker's chunk");
  const answer = await probeWriteWorker(shell, `/assets/${chunk}`);
  assert.deepEqual(answer, [{ kind: "ready" }, { kind: "written", id: 1 }]);
});

test("the policy blocks evaluation and inline scripts but allows inline styles", async () => {
  const answer = await shell.executeAsync(`
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
    let evaluated = true;
    try { new Function("return 1")(); } catch { evaluated = false; }
    window.__inlineRan = false;
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.body.append(script);
    const box = document.createElement("div");
    box.setAttribute("style", "width: 123px");
    document.body.append(box);
    const width = box.getBoundingClientRect().width;
    // Violation reports arrive as events a moment later: answer once one came.
    const asked = Date.now();
    const answer = () => violations.length >= 1 || Date.now() - asked > 30000
      ? done({ evaluated, inlineRan: window.__inlineRan, width, violations })
      : setTimeout(answer, 20);
    answer();`);
  assert.equal(answer.evaluated, false);
  assert.equal(answer.inlineRan, false);
  assert.equal(answer.width, 123);
  assert.ok(answer.violations.every((d) => d.startsWith("script-src")), answer.violations.join());
  assert.ok(answer.violations.length >= 1);
  const recorded = await shell.execute("return window.__ORVU_POLICY_VIOLATIONS__.map((v) => v.directive)");
  assert.ok(recorded.some((d) => d.startsWith("script-src")), "the shell's record sees violations: " + recorded.join());
});
