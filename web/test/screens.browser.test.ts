// The insert-image dialog, a gated button and "Linked from" under real keys and pointers in Chromium.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

describe("screen parts in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;

  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/screens.html"] });
    page = await harness.open("/test/pages/screens.html");
    await page.waitForFunction(() => (window as unknown as { screensReady?: boolean }).screensReady === true);
  });
  afterAll(async () => {
    await harness?.close();
  });

  const open = async (initial = "") => {
    await page.evaluate((text) => window.screens.openImage(text), initial);
    await page.waitForSelector("form.insert-image");
  };
  const active = () => page.evaluate(() => document.activeElement?.getAttribute("id") ?? document.activeElement?.className ?? null);
  const state = () => page.evaluate(() => ({ dialog: window.screens.dialogOpen, find: window.screens.findOpen, doc: window.screens.doc() }));
  const alert = () => page.evaluate(() => document.querySelector(".err[role=alert]")?.textContent ?? null);

  it("opens with the address focused and the description prefilled, collapsed", async () => {
    await open("  a \n  [b]  ");
    const urlId = await page.getAttribute("input[type=url]", "id");
    expect(await active()).toBe(urlId);
    expect(await page.inputValue("input[type=text]")).toBe("a [b]");
    expect(await page.getAttribute("input[type=url]", "placeholder")).toBe("https://example.com/photo.jpg");
    await page.keyboard.press("Escape");
  });

  it.each([
    { address: "", text: "Paste the image’s web address." },
    { address: "ftp://x.test/a.png", text: "Use a web address that starts with https://." },
    { address: "https://x.test/a\\b.png", text: "That address isn’t complete. Check it and try again." },
    { address: "http://x.test/a.png", text: "Orvu shows images from https:// addresses only. Use the https:// address." },
  ])("refuses $address with its text and keeps the focus on the address", async ({ address, text }) => {
    await open();
    await page.fill("input[type=url]", address);
    await page.press("input[type=text]", "Enter");
    expect(await alert()).toBe(text);
    expect(await page.getAttribute("input[type=url]", "aria-invalid")).toBe("true");
    expect(await active()).toBe(await page.getAttribute("input[type=url]", "id"));
    // Typing clears the error.
    await page.keyboard.type("x");
    expect(await alert()).toBeNull();
    await page.keyboard.press("Escape");
    expect((await state()).dialog).toBe(false);
  });

  it("Escape closes the dialog alone over an open find bar", async () => {
    await open();
    expect((await state()).find).toBe(true);
    await page.keyboard.press("Escape");
    expect(await state()).toMatchObject({ dialog: false, find: true });
    // The next Escape reaches the find bar.
    await page.keyboard.press("Escape");
    expect((await state()).find).toBe(false);
  });

  it("Tab and Shift+Tab cycle inside; a press on the scrim cancels", async () => {
    await open();
    const order: (string | null)[] = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement?.textContent || (document.activeElement as HTMLInputElement)?.type));
    }
    expect(order).toEqual(["text", "Cancel", "Insert", "url"]);
    await page.keyboard.press("Shift+Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Insert");
    await page.mouse.click(3, 3);
    expect((await state()).dialog).toBe(false);
    // A press inside the dialog does not.
    await open();
    await page.click("form.insert-image header h2");
    expect((await state()).dialog).toBe(true);
    await page.keyboard.press("Escape");
  });

  it("inserts the normalised address and the escaped description at the caret", async () => {
    await open();
    await page.fill("input[type=url]", "https://x.test/my pic (1).png");
    await page.fill("input[type=text]", "a [b]");
    await page.click("button[type=submit]");
    expect(await state()).toMatchObject({ dialog: false, doc: "![a \\[b\\]](https://x.test/my%20pic%20%281%29.png)" });
  });

  it("a gated button explains itself and runs nothing; busy, it is disabled and silent", async () => {
    await page.evaluate(() => window.screens.gated("History starts once this note has synced.", false));
    const button = page.getByRole("button", { name: "History" });
    expect(await button.getAttribute("aria-disabled")).toBe("true");
    const nativeDisabled = () => page.evaluate(() => document.querySelector<HTMLButtonElement>("button.btn")!.disabled);
    expect(await nativeDisabled()).toBe(false);
    // Playwright waits for aria-disabled controls to enable; a user's click does not.
    await button.click({ force: true });
    expect(await page.evaluate(() => document.querySelector(".gated")?.className)).toBe("gated shown");
    expect(await page.evaluate(() => document.getElementById(document.querySelector("button.btn")!.getAttribute("aria-describedby")!)?.textContent)).toBe(
      "History starts once this note has synced.",
    );
    expect(await page.evaluate(() => window.screens.gatedRuns)).toBe(0);
    await page.evaluate(() => window.screens.gated("History starts once this note has synced.", true));
    expect(await nativeDisabled()).toBe(true);
    expect(await page.evaluate(() => document.querySelector(".gated"))).toBeNull();
    await page.evaluate(() => window.screens.gated(null, false));
    await button.click();
    expect(await page.evaluate(() => window.screens.gatedRuns)).toBe(1);
  });

  it("Linked from: 60 backlinks show 50+, Show more appends, a failed page keeps the list", async () => {
    await page.evaluate(() => window.screens.backlinks({ serverId: "s1", total: 60, offline: false }));
    const toggle = page.locator("button.bl-toggle");
    await toggle.waitFor();
    expect(await toggle.getAttribute("aria-label")).toBe("Linked from, more than 50 notes");
    expect(await page.textContent(".bl-count")).toBe("50+");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    await toggle.click();
    expect(await page.locator(".bl-row").count()).toBe(50);
    expect(await page.textContent(".bl-row .bl-title")).toBe("Untitled");
    await page.evaluate(() => (window.screens.failNextPage = true));
    await page.click(".bl-more");
    await page.waitForFunction(() => window.screens.backlinkRequests.length === 2 && !document.querySelector<HTMLButtonElement>(".bl-more")!.disabled);
    expect(await page.locator(".bl-row").count()).toBe(50);
    await page.click(".bl-more");
    await page.waitForFunction(() => document.querySelectorAll(".bl-row").length === 60);
    expect(await toggle.getAttribute("aria-label")).toBe("Linked from, 60 notes");
    expect(await page.locator(".bl-more").count()).toBe(0);
    await page.locator(".bl-row").nth(59).click();
    expect(await page.evaluate(() => window.screens.opened)).toEqual(["s1-59"]);
    expect(await page.evaluate(() => window.screens.backlinkRequests)).toEqual([null, "50", "50"]);
  });

  it("Linked from is hidden offline and for a note without backlinks; another note starts again", async () => {
    await page.evaluate(() => window.screens.backlinks({ serverId: "s1", total: 60, offline: true }));
    expect(await page.locator("section.backlinks").count()).toBe(0);
    await page.evaluate(() => window.screens.backlinks({ serverId: "s2", total: 0, offline: false }));
    await page.waitForFunction(() => window.screens.backlinkRequests.length === 4);
    expect(await page.locator("section.backlinks").count()).toBe(0);
    await page.evaluate(() => window.screens.backlinks({ serverId: "s3", total: 3, offline: false }));
    await page.locator("button.bl-toggle").waitFor();
    expect(await page.getAttribute("button.bl-toggle", "aria-label")).toBe("Linked from, 3 notes");
    expect(await page.textContent(".bl-count")).toBe("3");
    await page.evaluate(() => window.screens.backlinks(null));
  });

  it("the tag tree by keyboard: one tab stop, arrows expand, enter and leave, Enter opens", async () => {
    await page.evaluate(() => window.screens.tags(["#projects/acme #projects/zen", "#Projects/acme", "#solo", `#${"x".repeat(30)}`]));
    const focused = () =>
      page.evaluate(() => {
        const e = document.activeElement!;
        return [e.getAttribute("aria-label"), e.getAttribute("aria-expanded"), e.getAttribute("aria-level")];
      });
    const stops = () => page.evaluate(() => [...document.querySelectorAll("[role=treeitem][tabindex='0']")].length);
    await page.focus("[role=treeitem][tabindex='0']");
    expect(await focused()).toEqual(["projects, 2 notes", "false", "1"]);
    expect(await page.textContent("[role=treeitem] .count")).toBe("2");
    await page.keyboard.press("ArrowRight");
    expect(await page.locator("[role=treeitem]").count()).toBe(5);
    // Expanded, the parent shows its own count, 0, so no number.
    expect(await page.locator("[role=treeitem]").first().locator(".count").count()).toBe(0);
    await page.keyboard.press("ArrowRight");
    expect(await focused()).toEqual(["projects/acme, 2 notes", null, "2"]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowLeft");
    expect(await focused()).toEqual(["projects, 2 notes", "true", "1"]);
    await page.keyboard.press("ArrowLeft");
    expect(await page.locator("[role=treeitem]").count()).toBe(3);
    await page.keyboard.press("End");
    expect(await page.evaluate(() => document.activeElement!.querySelector(".lb")!.textContent)).toBe(`${"x".repeat(11)}…${"x".repeat(10)}`);
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => window.screens.tagOpens)).toEqual(["x".repeat(30)]);
    expect(await page.getAttribute("[role=treeitem][aria-selected=true]", "aria-label")).toBe(`${"x".repeat(30)}, 1 note`);
    await page.keyboard.press("ArrowUp");
    expect((await focused())[0]).toBe("solo, 1 note");
    expect(await stops()).toBe(1);
    expect(await page.evaluate(() => window.scrollY)).toBe(0);
    await page.evaluate(() => window.screens.tags(null));
  });
});
