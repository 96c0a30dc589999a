// The font families this machine lacks, in WebKitGTK: the first start finds them once its first
// screen is up and keeps them, never an installed one (fontconfig's own list is the oracle), and
// the next start's lists leave them out from the first layout on.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { startShell } from "./webdriver.mjs";

const binary = process.env.ORVU_BINARY;
const key = "orvu.missing-font-families.v1";
const installed = new Set(execFileSync("fc-list", [":", "family"], { encoding: "utf8" }).split(/[\n,]/).map((f) => f.trim()).filter(Boolean));
// The chrome's list on Linux, as the token stylesheet writes it for the shell.
const uiList = ["system-ui", "Roboto Flex", "Roboto", "Cantarell", "Noto Sans", "sans-serif"];
const keywords = new Set(["system-ui", "sans-serif"]);
let shell;

after(async () => {
  await shell?.stop();
});

async function storedMissing() {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const value = await shell.execute(`return localStorage.getItem(${JSON.stringify(key)})`);
    if (value !== null) return JSON.parse(value);
    if (Date.now() > deadline) throw new Error("the missing families were never stored");
    await sleep(250);
  }
}

test("the families found missing are kept, and the next start's lists leave them out", async () => {
  shell = await startShell({ binary });
  const missing = await storedMissing();
  for (const family of missing) assert.ok(!installed.has(family), `${family} is installed, yet found missing`);
  for (const family of uiList.slice(1, -1)) {
    if (!installed.has(family)) assert.ok(missing.includes(family), `${family} is not installed, yet not found missing`);
  }
  // The web engine writes local storage to disk a moment after the page sets it.
  await sleep(3000);
  await shell.stop();

  shell = await startShell({ binary });
  await shell.waitFor("return document.documentElement.getAttribute('data-platform') === 'linux'");
  const list = await shell.execute(`return getComputedStyle(document.documentElement).getPropertyValue("--font-family-ui").trim()`);
  const expected = uiList.filter((family) => !missing.includes(family)).map((f) => (keywords.has(f) ? f : `"${f}"`));
  assert.equal(list, expected.join(", "));
});
