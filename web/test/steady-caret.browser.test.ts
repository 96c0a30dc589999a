// The drawn caret in Chromium: it blinks when left alone, holds still while keys keep coming
// (no blink restarted per key) and blinks again once they pause, in the phase a restart at the
// last key would have given it. Timers and the page's clock are Playwright's, so a busy
// machine cannot stretch a burst into pauses.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { caretResumeMs } from "../src/editor/steady-caret";
import { startBrowser, type BrowserHarness } from "./browser";

describe("the drawn caret while typing, in Chromium", () => {
  let harness: BrowserHarness;
  let page: Page;

  beforeAll(async () => {
    harness = await startBrowser();
    page = await harness.open("/test/pages/caret.html");
    await page.clock.install();
    await page.waitForFunction(() => typeof window.caret?.load === "function");
  });
  afterAll(async () => {
    await harness?.close();
  });

  const blink = () => page.evaluate(() => window.caret.blink());
  const blinking = { name: expect.stringMatching(/^cm-blink2?$/), running: 1 };

  it("blinks untouched, holds still through a burst of keys and moves, and resumes in phase after a pause", async () => {
    await page.evaluate(() => window.caret.load("Some words"));
    expect(await blink()).toMatchObject(blinking);

    await page.keyboard.type("ab");
    expect(await blink()).toMatchObject({ name: "none", running: 0 });
    // Keys keep coming before the pause runs out: still no blink, also after the first wait.
    for (const key of ["c", "ArrowLeft", "Backspace"]) {
      await page.clock.runFor(caretResumeMs - 50);
      await page.keyboard.press(key);
      expect(await blink()).toMatchObject({ name: "none", running: 0 });
    }
    await page.clock.runFor(caretResumeMs - 50);
    expect(await blink()).toMatchObject({ name: "none", running: 0 });

    // The pause since the last key is over: the blink starts as far in as that pause.
    await page.clock.runFor(100);
    const resumed = await blink();
    expect(resumed).toMatchObject(blinking);
    const delay = -Number.parseFloat(resumed.delay);
    expect(delay).toBeGreaterThanOrEqual(caretResumeMs);
    expect(delay).toBeLessThanOrEqual(caretResumeMs + 100);

    // The next burst holds it again.
    await page.keyboard.type("d");
    expect(await blink()).toMatchObject({ name: "none", running: 0 });
    await page.clock.runFor(caretResumeMs + 10);
    expect(await blink()).toMatchObject(blinking);
  });
});
