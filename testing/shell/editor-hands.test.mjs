// The editor under real key events in the release build's own web view, signed in against the
// peer: a table typed row by row keeps every row where it was typed, with a paragraph after it;
// Return right after a note link's first letters picks the highlighted note; a closing fence
// typed after an indented code line closes the block; a click on a rendered formula or diagram
// puts the caret into its source, and Up from below a diagram walks its source line by line.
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
const fence = "`".repeat(3);
const rendered = ["# Rendered", "The area $x^2+y^2$ of it.", "", "## Flow", `${fence}mermaid`, "graph TD", "A-->B", fence, "Below the diagram."].join("\n");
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
  for (const body of ["# Garden\nbeans and peas", "# Scratch\n", "# Links\n", "# Fences\n", rendered]) await peer.control("act", { op: "create", as: "ada", body });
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
  await shell.waitFor(`return document.querySelector("#pane-list [role=listbox]")?.getAttribute("aria-label") === "Notes: 5 notes"`, { timeoutMs: 60_000 });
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

test("a closing fence typed after an indented code line closes the block", async () => {
  await open("Fences");
  await shell.typeInto("#pane-editor .cm-content", `${fence}${enter}    code${enter}${fence}${enter}after`);
  const expected = `# Fences\n${fence}\n    code\n${fence}\nafter`;
  await until(async () => ({ ok: (await doc()) === expected, text: await doc() }), "the closed block");
});

test("a click on a rendered formula or diagram puts the caret into its source; Up walks a diagram's source", async () => {
  await open("Rendered");
  const head = () => shell.execute(`return document.querySelector("#pane-editor .cm-content").cmTile.root.view.state.selection.main.head`);
  const line = async () => rendered.slice(0, await head()).split("\n").length;
  const lineOf = (text) => rendered.slice(0, rendered.indexOf(text)).split("\n").length;
  for (const [selector, from, to] of [
    [".cm-md-math-inline", rendered.indexOf("x^2"), rendered.indexOf("$ of")],
    [".cm-md-diagram", rendered.indexOf("graph TD"), rendered.indexOf("A-->B") + 5],
  ]) {
    await shell.waitFor(`return !!document.querySelector("#pane-editor ${selector}")`, { timeoutMs: 30_000 });
    const element = Object.values(await shell.findElement(`#pane-editor ${selector}`))[0];
    await shell.command("POST", `/element/${element}/click`, {});
    const caret = await head();
    assert.ok(caret >= from && caret <= to, `${selector}: caret at ${caret}, not within ${from}-${to}`);
    // Away again: the caret to the last line, below the diagram.
    await shell.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "\uE010" }, { type: "keyUp", value: "\uE010" }, { type: "keyUp", value: "\uE009" }] }] });
    await shell.command("DELETE", "/actions").catch(() => {});
    await shell.waitFor(`return document.querySelectorAll("#pane-editor .cm-md-diagram").length === 1 && !document.querySelector("#pane-editor .cm-line.cm-md-fence")`);
  }
  const lines = [];
  for (let i = 0; i < 4; i++) {
    await shell.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "\uE013" }, { type: "keyUp", value: "\uE013" }] }] });
    await shell.command("DELETE", "/actions").catch(() => {});
    await sleep(50);
    lines.push(await line());
  }
  assert.deepEqual(lines, [lineOf(`${fence}\nBelow`), lineOf("A-->B"), lineOf("graph TD"), lineOf(`${fence}mermaid`)]);
});
