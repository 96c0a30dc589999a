import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";

type DevicePage = {
  sync(): Promise<{ phase: string }>;
  create(body: string): Promise<string>;
  edit(key: string, body: string): Promise<void>;
  keyOf(body: string): Promise<string>;
  bodies(): Promise<string[]>;
  notices(): Promise<string[]>;
};

function device(page: Page): DevicePage {
  const call = (name: string, ...args: unknown[]) =>
    page.evaluate(([n, a]) => (window as any)[n as string](...(a as unknown[])), [name, args] as const);
  return {
    sync: () => call("sync") as Promise<{ phase: string }>,
    create: (body) => call("create", body) as Promise<string>,
    edit: (key, body) => call("edit", key, body) as Promise<void>,
    keyOf: (body) => call("keyOf", body) as Promise<string>,
    bodies: () => call("bodies") as Promise<string[]>,
    notices: () => call("notices") as Promise<string[]>,
  };
}

describe("two devices in Chromium against the peer", () => {
  let harness: BrowserHarness;
  let peer: Peer;
  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/sync-device.html"] });
    peer = await startTestPeer({ allowedOrigins: [harness.origin] });
  });
  afterAll(async () => {
    await harness?.close();
    await peer?.close();
  });

  async function open(name: string): Promise<DevicePage> {
    // Each device has its own browser context, so its own IndexedDB.
    const page = await harness.open("/test/pages/sync-device.html");
    await page.waitForFunction(() => (window as any).ready === true);
    await page.evaluate(([url, id]) => (window as any).setup(url, id), [peer.url, name]);
    return device(page);
  }

  it("merges edits of different lines and keeps both sides of a clash", async () => {
    const a = await open("laptop");
    const b = await open("desktop");
    const start = "# Shared\nline one\nline two\nline three";
    await a.create(start);
    expect((await a.sync()).phase).toBe("idle");
    expect(await b.sync()).toMatchObject({ phase: "idle" });
    const keyA = await a.keyOf(start);
    const keyB = await b.keyOf(start);

    await a.edit(keyA, "# Shared\nline one, from the laptop\nline two\nline three");
    await b.edit(keyB, "# Shared\nline one\nline two\nline three, from the desktop");
    await a.sync();
    await b.sync();
    await a.sync();
    const merged = "# Shared\nline one, from the laptop\nline two\nline three, from the desktop";
    expect(await a.bodies()).toEqual([merged]);
    expect(await b.bodies()).toEqual([merged]);
    expect(await b.notices()).toEqual(["merged"]);

    await a.edit(keyA, merged.replace("line two", "line two, laptop"));
    await b.edit(keyB, merged.replace("line two", "line two, desktop"));
    await a.sync();
    await b.sync();
    await a.sync();
    const expected = [
      merged.replace("line two", "line two, laptop"),
      merged.replace("# Shared", "# Shared (conflicted copy)").replace("line two", "line two, desktop"),
    ].sort();
    expect(await a.bodies()).toEqual(expected);
    expect(await b.bodies()).toEqual(expected);
    expect(peer.control.notes().notes.map((n) => n.body).sort()).toEqual(expected);
    // Two browser contexts loading the app's modules through the dev server take a while on a busy machine.
  }, 120_000);
});
