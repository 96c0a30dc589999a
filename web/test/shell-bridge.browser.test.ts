// The page side of the shell in real Chromium, outside the shell: the browser's app info, new
// tabs, the clipboard, the relay between two pages, shortcut stores following each other, and
// chords from real key presses.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";

const pagePath = "/test/pages/shell-bridge.html";
let harness: BrowserHarness;
let context: BrowserContext;

async function open(query = ""): Promise<Page> {
  const page = await harness.open(`${pagePath}${query}`, { context });
  await page.waitForFunction(() => window.orvuReady === true);
  return page;
}

beforeAll(async () => {
  harness = await startBrowser({ pages: [pagePath] });
  context = await harness.browser.newContext({ permissions: ["clipboard-read", "clipboard-write"] });
});

afterAll(async () => {
  await context?.close();
  await harness?.close();
});

describe("outside the shell", () => {
  it("takes the platform from the page address", async () => {
    const page = await open();
    const seen: Record<string, unknown> = {};
    for (const query of ["", "?platform=windows", "?platform=macos", "?platform=linux", "?platform=Windows", "?platform=beos"]) {
      await page.goto(`${harness.origin}${pagePath}${query}`);
      await page.waitForFunction(() => window.orvuReady === true);
      seen[query] = await page.evaluate(async () => {
        const info = await window.orvu.shell.getAppInfo();
        return [info.platform, info.windowChrome.titleBar, info.windowChrome.settings, info.apiBaseUrl, info.secureStorageAvailable];
      });
    }
    expect(seen).toEqual({
      "": ["other", "native", "inApp", "http://127.0.0.1:3000/", false],
      "?platform=windows": ["windows", "custom", "inApp", "http://127.0.0.1:3000/", false],
      "?platform=macos": ["macos", "overlay", "inApp", "http://127.0.0.1:3000/", false],
      "?platform=linux": ["linux", "native", "inApp", "http://127.0.0.1:3000/", false],
      "?platform=Windows": ["other", "native", "inApp", "http://127.0.0.1:3000/", false],
      "?platform=beos": ["other", "native", "inApp", "http://127.0.0.1:3000/", false],
    });
    await page.close();
  });

  it("opens a new tab cut off from the page, and uses a link when pop-ups are blocked", async () => {
    const page = await open();
    const target = `${harness.origin}/test/pages/smoke.html`;
    const [popup, opened] = await Promise.all([context.waitForEvent("page"), page.evaluate((url) => window.orvu.shell.openInNewTab(url), target)]);
    expect(opened).toBe(true);
    await popup.waitForLoadState();
    expect(await popup.evaluate(() => window.opener)).toBeNull();
    await popup.close();

    const blocked = await page.evaluate((url) => {
      const clicked: { href: string; target: string; rel: string }[] = [];
      window.open = () => null;
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
        clicked.push({ href: this.href, target: this.target, rel: this.rel });
      };
      const answer = window.orvu.shell.openInNewTab(url);
      HTMLAnchorElement.prototype.click = click;
      return { answer, clicked };
    }, target);
    expect(blocked).toEqual({ answer: true, clicked: [{ href: target, target: "_blank", rel: "noopener noreferrer" }] });

    const failing = await page.evaluate(() => {
      const warnings: string[] = [];
      console.warn = (text: string) => warnings.push(text);
      window.open = () => {
        throw new Error("no");
      };
      return { answer: window.orvu.shell.openInNewTab("https://example.com/"), warnings };
    });
    expect(failing).toEqual({ answer: false, warnings: ["opening a tab failed"] });
    await page.close();
  });

  it("copies with the Clipboard API, and with the copy command when it fails, and says when neither did", async () => {
    const page = await open();
    const copy = async (text: string) => {
      const before = await page.evaluate((t) => {
        window.copySource = t;
        return window.copyDone;
      }, text);
      await page.click("#copy");
      await page.waitForFunction((n) => window.copyDone > n, before);
      return page.evaluate(async () => ({ text: await navigator.clipboard.readText(), copied: window.copyAnswers.at(-1) }));
    };
    expect(await copy("by the Clipboard API")).toEqual({ text: "by the Clipboard API", copied: true });
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
    });
    expect(await copy("by the copy command")).toEqual({ text: "by the copy command", copied: true });
    expect(await page.evaluate(() => document.querySelectorAll("textarea").length)).toBe(0);
    await page.evaluate(() => {
      document.execCommand = () => false;
    });
    expect(await copy("by neither")).toEqual({ text: "by the copy command", copied: false });
    expect(await page.evaluate(() => document.querySelectorAll("textarea").length)).toBe(0);
    await page.close();
  });
});

describe("between two pages of one browser", () => {
  it("relays messages to the other page only", async () => {
    const [a, b] = [await open(), await open()];
    for (const page of [a, b]) {
      await page.evaluate(() => {
        const relay = new window.orvu.shell.WindowRelay();
        const heard: unknown[] = [];
        relay.on((m) => {
          heard.push(m);
          if (m.type === "request-summary") relay.post({ type: "sync-summary", status: { phase: "idle", lastSyncedAt: null, pending: 0, error: null }, notesOnDevice: 3 });
        });
        Object.assign(window, { relay, heard });
      });
    }
    await a.evaluate(() => (window as unknown as { relay: { post(m: unknown): void } }).relay.post({ type: "request-summary", extra: 1 }));
    const heard = (page: Page) => page.evaluate(() => (window as unknown as { heard: unknown[] }).heard);
    await a.waitForFunction(() => (window as unknown as { heard: unknown[] }).heard.length === 1);
    expect(await heard(a)).toEqual([{ type: "sync-summary", status: { phase: "idle", lastSyncedAt: null, pending: 0, error: null }, notesOnDevice: 3 }]);
    expect(await heard(b)).toEqual([{ type: "request-summary" }]);
    await Promise.all([a.close(), b.close()]);
  });

  it("keeps a second page's shortcut store in step, by the storage event and by the relay", async () => {
    const [writer, byStorage, byRelay] = [await open(), await open(), await open()];
    await writer.evaluate(() => localStorage.removeItem("orvu.shortcuts"));
    await byStorage.evaluate(() => {
      const { ShortcutStore } = window.orvu.shortcuts;
      // No relay here: only the storage event can bring the change.
      const store = new ShortcutStore({ platform: "other", web: false, relay: { post: () => {}, on: () => () => {} } });
      Object.assign(window, { store });
    });
    await byRelay.evaluate(() => {
      const { ShortcutStore } = window.orvu.shortcuts;
      // Storage events stop here before the store hears them: only the relay can bring the change.
      window.addEventListener("storage", (event) => event.stopImmediatePropagation());
      const store = new ShortcutStore({ platform: "other", web: false, relay: new window.orvu.shell.WindowRelay() });
      Object.assign(window, { store });
    });
    await writer.evaluate(() => {
      const { ShortcutStore, parseChord } = window.orvu.shortcuts;
      const store = new ShortcutStore({ platform: "other", web: false, relay: new window.orvu.shell.WindowRelay() });
      store.set({ pin: parseChord("Mod-Alt-P"), search: null });
    });
    for (const page of [byStorage, byRelay]) {
      await page.waitForFunction(() => {
        const store = (window as unknown as { store: { combo(id: string): unknown } }).store;
        return store.combo("pin") !== null && (store.combo("pin") as { key: string }).key === "P" && store.combo("search") === null;
      });
    }
    await writer.evaluate(() => localStorage.removeItem("orvu.shortcuts"));
    await Promise.all([writer.close(), byStorage.close(), byRelay.close()]);
  });
});

describe("chords from real key presses", () => {
  it.each([
    { platform: "other", keys: ["Control+b", "Control+Shift+Digit1", "Shift", "Meta+k", "Control+BracketLeft", "F5", "Alt+ArrowUp", "Control+Alt+Shift+m", "Escape"], expected: ["Mod-B", "Mod-Shift-1", null, null, "Mod-[", "F5", "Alt-ArrowUp", "Mod-Alt-Shift-M", null] },
    { platform: "mac", keys: ["Meta+b", "Control+Meta+s", "Meta+Comma"], expected: ["Mod-B", "Mod-Ctrl-S", "Mod-,"] },
  ] as const)("on $platform", async ({ platform, keys, expected }) => {
    const page = await open();
    await page.evaluate((p) => {
      window.keyPlatform = p;
      window.keyChords = [];
    }, platform);
    await page.focus("#keys");
    for (const key of keys) await page.keyboard.press(key);
    const chords = await page.evaluate(() => window.keyChords);
    // A combination also reports its modifiers going down, each without a chord: compare the chords.
    expect(chords.filter((c) => c !== null)).toEqual(expected.filter((c) => c !== null));
    await page.close();
  });
});
