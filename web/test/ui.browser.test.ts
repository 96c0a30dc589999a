// Menus and the nudge's sheet under real pointer and key events in Chromium.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

describe("UI primitives in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;
  const width = 800;
  const height = 600;

  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/ui.html"] });
    const context = await harness.browser.newContext({ viewport: { width, height } });
    page = await harness.open("/test/pages/ui.html", { context });
    await page.waitForFunction(() => (window as unknown as { uiReady?: boolean }).uiReady === true);
  });
  afterAll(async () => {
    await harness?.close();
  });

  const showMenu = async (setup: { left: number; top: number; align?: "start" | "end"; entries: string[]; inDialog?: boolean }) => {
    await page.evaluate((s) => window.ui.menu(s), setup);
    await page.waitForSelector("button[aria-haspopup=menu]");
  };
  const focused = () => page.evaluate(() => document.activeElement?.textContent ?? null);
  const menuOpen = () => page.evaluate(() => document.querySelector("[role=menu]") !== null);
  const rects = () =>
    page.evaluate(() => {
      const box = (e: Element) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      return { anchor: box(document.querySelector("button[aria-haspopup=menu]")!), menu: box(document.querySelector("[role=menu]")!) };
    });

  const tall = Array.from({ length: 8 }, (_, i) => `Entry ${i + 1}`);
  it.each([
    { name: "top left, start", left: 0, top: 0, align: "start" as const, above: false },
    { name: "top right, end", left: width - 40, top: 0, align: "end" as const, above: false },
    { name: "top right, start", left: width - 40, top: 0, align: "start" as const, above: false },
    { name: "top left, end", left: 0, top: 0, align: "end" as const, above: false },
    { name: "bottom left, start", left: 0, top: height - 30, align: "start" as const, above: true },
    { name: "bottom right, end", left: width - 40, top: height - 30, align: "end" as const, above: true },
  ])("a menu at the $name stays inside the window", async ({ left, top, align, above }) => {
    await showMenu({ left, top, align, entries: tall });
    await page.click("button[aria-haspopup=menu]");
    await page.waitForSelector("[role=menu]");
    const { anchor, menu } = await rects();
    expect(menu.left).toBeGreaterThanOrEqual(8);
    expect(menu.right).toBeLessThanOrEqual(width - 8);
    if (above) expect(menu.bottom).toBeCloseTo(anchor.top - 4, 0);
    else expect(menu.top).toBeCloseTo(anchor.bottom + 4, 0);
    if (align === "end") expect(menu.right).toBeCloseTo(Math.max(Math.min(anchor.right, width - 8), menu.right - menu.left + 8), 0);
    if (align === "start" && left === 0) expect(menu.left).toBe(8);
    expect(await page.getAttribute("button[aria-haspopup=menu]", "aria-expanded")).toBe("true");
    const controls = await page.getAttribute("button[aria-haspopup=menu]", "aria-controls");
    expect(await page.evaluate((id) => document.getElementById(id!)?.getAttribute("role"), controls)).toBe("menu");
    // A second click on the anchor closes it.
    await page.click("button[aria-haspopup=menu]");
    expect(await menuOpen()).toBe(false);
  });

  it("a menu taller than the room above starts 8 px below the window's top", async () => {
    await showMenu({ left: 300, top: 150, entries: Array.from({ length: 30 }, (_, i) => `Row ${i}`) });
    await page.click("button[aria-haspopup=menu]");
    const { menu } = await rects();
    expect(menu.top).toBe(8);
  });

  it("moves with the arrow keys over enabled entries, wrapping, and chooses with Enter", async () => {
    await showMenu({ left: 100, top: 100, entries: ["Off!", "One", "-", "Two", "Mute!", "Three"] });
    await page.focus("button[aria-haspopup=menu]");
    await page.keyboard.press("ArrowDown");
    expect(await focused()).toBe("One");
    const steps: Array<[string, string]> = [
      ["ArrowDown", "Two"],
      ["ArrowDown", "Three"],
      ["ArrowDown", "One"],
      ["ArrowUp", "Three"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      expect(await focused(), key).toBe(expected);
    }
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => window.ui.chosen)).toEqual(["Three"]);
    expect(await menuOpen()).toBe(false);
    expect(await focused()).toBe("");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("menu");
    // A disabled entry cannot be chosen by the pointer either.
    await page.click("button[aria-haspopup=menu]");
    await page.click("text=Off", { force: true });
    expect(await page.evaluate(() => window.ui.chosen)).toEqual(["Three"]);
  });

  it("focuses nothing when every entry is disabled, and Tab closes", async () => {
    await showMenu({ left: 100, top: 100, entries: ["A!", "B!"] });
    await page.focus("button[aria-haspopup=menu]");
    await page.keyboard.press("ArrowDown");
    expect(await menuOpen()).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("menu");
    await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("menu");
    await showMenu({ left: 100, top: 100, entries: ["A", "B"] });
    await page.click("button[aria-haspopup=menu]");
    expect(await focused()).toBe("A");
    await page.keyboard.press("Tab");
    expect(await menuOpen()).toBe(false);
  });

  it("Escape closes only the menu, not the dialog behind it", async () => {
    await showMenu({ left: 100, top: 100, entries: ["One"], inDialog: true });
    await page.click("button[aria-haspopup=menu]");
    expect(await focused()).toBe("One");
    await page.keyboard.press("Escape");
    expect(await menuOpen()).toBe(false);
    expect(await page.evaluate(() => window.ui.dialogOpen)).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("menu");
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => window.ui.dialogOpen)).toBe(false);
  });

  it("a press outside closes the menu without giving the focus back to the anchor", async () => {
    await showMenu({ left: 100, top: 100, entries: ["One", "Two"] });
    await page.click("button[aria-haspopup=menu]");
    await page.mouse.click(310, 310);
    expect(await menuOpen()).toBe(false);
    expect(await page.evaluate(() => window.ui.chosen)).toEqual([]);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup") ?? null)).toBeNull();
  });

  it("keeps Tab inside the sheet, and Escape gives the focus back", async () => {
    await page.evaluate(() => window.ui.sheet());
    await page.click("#opener");
    await page.waitForSelector(".nudge-sheet");
    expect(await focused()).toBe("Open in the Orvu app");
    const order: Array<[string, string]> = [
      ["Shift+Tab", "Continue in browser"],
      ["Tab", "Open in the Orvu app"],
      ["Tab", "Get Orvu"],
      ["Tab", "Continue in browser"],
      ["Tab", "Open in the Orvu app"],
    ];
    for (const [key, expected] of order) {
      await page.keyboard.press(key);
      expect(await focused(), key).toBe(expected);
    }
    const sheet = await page.evaluate(() => {
      const s = document.querySelector(".nudge-sheet")!;
      return {
        parent: s.parentElement === document.body,
        role: s.getAttribute("role"),
        modal: s.getAttribute("aria-modal"),
        heading: document.getElementById(s.getAttribute("aria-labelledby")!)?.textContent,
        text: document.getElementById(s.getAttribute("aria-describedby")!)?.textContent,
        title: s.querySelector(".nudge-title")?.textContent,
      };
    });
    expect(sheet).toEqual({
      parent: true,
      role: "dialog",
      modal: "true",
      heading: "Orvu works best in the app",
      text: "Ada shared “Garden plan” with you. Open it in the Orvu app, or get the app first.",
      title: "Garden plan",
    });
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => window.ui.dismissed)).toBe(1);
    expect(await page.evaluate(() => document.querySelector(".nudge-sheet"))).toBeNull();
    expect(await focused()).toBe("open");
  });
});
