// The editor keymap under real key events in Chromium: keys reach the Markdown commands,
// read-only editors refuse them, and undo takes back one command at a time.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

describe("editor keys in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;

  beforeAll(async () => {
    harness = await startBrowser();
    page = await harness.open("/test/pages/editor.html");
    await page.waitForFunction(() => typeof window.editor?.load === "function");
  });
  afterAll(async () => {
    await harness?.close();
  });

  const load = (doc: string, cursor = doc.length, readOnly = false) =>
    page.evaluate(([d, c, r]) => window.editor.load(d as string, c as number, r as boolean), [doc, cursor, readOnly] as const);
  const doc = () => page.evaluate(() => window.editor.doc());

  it("bullets lines with Ctrl-Shift-8", async () => {
    await load("first");
    await page.keyboard.press("Control+Shift+Digit8");
    expect(await doc()).toBe("- first");
  });

  it("continues, ends and unmarks lists with Enter and Backspace", async () => {
    await load("1. one");
    await page.keyboard.press("Enter");
    await page.keyboard.type("two");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    expect(await doc()).toBe("1. one\n2. two\n");
    await load("- item", 2);
    await page.keyboard.press("Backspace");
    expect(await doc()).toBe("item");
  });

  it("moves through table cells with Tab and adds a row at the end", async () => {
    const table = "| a | b |\n| --- | --- |\n| c | d |";
    await load(table, 3);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => window.editor.selection())).toEqual([8, 9]);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.type("e");
    // The new row is aligned when it is made; typing goes into its first cell.
    expect(await doc()).toBe("| a   | b   |\n| --- | --- |\n| c   | d   |\n| e    |     |");
  });

  it("refuses Markdown commands in a read-only editor", async () => {
    await load("- item", 6, true);
    await page.keyboard.press("Control+Shift+Digit8");
    await page.keyboard.press("Control+b");
    expect(await doc()).toBe("- item");
  });

  it("undoes one command at a time", async () => {
    await load("word", 2);
    await page.keyboard.press("Control+b");
    await page.keyboard.press("Control+Shift+Digit8");
    expect(await doc()).toBe("- **word**");
    await page.keyboard.press("Control+z");
    expect(await doc()).toBe("**word**");
    await page.keyboard.press("Control+z");
    expect(await doc()).toBe("word");
  });
});
