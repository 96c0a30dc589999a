// Export, sharing and the palette of the release build signed in to the peer, the save dialog
// answered by the harness (ORVU_TEST_SAVE_DIALOG): Export All Notes from the menu writes an
// archive of mode 0600 that unzip and Python read; Ctrl+K offers "Use dark appearance" and
// "Appearance…", which opens the Settings window; the Settings window's export saves from the
// main window; Copy link in the sharing dialog reaches the X clipboard; a cancelled dialog
// writes nothing. The tests run in order on one shell, restarted once for the cancel.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { viewableWindows } from "./x11.mjs";
import { until } from "./until.mjs";

const run = promisify(execFile);
const binary = process.env.ORVU_BINARY;
const saveDir = mkdtempSync(path.join(os.tmpdir(), "orvu-saved-"));
const two = (n) => String(n).padStart(2, "0");
const today = new Date();
const archiveName = `Orvu Export ${today.getFullYear()}-${two(today.getMonth() + 1)}-${two(today.getDate())}.zip`;
const archive = path.join(saveDir, archiveName);

let peer;
let browser;
let shell;
let mainHandle;
let noteId;

const probe = (message) =>
  shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );
const clickButton = (name) =>
  shell.execute(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`,
    [name],
  );
const keys = async (...chords) => {
  const window = viewableWindows("Orvu")[0];
  assert.ok(window, "the main window is shown");
  await run(process.env.ORVU_XTEST, ["--focus", String(window.id), ...chords]);
};
const clipboard = () =>
  run("xclip", ["-o", "-selection", "clipboard"], { timeout: 10_000 }).then(
    (r) => r.stdout,
    () => "",
  );


// The shell's log lines: its log files, or its standard output through the driver.
const logDir = path.join(process.env.XDG_DATA_HOME, "app.orvunotes.desktop", "logs");
function logText() {
  const files = existsSync(logDir) ? readdirSync(logDir).map((f) => readFileSync(path.join(logDir, f), "utf8")).join("") : "";
  return files + shell.output();
}

async function singleInstanceNameReleased() {
  await until("the single-instance name to be released", async () => {
    const out = execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", "app.orvunotes.desktop.SingleInstance"], { encoding: "utf8" });
    return out.includes("false");
  }, 30_000);
}

/** The saved archive read back: unzip's test, its extracted files, and Python's names. */
function readArchive(file) {
  execFileSync("unzip", ["-t", "-q", file]);
  const out = mkdtempSync(path.join(os.tmpdir(), "orvu-unzipped-"));
  try {
    execFileSync("unzip", ["-q", file, "-d", out]);
    const files = {};
    const walk = (dir, prefix) => {
      for (const name of readdirSync(dir, { withFileTypes: true })) {
        if (name.isDirectory()) walk(path.join(dir, name.name), `${prefix}${name.name}/`);
        else files[`${prefix}${name.name}`] = readFileSync(path.join(dir, name.name), "utf8");
      }
    };
    walk(out, "");
    const names = execFileSync("python3", ["-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; print('\\n'.join(z.namelist()))", file], { encoding: "utf8" });
    return { files, names: names.trim().split("\n") };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

before(async () => {
  peer = await startPeerProcess();
  ({ id: noteId } = await peer.control("act", { op: "create", as: "ada", body: "# Café ☕\nnoir" }));
  const { id: kept } = await peer.control("act", { op: "create", as: "ada", body: "# Kept\nin the archive folder" });
  await peer.control("act", { op: "archive", as: "ada", note: kept, value: true });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary, env: { ORVU_TEST_SAVE_DIALOG: saveDir } });
  mainHandle = await shell.windowHandle();
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
  rmSync(saveDir, { recursive: true, force: true });
});

test("signs in and lists the peer's notes", async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 90_000 });
  browser.choose({ account: "ada" });
  assert.equal(await clickButton("Continue in your browser"), true);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await shell.waitFor(`return document.getElementById("pane-list")?.innerText.includes("Café ☕")`, { timeoutMs: 90_000 });
});

test("Export All Notes from the menu writes an archive of mode 0600 that unzip and Python read", async () => {
  assert.equal(await probe({ op: "activate", id: "app.export-notes" }), true);
  await until("the archive", async () => existsSync(archive));
  assert.equal(statSync(archive).mode & 0o777, 0o600);
  const { files, names } = readArchive(archive);
  assert.deepEqual(files, { "Café ☕.md": "# Café ☕\nnoir", "Archive/Kept.md": "# Kept\nin the archive folder" });
  assert.deepEqual(names, ["Café ☕.md", "Archive/Kept.md"]);
  // Nothing but the archive: no temporary file is left beside it.
  assert.deepEqual(readdirSync(saveDir), [archiveName]);
});

test("Ctrl+K offers Use dark appearance, and Appearance… opens the Settings window", async () => {
  const field = () => shell.findElement('[role="combobox"][aria-label="Type a command or note title"]');
  const options = () => shell.execute(`return [...document.querySelectorAll(".palette [role=option]")].map((o) => o.getAttribute("aria-label"))`);
  await keys("ctrl+45"); // the K key
  await until("the palette", async () => (await field()) !== null);
  await shell.command("POST", `/element/${Object.values(await field())[0]}/value`, { text: "dark" });
  await until("the dark appearance item first", async () => (await options())[0] === "Use dark appearance");
  await keys("Return");
  await until("the dark appearance", () => shell.execute(`return document.documentElement.dataset.appearance === "dark"`));

  await keys("ctrl+45");
  await until("the palette", async () => (await field()) !== null);
  await shell.command("POST", `/element/${Object.values(await field())[0]}/value`, { text: "appearance" });
  await until("the Appearance section item", async () => (await options()).includes("Appearance…"));
  await shell.execute(`[...document.querySelectorAll(".palette [role=option]")].find((o) => o.getAttribute("aria-label") === "Appearance…").click()`);
  await until("the Settings window", async () => (await probe({ op: "windows" })).includes("settings"));
});

test("the Settings window's export saves from the main window", async () => {
  rmSync(archive);
  const settings = await until("the Settings web view", async () => (await shell.windowHandles()).find((h) => h !== mainHandle));
  await shell.switchToWindow(settings);
  await until("the General section", () => clickButton("General"));
  await until("the export button", () => clickButton("Export all notes…"));
  await shell.waitFor(`return document.body.innerText.includes("Exporting from the main Orvu window.")`);
  await until("the archive", async () => existsSync(archive));
  assert.deepEqual(Object.keys(readArchive(archive).files).sort(), ["Archive/Kept.md", "Café ☕.md"]);
  await shell.switchToWindow(mainHandle);
});

test("Copy link in the sharing dialog puts the note's new link on the X clipboard", async () => {
  await shell.execute(`[...document.querySelectorAll("#pane-list [role=option], #pane-list .cell")].find((c) => c.textContent.includes("Café ☕"))?.click()`);
  await keys("ctrl+shift+39"); // the S key
  await until("the sharing dialog", () => shell.execute(`return !!document.querySelector(".dialog.share .person .role.fixed")`));
  const copy = await shell.findElement(".dialog.share footer button");
  assert.equal(await shell.execute(`return document.querySelector(".dialog.share footer button").textContent.trim()`), "Copy link");
  await shell.command("POST", `/element/${Object.values(copy)[0]}/click`, {});
  await shell.waitFor(`return document.querySelector(".dialog.share [role=status]")?.textContent === "Link copied." || document.querySelector(".dialog.share .err")?.textContent`);
  const copied = await until("the link on the clipboard", async () => {
    const text = await clipboard();
    return text.startsWith(`${peer.url}/s#`) && text;
  }, 30_000);
  const { requests } = await peer.control("requests");
  assert.ok(requests.some((r) => r.method === "POST" && r.path.endsWith(`/notes/${noteId}/share-links`)), "a link was made");
  assert.match(copied, /\/s#[0-9a-f]{32}$/);
});

test("a cancelled save dialog writes nothing and says nothing", async () => {
  rmSync(archive);
  await shell.stop();
  await singleInstanceNameReleased();
  shell = await startShell({ binary, env: { ORVU_TEST_SAVE_DIALOG: "cancel" } });
  await shell.waitFor(`return document.getElementById("pane-list")?.innerText.includes("Café ☕")`, { timeoutMs: 90_000 });
  assert.equal(await probe({ op: "activate", id: "app.export-notes" }), true);
  await until("the dialog's answer", async () => logText().includes("the test harness answered the save dialog (cancel)"));
  // One more round trip through the bridge: the export's own answer has reached the page by then.
  await shell.executeAsync(`window.__ORVU__.invoke("app_info", {}).then(() => done(true), () => done(true))`);
  assert.deepEqual(readdirSync(saveDir), []);
  assert.ok(!(await shell.execute("return document.body.innerText")).includes("Exported"));
});
