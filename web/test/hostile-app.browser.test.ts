// The whole hostile-text table as notes someone shared into the account, synced from the peer
// into the signed-in app in Chromium and read again after a reload: the app stays usable, every
// note opens, takes a keystroke that reaches the server and gives way to the next, and the page
// never reports an uncaught error.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";
import { hostileTexts } from "./hostile-texts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;
const pageErrors: string[] = [];

type PeerNote = { id: string; body: string };
const peerBody = (id: string) => (peer.control.notes().notes as PeerNote[]).find((n) => n.id === id)?.body ?? "";

const ordinary = "# Shopping\nmilk and bread";
const notes: { name: string; id: string; body: string }[] = [];

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  // A second apart on the peer's clock, oldest first: the list shows the oldest untouched note
  // last, and a note that took a keystroke moves to the top.
  let at = Date.UTC(2026, 2, 1, 9);
  for (const { name, text } of [...hostileTexts(), { name: "an ordinary note", text: ordinary }]) {
    peer.control.clock({ at: new Date((at += 1000)).toISOString() });
    notes.push({ name, id: peer.control.act({ op: "create", as: "ada", body: text }).id as string, body: text });
  }
  peer.control.clock({ at: null });
  context = await harness.browser.newContext({ viewport: { width: 1280, height: 900 } });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  page.on("pageerror", (error) => pageErrors.push(`${error.name}: ${error.message}`.slice(0, 300)));
  await signInThroughPeer(page, peer);
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const rows = () => page.locator("#pane-list [role=option]");
const listLabel = `Notes: ${hostileTexts().length + 1} notes`;

describe("hostile notes in the app", () => {
  it("sync in, survive a reload, and each opens, takes a key and closes", async () => {
    await page.locator(`#pane-list [role=listbox][aria-label='${listLabel}']`).waitFor({ timeout: 60_000 });
    await page.reload();
    await page.locator(`#pane-list [role=listbox][aria-label='${listLabel}']`).waitFor({ timeout: 60_000 });
    await page.locator("#pane-sidebar").waitFor();

    for (const note of notes) {
      // The oldest note not typed in yet is the last row.
      await rows().last().click();
      await page.locator("#pane-editor .cm-content").waitFor();
      await expect.poll(() => page.locator("#pane-list [role=option][aria-selected=true]").count()).toBe(1);
      await page.locator("#pane-editor .cm-content").click({ position: { x: 2, y: 2 } });
      await page.keyboard.press("Control+End");
      await page.keyboard.type("Z");
      await expect.poll(() => peerBody(note.id) === `${note.body}Z`, { timeout: 60_000, message: note.name }).toBe(true);
      expect(pageErrors, note.name).toEqual([]);
      // The list shows the server's answer to the push a moment later, in a batch of its own.
      await expect.poll(() => rows().first().getAttribute("aria-selected"), { message: note.name }).toBe("true");
    }
    // Still usable: the ordinary note reads as it should in its row and in the editor.
    await rows().filter({ hasText: "Shopping" }).click();
    await page.locator("#pane-editor .cm-content", { hasText: "milk and breadZ" }).waitFor();
    expect(pageErrors).toEqual([]);
  }, 900_000);
});
