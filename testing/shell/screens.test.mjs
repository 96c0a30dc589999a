// The browsing screens in the release build's own web view, signed in against the peer
// through the session's browser: the menu's Find focuses the search with its text selected,
// the tag tree and the list by keyboard, search with its live count, New Note reaching the
// peer, Delete with Undo (and no Delete on another's note), a tag link from a second launch
// opening the tag with its ancestors expanded, and no policy violation on the way.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { installStandInBrowser } from "./default-browser.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_BINARY;
let peer;
let browser;
let shell;

const probe = (message) =>
  shell.executeAsync(
    `window.webkit.messageHandlers.orvuMenuProbe.postMessage(${JSON.stringify(message)}).then(done, (e) => done({ probeError: String(e) }))`,
  );

const keyCodes = { Delete: "\uE017", ArrowDown: "\uE015", Home: "\uE011", End: "\uE010", Enter: "\uE007" };
async function press(key) {
  const value = keyCodes[key] ?? key;
  await shell.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
  await shell.command("DELETE", "/actions").catch(() => {});
}

const selectedTitle = () => shell.execute(`return document.querySelector("#pane-list [role=option][aria-selected=true] .cell-title")?.textContent.trim() ?? null`);
const waitForList = (name) => shell.waitFor(`return document.querySelector("#pane-list [role=listbox]")?.getAttribute("aria-label") === ${JSON.stringify(name)}`, { timeoutMs: 60_000 });

async function peerNotes() {
  return (await peer.control("notes")).notes;
}

async function untilPeer(check, what) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const notes = await peerNotes();
    if (check(notes)) return notes;
    if (Date.now() > deadline) throw new Error(`${what}: ${JSON.stringify(notes.map((n) => [n.body.slice(0, 30), n.trashed]))}`);
    await sleep(200);
  }
}

before(async () => {
  peer = await startPeerProcess();
  await peer.control("reset");
  for (const body of [
    "# Acme kickoff\nagenda and budget\n#projects/acme",
    "# Garden plan\nbeds and budget\n#projects/garden",
    "# Groceries\n- [ ] milk\n- [x] bread",
  ]) {
    await peer.control("act", { op: "create", as: "ada", body });
  }
  const bo = await peer.control("act", { op: "create", as: "bo", body: "# From Bo\nour budget" });
  await peer.control("act", { op: "share", as: "bo", note: bo.id, with: "ada", role: "editor" });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary });
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 60_000 });
  // Every violation from here on, across the sign-in and the screens.
  await shell.execute(`window.__violations = []; document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective + " " + e.blockedURI));`);
  browser.choose({ account: "ada" });
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Continue in your browser")).click()`);
  const [visit] = await browser.waitForVisits(1);
  assert.equal(visit.error, undefined, visit.error);
  await waitForList("Notes: 4 notes");
});

after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("the menu's Find focuses the search with its text selected", async () => {
  const field = await shell.findElement("#pane-list input[type=search]");
  await shell.command("POST", `/element/${Object.values(field)[0]}/value`, { text: "budget" });
  await shell.waitFor(`return document.querySelector("#pane-list .filter-count")?.innerText === "3 notes, 3 matches"`);
  await shell.execute(`document.querySelector("#pane-list [role=listbox]").focus()`);
  assert.equal(await probe({ op: "activate", id: "app.find" }), true);
  await shell.waitFor(`const f = document.activeElement;
    return f?.matches("#pane-list input[type=search]") && f.selectionStart === 0 && f.selectionEnd === f.value.length && f.value === "budget"`);
  // Escape clears the search and hands the focus to the list.
  await press("\uE00C");
  await waitForList("Notes: 4 notes");
  assert.equal(await shell.execute(`return document.activeElement?.getAttribute("role")`), "listbox");
});

test("the tag tree and the list by keyboard", async () => {
  // The tree's one tab stop, then into the projects tag's children.
  await shell.execute(`document.querySelector("[role=treeitem][tabindex='0']").focus()`);
  assert.match(await shell.execute(`return document.activeElement.getAttribute("aria-label")`), /^projects, 2 notes$/);
  await press("\uE014"); // ArrowRight expands
  await shell.waitFor(`return document.activeElement.getAttribute("aria-expanded") === "true"`);
  await press("\uE014"); // ArrowRight again moves into the first child
  await shell.waitFor(`return /^projects\\/acme, 1 note$/.test(document.activeElement.getAttribute("aria-label"))`);
  await press("Enter");
  await waitForList("acme: 1 note");
  assert.equal(await selectedTitle(), "Acme kickoff");
  await shell.execute(`[...document.querySelectorAll("#pane-sidebar nav .row")].find((r) => r.querySelector(".lb")?.textContent === "Notes").click()`);
  await waitForList("Notes: 4 notes");
  await shell.execute(`document.querySelector("#pane-list [role=listbox]").focus()`);
  await press("Home");
  const first = await selectedTitle();
  await press("End");
  const last = await selectedTitle();
  assert.notEqual(first, last);
  const active = await shell.execute(`return document.querySelector("#pane-list [role=listbox]").getAttribute("aria-activedescendant")`);
  assert.equal(await shell.execute(`return document.getElementById(arguments[0])?.querySelector(".cell-title").textContent.trim()`, [active]), last);
});

test("New Note from the menu makes a note that reaches the peer", async () => {
  assert.equal(await probe({ op: "activate", id: "app.new-note" }), true);
  await waitForList("Notes: 5 notes");
  await shell.waitFor(`return !!document.querySelector("#pane-editor .cm-content")`);
  // The new note's editor may be rebuilt between finding and typing: typeInto finds it again.
  await shell.typeInto("#pane-editor .cm-content", "Made from the menu");
  await untilPeer((notes) => notes.some((n) => n.body === "Made from the menu"), "the new note did not reach the peer");
});

test("Delete moves the user's note to the Trash and Undo brings it back; another's note stays", async () => {
  const cell = (title) => `[...document.querySelectorAll("#pane-list [role=option]")].find((c) => c.querySelector(".cell-title").textContent.trim() === ${JSON.stringify(title)})`;
  // Chosen by a click, then the keys go to the list.
  const choose = async (title) => {
    await shell.execute(`${cell(title)}.click(); document.querySelector("#pane-list [role=listbox]").focus()`);
    await shell.waitFor(`return document.activeElement?.getAttribute("role") === "listbox" && ${cell(title)}.getAttribute("aria-selected") === "true"`);
  };
  await choose("From Bo");
  await press("Delete");
  await choose("Groceries");
  await press("Delete");
  // One of five went: the Delete on another's note did nothing (the peer keeps it below).
  await waitForList("Notes: 4 notes");
  assert.ok(await shell.execute(`return !!${cell("From Bo")}`));
  await untilPeer((notes) => notes.find((n) => n.body.startsWith("# Groceries"))?.trashed === true, "the trash did not reach the peer");
  await shell.waitFor(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Undo")`);
  await shell.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Undo").click()`);
  await waitForList("Notes: 5 notes");
  assert.equal(await selectedTitle(), "Groceries");
  const notes = await untilPeer((all) => all.find((n) => n.body.startsWith("# Groceries"))?.trashed === false, "the restore did not reach the peer");
  assert.equal(notes.find((n) => n.body.startsWith("# From Bo")).trashed, false);
});

test("a second launch with a tag link shows the tag with its ancestors expanded", async () => {
  // Collapse the projects node first, so the link has something to expand.
  const expanded = await shell.execute(`return document.querySelector("[role=treeitem][aria-label^='projects,']").getAttribute("aria-expanded")`);
  if (expanded === "true") await shell.execute(`document.querySelector("[role=treeitem][aria-label^='projects,'] .tw-hit").click()`);
  await shell.waitFor(`return document.querySelector("[role=treeitem][aria-label^='projects,']").getAttribute("aria-expanded") === "false"`);
  const second = spawnSync(binary, ["orvu://tag/projects/acme"], { encoding: "utf8", timeout: 60_000 });
  assert.equal(second.status, 0, `status ${second.status}: ${second.stderr}`);
  await waitForList("acme: 1 note");
  assert.equal(await shell.execute(`return document.querySelector("[role=treeitem][aria-label^='projects,']").getAttribute("aria-expanded")`), "true");
  assert.equal(await shell.execute(`return document.querySelector("[role=treeitem][aria-selected=true]")?.getAttribute("aria-label")`), "projects/acme, 1 note");
});

test("no policy violation on the way", async () => {
  assert.deepEqual(await shell.execute("return window.__violations"), []);
});
