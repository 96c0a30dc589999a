// The sign-in services in real Chromium against the peer: the token requests cross origins,
// two pages refresh one shared session at once, and the development sign-in reaches the demo
// account.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { browse, callbackOf, tokenRequests } from "./auth-support.ts";

const pagePath = "/test/pages/sign-in.html";
let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
/** The secret store the pages of the current context share. */
let secret: string | null = null;
beforeAll(async () => {
  harness = await startBrowser({ pages: [pagePath] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
});
afterAll(async () => {
  await harness?.close();
  await peer?.close();
});
beforeEach(async () => {
  peer.control.reset();
  await context?.close();
  context = await harness.browser.newContext();
  secret = null;
  await context.exposeBinding("secretStore", (_source, op: string, value?: string) => {
    if (op === "set") secret = value ?? null;
    if (op === "clear") secret = null;
    return op === "get" ? secret : null;
  });
});

async function open(): Promise<Page> {
  const page = await harness.open(pagePath, { context });
  await page.waitForFunction(() => (window as any).ready === true);
  return page;
}

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window as any)[n as string](...(a as unknown[])), [name, args] as const);

async function nativeSignIn(page: Page): Promise<void> {
  await call(page, "native", peer.url);
  await call(page, "signIn");
  const [url] = (await call(page, "opened")) as string[];
  await call(page, "handleCallback", callbackOf(await browse(peer, url, "ada")));
}

describe("sign-in in Chromium", () => {
  it("exchanges the code from the page's origin and reaches REST with the token", async () => {
    const page = await open();
    await nativeSignIn(page);
    expect(await call(page, "state")).toEqual({ status: "signedIn" });
    expect(await call(page, "me", peer.url)).toBe("Ada Lovelace");
    const [exchange] = tokenRequests(peer, "authorization_code");
    expect(exchange.status).toBe(200);
    await call(page, "signOut");
    expect(secret).toBeNull();
    expect(peer.state.grants).toHaveLength(0);
  });

  it("two pages refreshing one session at once make one refresh grant and both stay signed in", async () => {
    const first = await open();
    expect(await call(first, "hasLocks")).toBe(true);
    await nativeSignIn(first);
    // The session expires now: both pages must refresh before their next request.
    secret = JSON.stringify({ ...JSON.parse(secret!), expiresAt: Date.now() - 1000 });
    const second = await open();
    await call(second, "native", peer.url);
    await call(first, "native", peer.url);
    const [a, b] = await Promise.all([call(first, "getToken"), call(second, "getToken")]);
    expect(a).toBe(b);
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(1);
    for (const page of [first, second]) {
      expect(await call(page, "state")).toEqual({ status: "signedIn" });
      expect(await call(page, "me", peer.url)).toBe("Ada Lovelace");
    }
  });

  it("the development sign-in in a plain page reaches the demo account", async () => {
    const page = await open();
    expect(await call(page, "dev")).toEqual({ status: "signedOut" });
    await call(page, "signIn");
    expect(await call(page, "getToken")).toMatch(/^dev-session-/);
    expect(await call(page, "me", peer.url)).toBe("Dev User");
  });
});
