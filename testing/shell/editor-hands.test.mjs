// The editor under real key events in the release build's own web view, signed in against the
// peer: a table typed row by row keeps every row where it was typed, with a paragraph after it,
// and Return right after a note link's first letters picks the highlighted note.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_BINARY;
const enter = "\uE007";
let peer;
let browser;
let shell;

const doc = () => shell.execute(`return document.querySelector("#pane-editor .cm-content")?.cmTile.root.view.state.doc.toString() ?? null`);

async function until(check, what) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const value = await check();
    if (value.ok) return value;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(value)}`);
    await sleep(100);
  }
}

async function open(title) {
  await shell.execute(`[...document.querySelectorAll("#pane-list [role=option]")].find((c) => c.querySelector(".cell-title").textContent.trim() === ${JSON.stringify(title)}).click()`);
  await shell.waitFor(`return document.querySelector("#pane-editor")?.getAttribute("aria-label") === ${JSON.stringify(`Editor: ${title}`)}`);
}

before(async () => {
  peer = await startPeerProcess();
  await peer.control("reset");
  for (const body of ["# Garden\nbeans and peas", "# Scratch\n", "# Links\n"]) await peer.control("act", { op: "create", as: "ada", body });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary });
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await shell.waitFor(`return document.querySelector("#pane-list [role=listbox]")?.getAttribute("aria-label") === "Notes: 3 notes"`, { timeoutMs: 60_000 });
});

after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("a table typed row by row, then a paragraph, is the text as typed", async () => {
  await open("Scratch");
  const rows = ["| Item | Cost | Status |", "| --- | ---: | --- |", "| Pen | 2 | ok |", "| Ink | 10 | low |"];
  // The caret starts at the end of a note opened for the first time.
  await shell.typeInto("#pane-editor .cm-content", `${rows.join(enter)}${enter}${enter}After the table.`);
  const expected = `# Scratch\n${rows.join("\n")}\n\nAfter the table.`;
  await until(async () => ({ ok: (await doc()) === expected, text: await doc() }), "the typed table");
  await shell.waitFor(`return document.querySelectorAll("#pane-editor .cm-md-table-widget").length === 1`);
});

test("Return right after a note link's first letters picks the highlighted note", async () => {
  await open("Links");
  await shell.typeInto("#pane-editor .cm-content", `[[Gar${enter} next`);
  await until(async () => ({ ok: (await doc()) === "# Links\n[[Garden]] next", text: await doc() }), "the picked link");
});
