// New-note shortcuts under real X key presses in the release build, signed in against the peer:
// keys typed at once around Ctrl+N land in the note that was open when they were typed, and the
// editor ends on the last new note; a Ctrl+N pressed as soon as the notes show is not lost.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { viewableWindows } from "./x11.mjs";

const run = promisify(execFile);
const binary = process.env.ORVU_BINARY;
const oldNotes = ["# Garden\nbeans and peas", "# Kitchen\nbread"];
let peer;
let browser;
let shell;
let windowId;

// One burst: every chord pressed through XTest at once, as fast as the X server takes them.
const press = (...chords) => run(process.env.ORVU_XTEST, ["--focus", windowId, ...chords]);
const letters = (word) => [...word];

async function until(check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  let value;
  for (;;) {
    value = await check();
    if (value.ok) return value;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(value)}`);
    await sleep(200);
  }
}

// The list's titles from the top and the open note's text.
const shown = () =>
  shell.execute(`
    const rows = [...document.querySelectorAll("#pane-list [role=option]")];
    return {
      titles: rows.map((r) => r.querySelector(".cell-title").textContent.trim()),
      text: document.querySelector("#pane-editor .cm-content")?.cmTile.root.view.state.doc.toString() ?? null,
    };
  `);

async function expectShown(titles, text, what) {
  await until(async () => {
    const now = await shown();
    return { ok: JSON.stringify(now.titles) === JSON.stringify(titles) && now.text === text, ...now };
  }, what);
}

before(async () => {
  peer = await startPeerProcess();
  await peer.control("reset");
  for (const body of oldNotes) await peer.control("act", { op: "create", as: "ada", body });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary });
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  windowId = (await until(async () => ({ ok: viewableWindows("Orvu").length > 0, id: viewableWindows("Orvu")[0]?.id }), "the main window")).id;
});

after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("Ctrl+N bursts with typing around them: each word lands in the note made before it, the editor ends on the last", async () => {
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  // As soon as the signed-in window shows its list.
  await shell.waitFor(`return !!document.querySelector("#pane-list")`, { timeoutMs: 60_000, intervalMs: 20 });
  const bursts = [
    // Two quick Ctrl+N right after sign-in, then typing at once.
    { chords: ["ctrl+n", "ctrl+n", ...letters("hello")], titles: ["hello", "Untitled", "Kitchen", "Garden"], text: "hello" },
    // Words typed between new notes, all in one burst.
    {
      chords: ["ctrl+n", ...letters("one"), "ctrl+n", ...letters("two"), "ctrl+n", ...letters("three")],
      titles: ["three", "two", "one", "hello", "Untitled", "Kitchen", "Garden"],
      text: "three",
    },
  ];
  for (const { chords, titles, text } of bursts) {
    await press(...chords);
    await expectShown(titles, text, chords.join(" "));
  }
  // The notes there before took no key.
  await until(async () => {
    const bodies = (await peer.control("notes")).notes.map((n) => n.body).sort();
    return { ok: ["hello", "one", "two", "three"].every((b) => bodies.includes(b)), bodies };
  }, "the typed notes on the server");
  const bodies = (await peer.control("notes")).notes.map((n) => n.body);
  for (const body of oldNotes) assert.ok(bodies.includes(body), `unchanged: ${JSON.stringify(body)} in ${JSON.stringify(bodies)}`);
});
