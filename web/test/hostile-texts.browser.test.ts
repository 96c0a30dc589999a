// The hostile-text table of the model's Node tests, run in Chromium: its call stack is smaller
// than Node's, and it is where the note list reads these texts.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";
import { hostileTexts } from "./hostile-texts";

const pagePath = "/test/pages/hostile-texts.html";
let harness: BrowserHarness;
let page: Page;

beforeAll(async () => {
  harness = await startBrowser({ pages: [pagePath] });
  page = await harness.open(pagePath);
  await page.waitForFunction(() => window.hostileReady === true);
});
afterAll(async () => {
  await harness?.close();
});

describe("hostile texts (Chromium)", () => {
  test.each(hostileTexts().map((h) => h.name))("%s", async (name) => {
    expect(await page.evaluate((n) => window.readHostileText(n), name)).toEqual([]);
  });
});
