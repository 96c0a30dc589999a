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

  it("keeps text typed just before a reload, through the store's exit step", async () => {
    const page = await harness.open("/test/pages/note-cache.html");
    const ready = () => page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    await ready();
    const typed = "first text, typed just before the reload";
    const key = await page.evaluate((text) => (window as any).typeThenLeave(text), typed);
    await page.reload();
    await ready();
    const kept = JSON.parse(await page.evaluate(() => (window as any).keptAtStart));
    expect(Object.values(kept).flat()).toMatchObject([{ key, body: typed, pending: { body: true } }]);
    const notes = await page.evaluate(() => (window as any).readNotes());
    expect(notes).toEqual([{ key, body: typed, pending: { body: true } }]);
    // Taken back and written to the database: nothing is kept any more, and it stays.
    expect(await page.evaluate(() => (window as any).kept())).toBeNull();
    await page.reload();
    await ready();
    expect(await page.evaluate(() => (window as any).readNotes())).toEqual([{ key, body: typed, pending: { body: true } }]);
  });
});
