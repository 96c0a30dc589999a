// Keys in the real shell, pressed through XTest as a keyboard would: the standard Edit keys
// reach the page first, as in a browser, and a menu shortcut with Shift and a digit fires.
// The page is a plain CodeMirror editor over a 5,000-line document, which renders only the
// lines in view: Select All and Copy must be the editor's own, not the web view's editing
// commands, or the clipboard would hold only the lines in the DOM. The development build
// loads the page from a small server here (the editor's modules from web/node_modules).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";
import { viewableWindows } from "./x11.mjs";

const run = promisify(execFile);
const modules = path.join(process.env.ORVU_SOURCE_DIR, "web", "node_modules");
const LINES = 5000;

// Bare module names → their files, for the page's import map: the editor packages and what
// they import, each package's own ES module entry.
function importMap(roots) {
  const imports = {};
  const visit = (name) => {
    if (imports[name]) return;
    const pkg = JSON.parse(readFileSync(path.join(modules, name, "package.json"), "utf8"));
    const dot = pkg.exports?.["."];
    const entry = (typeof dot === "string" ? dot : dot?.import?.default ?? dot?.import ?? dot?.default) ?? pkg.module ?? pkg.main;
    imports[name] = `/node_modules/${name}/${entry.replace(/^\.\//, "")}`;
    for (const dep of Object.keys(pkg.dependencies ?? {})) visit(dep);
  };
  roots.forEach(visit);
  return { imports };
}

const pageScript = `
import { EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
const doc = Array.from({ length: ${LINES} }, (_, i) => "line " + (i + 1)).join("\\n");
window.__keys = [];
document.addEventListener("keydown", (e) => window.__keys.push((e.ctrlKey ? "Ctrl+" : "") + (e.shiftKey ? "Shift+" : "") + e.code), true);
window.__view = new EditorView({
  parent: document.getElementById("editor"),
  state: EditorState.create({ doc, extensions: [history(), keymap.of([...defaultKeymap, ...historyKeymap])] }),
});
window.__view.focus();
window.__menuEvents = [];
window.__ORVU__.listen("menu-action-triggered", (e) => window.__menuEvents.push(e.payload)).then(() => {
  window.__listening = true;
  return window.__ORVU__.invoke("plugin:window|show");
});
`;

function pageHtml() {
  const map = importMap(["@codemirror/state", "@codemirror/view", "@codemirror/commands"]);
  return `<!doctype html><html><head><meta charset="utf-8"><title>Orvu</title>
<style>html, body { margin: 0; } .cm-editor { height: 300px; } .cm-scroller { overflow: auto; }</style>
<script type="importmap">${JSON.stringify(map)}</script>
<script type="module" src="/page.js"></script></head><body><div id="editor"></div></body></html>`;
}

let server;
let shell;
let windowId;

const keys = (...chords) => run(process.env.ORVU_XTEST, ["--focus", windowId, ...chords]);
const clipboard = () =>
  run("xclip", ["-o", "-selection", "clipboard"], { timeout: 10_000, maxBuffer: 1 << 24 }).then(
    (r) => r.stdout,
    () => "",
  );

before(async () => {
  server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    if (url.pathname === "/") {
      res.writeHead(200, { "content-type": "text/html" }).end(pageHtml());
    } else if (url.pathname === "/page.js") {
      res.writeHead(200, { "content-type": "text/javascript" }).end(pageScript);
    } else if (url.pathname.startsWith("/node_modules/") && !url.pathname.includes("..")) {
      try {
        const body = readFileSync(path.join(modules, url.pathname.slice("/node_modules/".length)));
        res.writeHead(200, { "content-type": "text/javascript" }).end(body);
      } catch {
        res.writeHead(404).end();
      }
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: `${origin}/` } });
  await shell.waitFor("return window.__listening === true && !!window.__view", { timeoutMs: 60_000 });
  const deadline = Date.now() + 60_000;
  while (!(windowId = viewableWindows("Orvu")[0]?.id)) {
    assert.ok(Date.now() < deadline, "the main window was never shown");
    await sleep(50);
  }
});

after(async () => {
  await shell?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

test("Ctrl+A then Ctrl+C put the whole virtualised document on the clipboard", async () => {
  const rendered = await shell.execute("return window.__view.contentDOM.querySelectorAll('.cm-line').length");
  assert.ok(rendered < LINES, `the editor renders only the lines in view (${rendered})`);
  await keys("ctrl+38", "ctrl+54"); // the A and C keys
  let copied = "";
  const deadline = Date.now() + 30_000;
  while ((copied = await clipboard()).split("\n").length < LINES && Date.now() < deadline) await sleep(100);
  const lines = copied.split("\n");
  assert.equal(lines.length, LINES);
  assert.equal(lines[0], "line 1");
  assert.equal(lines.at(-1), `line ${LINES}`);
  const seen = await shell.execute("return window.__keys.slice()");
  assert.ok(seen.includes("Ctrl+KeyA") && seen.includes("Ctrl+KeyC"), `the page saw ${JSON.stringify(seen)}`);
  assert.deepEqual(await shell.execute("return window.__menuEvents.slice()"), []);
});

test("Ctrl+Z goes to the editor's history", async () => {
  await shell.execute("window.__view.dispatch({ selection: { anchor: 0 } })");
  await keys("x");
  await shell.waitFor("return window.__view.state.doc.line(1).text === 'xline 1'");
  await keys("ctrl+52"); // the Z key
  await shell.waitFor("return window.__view.state.doc.line(1).text === 'line 1'");
  assert.ok((await shell.execute("return window.__keys.slice()")).includes("Ctrl+KeyZ"));
});

test("the Toggle Sidebar shortcut, Ctrl+Shift+1, fires although Shift makes the key type !", async () => {
  await keys("ctrl+shift+10");
  await shell.waitFor("return window.__menuEvents.length >= 1");
  assert.deepEqual(await shell.execute("return window.__menuEvents.slice()"), ["toggleSidebar"]);
  // The menu took the key: the page never saw it.
  assert.ok(!(await shell.execute("return window.__keys.slice()")).includes("Ctrl+Shift+Digit1"));
});
