// What the app says about saving and syncing, seen on the screen of the app signed in (with a
// development session) against the real peer: refused notes, a note the engine kept in the
// Trash, a session whose account is not confirmed, a device offline from the start, the open
// note's notice, and the typing that survives a crash of the page.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";

let harness: BrowserHarness;
let peer: Peer;

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
});
afterAll(async () => {
  await harness?.close();
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});

type Link = "up" | "down";

/**
 * A browser profile whose development build reaches the test peer; `link` "down" makes every
 * request to the peer fail as a dropped network does.
 */
async function plainContext(link: { state: Link } = { state: "up" }): Promise<BrowserContext> {
  const own = await harness.browser.newContext();
  const target = new URL(peer.url).origin;
  await own.route(/^http:\/\/127\.0\.0\.1:3000\//, async (route) => {
    if (link.state === "down") return route.abort("internetdisconnected");
    const url = route.request().url().replace("http://127.0.0.1:3000", target);
    try {
      await route.fulfill({ response: await route.fetch({ url }) });
    } catch {
      await route.abort("connectionreset").catch(() => undefined);
    }
  });
  await own.addInitScript(() => localStorage.setItem("orvu.dev-session", "dev-session-browser-test"));
  return own;
}

async function openApp(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
  await page.goto(`${harness.origin}/`);
  await page.locator("#pane-sidebar").waitFor();
  return page;
}

const footer = (page: Page) => page.locator(".sb-foot [role=status]");
const saveMeta = (page: Page) => page.locator("#pane-editor .status .meta.save");
const notice = (page: Page) => page.locator("#pane-editor .notice .notice-text");
const serverBodies = () => peer.control.notes().notes.map((n: { body: string }) => n.body);
const notesPosted = () => peer.control.requests().requests.filter((r) => r.method === "POST" && r.path === "/notes").length;

async function newNote(page: Page, text: string, insert = false): Promise<void> {
  await page.locator("#pane-list .tb").getByRole("button", { name: "New note" }).click();
  await page.locator("#pane-editor .cm-content").click();
  if (insert) await page.keyboard.insertText(text);
  else await page.keyboard.type(text);
}

async function openSyncPane(page: Page): Promise<void> {
  await page.locator("#pane-list [role=option]").first().click();
  await page.keyboard.press("Control+K");
  await page.getByRole("combobox", { name: "Type a command or note title" }).fill("Sync and devices");
  await page.keyboard.press("Enter");
}

describe("what the app says about syncing", () => {
  it("a note the server refuses says why beside it, in the footer and in Settings, never Syncing…", async () => {
    const context = await plainContext();
    try {
      const page = await openApp(context);
      // One unit over the server's limit: refused as too long, by the peer's own rule.
      await newNote(page, `# Too long\n${"x".repeat(1_000_000)}`, true);
      const why = "This note is too long to sync.";
      await expect.poll(() => footer(page).innerText(), { timeout: 30_000 }).toBe(why);
      expect((await saveMeta(page).innerText()).trim()).toBe(why);
      expect(await saveMeta(page).getAttribute("class")).toContain("warn");
      expect(await page.locator("#pane-list [role=option] .unsynced").getAttribute("title")).toBe(why);

      // Another note still goes, and the refused one alone does not read as syncing.
      await newNote(page, "# Short\nfits");
      await expect.poll(serverBodies, { timeout: 30_000 }).toContain("# Short\nfits");
      await expect.poll(() => footer(page).innerText(), { timeout: 10_000 }).toBe(why);
      expect(await saveMeta(page).innerText()).not.toContain("Saved here");

      // The footer leads to the refused note.
      await page.locator(".sb-foot").getByRole("button", { name: "Show note" }).click();
      await expect.poll(() => page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText()).toBe("Too long");

      await openSyncPane(page);
      await expect.poll(() => page.locator(".device-line").innerText()).toBe("2 notes available offline, 1 can’t sync.");
    } finally {
      await context.close();
    }
  }, 120_000);

  it("a delete forever that another device's change kept in the Trash says so", async () => {
    const { id } = peer.control.act({ op: "create", as: "dev", body: "# Old plan\nfirst words" });
    peer.control.act({ op: "trash", as: "dev", note: id });
    const context = await plainContext();
    try {
      const page = await openApp(context);
      await page.locator("#pane-sidebar").getByText("Trash", { exact: true }).click();
      const row = page.locator("#pane-list [role=option]", { hasText: "Old plan" });
      await row.waitFor();
      // Changed on another device after this one last looked.
      peer.control.act({ op: "edit", as: "dev", note: id, body: "# Old plan\nfirst words\nadded elsewhere" });
      await row.click({ button: "right" });
      await page.getByRole("menuitem", { name: "Delete permanently…" }).click();
      await page.getByRole("button", { name: "Delete permanently" }).click();
      await expect.poll(() => page.locator("#pane-editor .notice .notice-text").allInnerTexts(), { timeout: 30_000 }).toEqual([
        "Kept in Trash: it was changed on another device.",
      ]);
      await row.waitFor();
      expect(peer.control.notes().notes.map((n) => n.body)).toEqual(["# Old plan\nfirst words\nadded elsewhere"]);
    } finally {
      await context.close();
    }
  }, 120_000);

  it("a notice about the open note is not replaced by one about another note", async () => {
    const a = peer.control.act({ op: "create", as: "dev", body: "# Alpha\none\ntwo\nthree" }).id as string;
    const link = { state: "up" as Link };
    const context = await plainContext(link);
    try {
      const page = await openApp(context);
      await page.locator("#pane-list [role=option]", { hasText: "Alpha" }).waitFor();
      // Pulled later, so pushed after the open note in the same run.
      const b = peer.control.act({ op: "create", as: "dev", body: "# Beta\none\ntwo\nthree" }).id as string;
      await page.evaluate(() => window.dispatchEvent(new Event("online")));
      const beta = page.locator("#pane-list [role=option]", { hasText: "Beta" });
      await beta.waitFor();
      // Both edited here while the network is gone, and on another device meanwhile: Alpha on
      // the same line (a copy), Beta on another (a clean merge).
      link.state = "down";
      await beta.click();
      await page.locator("#pane-editor .cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("\nbeta here");
      await page.locator("#pane-list [role=option]", { hasText: "Alpha" }).click();
      await page.locator("#pane-editor .cm-line", { hasText: "one" }).click();
      await page.keyboard.press("End");
      await page.keyboard.type(" alpha here");
      await expect.poll(() => footer(page).innerText(), { timeout: 10_000 }).toBe("Offline. 2 notes saved here");
      peer.control.act({ op: "edit", as: "dev", note: a, body: "# Alpha\none elsewhere\ntwo\nthree" });
      peer.control.act({ op: "edit", as: "dev", note: b, body: "# Beta elsewhere\none\ntwo\nthree" });
      link.state = "up";
      await page.evaluate(() => window.dispatchEvent(new Event("online")));
      const copyText = "Edited on another device too. Your version is saved as a copy.";
      await expect.poll(() => notice(page).allInnerTexts(), { timeout: 30_000 }).toEqual([copyText]);
      await expect.poll(() => serverBodies().some((body) => body.includes("beta here")), { timeout: 30_000 }).toBe(true);
      await page.waitForTimeout(500);
      expect(await notice(page).allInnerTexts()).toEqual([copyText]);
    } finally {
      await context.close();
    }
  }, 120_000);

  it("with the account not confirmed, the footer says sync is paused and Sync now sends no note", async () => {
    peer.control.faultRules({ rules: [{ path: "^/me$", status: 500 }] });
    const context = await plainContext();
    try {
      const page = await openApp(context);
      await expect.poll(() => footer(page).innerText(), { timeout: 30_000 }).toBe("Sync paused");
      await newNote(page, "# Whose note\nwritten before the account is known");
      await page.locator(".sb-foot").getByRole("button", { name: "Retry" }).click();
      await page.waitForTimeout(1_500);
      expect(notesPosted()).toBe(0);
      expect(peer.control.requests().requests.filter((r) => r.path === "/me").length).toBeGreaterThan(1);

      peer.control.faultRules({ rules: [] });
      await page.locator(".sb-foot").getByRole("button", { name: "Retry" }).click();
      await expect.poll(serverBodies, { timeout: 30_000 }).toEqual(["# Whose note\nwritten before the account is known"]);
    } finally {
      await context.close();
    }
  }, 120_000);

  it("a device offline from the start says so in the footer and in Settings", async () => {
    const link = { state: "down" as Link };
    const context = await plainContext(link);
    try {
      const page = await openApp(context);
      await expect.poll(() => footer(page).innerText(), { timeout: 30_000 }).toBe("Offline");
      await newNote(page, "# On the train\nno signal");
      await expect.poll(() => footer(page).innerText(), { timeout: 10_000 }).toBe("Offline. 1 note saved here");
      // The editor knows it too: sharing asks for a connection, not for a first sync.
      await page.keyboard.press("Control+Shift+S");
      await expect.poll(() => notice(page).allInnerTexts()).toEqual(["Sharing needs a connection. Your note is saved here."]);
      await openSyncPane(page);
      await expect.poll(() => page.locator(".settings-pane, [role=dialog]").first().innerText()).toContain("Offline. Edits are saved here and sync when you reconnect.");
    } finally {
      await context.close();
    }
  }, 120_000);

  it("a page that crashes 400 ms after the editor handed over the last key keeps every key", async () => {
    const context = await plainContext();
    try {
      const page = await openApp(context);
      // A long note: its record is one the page is slow to hand to the database.
      await newNote(page, `# Crash\n${"words ".repeat(12_000)}\n`, true);
      await page.waitForTimeout(1_000);
      // The page keeps drawing (an animation runs), so it never rests long between frames.
      await page.evaluate(() => {
        const frame = () => requestAnimationFrame(frame);
        frame();
      });
      const last = " every key counts";
      await page.keyboard.type(last);
      // The editor hands its text to the store 250 ms after the last key; 400 ms later the
      // database must hold it.
      await page.waitForTimeout(250 + 400);
      const cdp = await context.newCDPSession(page);
      const crashed = new Promise((resolve) => page.once("crash", resolve));
      void cdp.send("Page.crash").catch(() => undefined);
      await crashed;
      void page.close().catch(() => undefined);
      // The old page sent nothing after the last key (its push waits 800 ms): what reaches the
      // server now is what the reopened page found on the device.
      await openApp(context);
      await expect.poll(() => serverBodies().filter((body) => body.startsWith("# Crash")).map((body) => body.endsWith(last)), { timeout: 30_000 }).toEqual([true]);
    } finally {
      await context.close();
    }
  }, 120_000);
});
