import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

describe("browser harness", () => {
  let harness: BrowserHarness;
  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/smoke.html"] });
  });
  afterAll(async () => {
    await harness?.close();
  });

  it("renders a React page served from the web root", async () => {
    const page = await harness.open("/test/pages/smoke.html");
    await page.waitForSelector("#hello");
    expect(await page.textContent("#hello")).toBe("hello");
  });
});
