// The missing-family check in Chromium, with this machine's fonts as the oracle (fontconfig's own
// list), and the app's start-up keeping the answer for the next start.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

let harness: BrowserHarness;
beforeAll(async () => {
  harness = await startBrowser({ pages: ["/?platform=linux"] });
});
afterAll(async () => {
  await harness?.close();
});

const installed = new Set(execFileSync("fc-list", [":", "family"], { encoding: "utf8" }).split(/[\n,]/).map((f) => f.trim()).filter(Boolean));

describe("which families the engine lacks", () => {
  it("names a family only when it is not installed, and never one it draws", async () => {
    const page = await harness.open("/test/pages/no-root.html");
    const families = ["DejaVu Sans", "DejaVu Serif", "Orvu Absent Family", "Roboto Flex", "Cantarell"];
    // A string: the test runner would rewrite an import() inside a function.
    const missing: string[] = await page.evaluate(
      `import("/src/theme/family-check.ts").then((m) => m.missingFamilies(document, ${JSON.stringify(families)}))`,
    );
    expect(installed.has("DejaVu Sans")).toBe(true);
    expect(missing).toEqual(families.filter((family) => !installed.has(family)));
    await page.context().close();
  });

  it("is stored once the first screen is up, and the next start leaves it out before its first layout", async () => {
    const page = await harness.open("/?platform=linux");
    const key = "orvu.missing-font-families.v1";
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), key)).not.toBeNull();
    const stored: string[] = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), key))!);
    // Chromium draws system-ui itself; the rest of the UI list is what fontconfig has.
    const ui = ["Roboto Flex", "Roboto", "Cantarell", "Noto Sans"];
    expect(stored).not.toContain("system-ui");
    expect(stored.filter((family) => ui.includes(family))).toEqual(ui.filter((family) => !installed.has(family)));
    await page.reload();
    await page.waitForSelector("#root *");
    const list = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--font-family-ui").trim());
    expect(list.startsWith("system-ui")).toBe(true);
    expect(list.endsWith("sans-serif")).toBe(true);
    for (const family of stored) expect(list).not.toContain(`"${family}"`);
    await page.context().close();
  });
});
