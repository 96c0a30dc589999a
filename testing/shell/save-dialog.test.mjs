// The native save dialog of an export, as the user meets it (not the harness's scripted one):
// titled "Export All Notes", one "Zip archive" filter, the suggested name filled in, attached
// to the main window; seen and answered through the accessibility tree. Saving writes the
// archive where the dialog said; cancelling answers false and writes nothing.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";
import { viewableWindows } from "./x11.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const run = promisify(execFile);
const atspi = async (...args) => JSON.parse((await run("/usr/bin/python3", [path.join(here, "atspi.py"), ...args])).stdout);
const folder = path.join(process.env.ORVU_SESSION_DIR, "exports");
let shell;

before(async () => {
  mkdirSync(folder, { recursive: true });
  // The accessibility tree is how this test sees the dialog.
  delete process.env.NO_AT_BRIDGE;
  shell = await startShell({ binary: process.env.ORVU_BINARY });
  await shell.waitFor("return !!window.__ORVU__");
});
after(async () => {
  await shell?.stop();
});

// Starts an export of `bytes` named `fileName`; answers the call's outcome when it settles.
async function startExport(fileName, bytes) {
  await shell.execute(`window.__export = null;
    window.__ORVU__.invoke("save_export", { fileName: ${JSON.stringify(fileName)}, bytes: new Uint8Array(${JSON.stringify(bytes)}) })
      .then((v) => (window.__export = { ok: v }), (e) => (window.__export = { err: e }));`);
  return () => shell.waitFor("return window.__export", { timeoutMs: 30_000 });
}

async function shownDialog() {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const dialog = (await atspi("dialogs")).find((d) => d.role === "file chooser");
    if (dialog) return dialog;
    assert.ok(Date.now() < deadline, "no save dialog came");
    await sleep(100);
  }
}

function xWindow(title) {
  const [window] = viewableWindows(title);
  assert.ok(window, `no window titled ${title} on screen`);
  return window.id;
}

test("the dialog is titled, filtered and parented as an export's; saving writes the archive there", async () => {
  const outcome = await startExport("Orvu Export 2026-12-18.zip", [80, 75, 5, 6, 0, 255]);
  const dialog = await shownDialog();
  assert.equal(dialog.name, "Export All Notes");
  assert.ok(dialog.texts.includes("Orvu Export 2026-12-18.zip"), JSON.stringify(dialog.texts));
  assert.ok(dialog.combos.includes("Zip archive"), JSON.stringify(dialog.combos));
  // Attached to the main window (its X window is the dialog's transient parent).
  const parent = execFileSync("xprop", ["-id", xWindow("Export All Notes"), "WM_TRANSIENT_FOR"], { encoding: "utf8" });
  assert.match(parent, new RegExp(`window id # ${xWindow("Orvu")}\\b`));

  const target = path.join(folder, "Orvu Export 2026-12-18.zip");
  assert.equal(await atspi("fill", "file chooser", target), true);
  assert.equal(await atspi("press", "file chooser", "Save"), true);
  assert.deepEqual(await outcome(), { ok: true });
  assert.deepEqual([...readFileSync(target)], [80, 75, 5, 6, 0, 255]);
  assert.equal(statSync(target).mode & 0o777, 0o600);
});

test("cancelling the dialog answers false and writes nothing", async () => {
  const before = readdirSync(folder);
  const outcome = await startExport("second.zip", [1, 2, 3]);
  await shownDialog();
  assert.equal(await atspi("press", "file chooser", "Cancel"), true);
  assert.deepEqual(await outcome(), { ok: false });
  assert.deepEqual(readdirSync(folder), before);
  assert.ok(!existsSync(path.join(process.env.HOME, "second.zip")));
});
