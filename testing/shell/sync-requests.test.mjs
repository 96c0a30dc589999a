// The requests of a sync of the release build signed in to the peer, counted at the peer: the
// page (origin orvu-app://localhost) sends a bearer token to another origin, so the engine asks
// the peer's CORS preflight before a request to an address it has not asked about, and keeps the
// answer as long as the peer's Access-Control-Max-Age allows. A first sync asks at most once
// per address; "Sync now" from the palette a little later asks again about none of the
// listings, whatever the engine's short default would have kept.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";

import { installStandInBrowser } from "./default-browser.mjs";
import { notesOnDevice } from "./device-notes.mjs";
import { startPeerProcess } from "./peer-process.mjs";
import { startShell } from "./webdriver.mjs";
import { viewableWindows } from "./x11.mjs";
import { until as waitUntil } from "./until.mjs";

const run = promisify(execFile);
const binary = process.env.ORVU_BINARY;
const noteCount = 120;

let peer;
let browser;
let shell;

const until = (what, check) => waitUntil(what, check, 90_000);

const keys = async (...chords) => {
  const window = viewableWindows("Orvu")[0];
  assert.ok(window, "the main window is shown");
  await run(process.env.ORVU_XTEST, ["--focus", String(window.id), ...chords]);
};


/** The peer's log since the last clear: REST requests by address, and the preflights answered. */
async function counted() {
  const { requests, preflights } = await peer.control("requests");
  const rest = requests.filter((r) => !r.path.startsWith("/api/auth/"));
  return { rest, addresses: new Set(rest.map((r) => `${r.method} ${r.path}`)).size, preflights };
}

before(async () => {
  peer = await startPeerProcess();
  await peer.control("seed", { count: noteCount, user: "ada" });
  const settingsDir = path.join(process.env.XDG_CONFIG_HOME, "app.orvunotes.desktop");
  mkdirSync(settingsDir, { recursive: true });
  writeFileSync(path.join(settingsDir, "settings.json"), JSON.stringify({ apiBaseUrl: `${peer.url}/` }));
  browser = installStandInBrowser({ binary });
  shell = await startShell({ binary });
});
after(async () => {
  await shell?.stop();
  await peer?.stop();
});

test("a first sync asks the preflight at most once per address, and Sync now later asks none about the listings", async () => {
  await shell.waitFor(`return document.body.innerText.includes("Continue in your browser")`, { timeoutMs: 90_000 });
  await peer.control("clearLog");
  browser.choose({ account: "ada" });
  assert.equal(
    await shell.execute(`const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Continue in your browser"); b?.click(); return !!b;`),
    true,
  );
  await browser.waitForVisits(1);
  await until(`${noteCount} notes on the device`, async () => (await notesOnDevice(shell)) >= noteCount);
  const first = await counted();
  assert.ok(first.rest.filter((r) => r.method === "GET" && /^\/notes\/[^/?]+$/.test(r.path)).length >= noteCount, "every note was fetched");
  assert.ok(first.preflights <= first.addresses, `${first.preflights} preflights for ${first.addresses} addresses`);

  // Longer than the engine keeps a preflight's answer when the server names no age.
  await sleep(6_000);
  await peer.control("clearLog");
  const field = () => shell.findElement('[role="combobox"][aria-label="Type a command or note title"]');
  await keys("ctrl+45"); // the K key
  await until("the palette", async () => (await field()) !== null);
  await shell.command("POST", `/element/${Object.values(await field())[0]}/value`, { text: "sync now" });
  await until("Sync now first", () => shell.execute(`return document.querySelector(".palette [role=option]")?.getAttribute("aria-label") === "Sync now"`));
  await keys("Return");
  const listings = await until("the second sync's listings", async () => {
    const { rest } = await counted();
    const lists = rest.filter((r) => r.method === "GET" && (r.path.startsWith("/notes?") || r.path.startsWith("/notes/shared")));
    return lists.length >= 4 && rest.every((r) => r.status !== 0) && lists;
  });
  const second = await counted();
  assert.ok(listings.length >= 4);
  assert.equal(second.preflights, 0, `the second sync asked ${second.preflights} preflights for ${JSON.stringify(second.rest.map((r) => r.path))}`);
});
