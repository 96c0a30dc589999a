// The editor under a person's hands, in the app in Chromium against the peer: every key and
// click here is a real input event, and the note must hold exactly what was typed.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  peer.control.act({ op: "create", as: "ada", body: "# Garden\nbeans and peas" });
  peer.control.act({ op: "create", as: "ada", body: "# Scratch\n" });
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signInThroughPeer(page, peer);
  await page.locator("#pane-list [role=option]").nth(1).waitFor();
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const editor = () => page.locator("#pane-editor");
const content = () => page.locator("#pane-editor .cm-content");
/** The open editor's text, read from its view. */
const doc = () => page.evaluate(() => (document.querySelector("#pane-editor .cm-content") as any).cmTile.root.view.state.doc.toString() as string);

/** Opens the note titled `title` and replaces its text by `body` (typed), the caret at its end. */
async function openScratch(title: string): Promise<void> {
  await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
  await expect.poll(() => editor().getAttribute("aria-label")).toBe(`Editor: ${title}`);
  await content().click();
  await page.keyboard.press("Control+End");
}

describe("typing a table row by row", () => {
  it("keeps every typed row in the table's text, in order, and a paragraph after it", async () => {
    await openScratch("Scratch");
    const rows = ["| Item | Cost | Status |", "| --- | ---: | --- |", "| Pen | 2 | ok |", "| Ink | 10 | low |"];
    const widgets = () => editor().locator(".cm-md-table-widget").count();
    for (const row of rows) {
      await page.keyboard.type(row);
      // The table the user is typing stays text, also on the line its line break opened.
      expect(await widgets()).toBe(0);
      await page.keyboard.press("Enter");
      expect(await widgets()).toBe(0);
    }
    await page.keyboard.press("Enter");
    await page.keyboard.type("After the table.");
    expect(await doc()).toBe(`# Scratch\n${rows.join("\n")}\n\nAfter the table.`);
    // Typed past, it shows as a table.
    await expect.poll(widgets).toBe(1);
  });
});
