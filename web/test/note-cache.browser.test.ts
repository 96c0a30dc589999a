import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

describe("note cache in Chromium's IndexedDB", () => {
  let harness: BrowserHarness;
  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/note-cache.html"] });
  });
  afterAll(async () => {
    await harness?.close();
  });

  it("keeps flushed notes across a reload of the page", async () => {
    const page = await harness.open("/test/pages/note-cache.html");
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const keys = await page.evaluate(() => (window as any).writeNotes(["one", "two"]));
    await page.reload();
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const notes = await page.evaluate(() => (window as any).readNotes());
    expect(notes.map((n: { key: string }) => n.key).sort()).toEqual([...keys].sort());
    expect(notes.map((n: { body: string }) => n.body).sort()).toEqual(["one edited", "two"]);
    expect(notes[0].pending).toEqual({ body: true });
  });
});
