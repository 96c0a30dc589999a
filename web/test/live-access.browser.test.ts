// A live note in the app, in Chromium against the peer, when the server stops taking what the
// socket sends: the sign-in revoked or run out while the note is open, and a note grown past
// the longest body the server keeps.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin], collabStoreDebounceMs: 100 });
});
afterAll(async () => {
  await harness?.close();
  await peer?.close();
});
afterEach(async () => {
  await context?.close();
  peer.control.reset();
});

const poll = <T>(read: () => T | Promise<T>, timeout = 10_000) => expect.poll(read, { timeout, interval: 25 });
const serverBody = (id: string) => peer.control.notes().notes.find((n) => n.id === id)?.body ?? "";
const liveEditors = (id: string) => peer.control.collab.hocuspocus.documents.get(id)?.getConnectionsCount() ?? 0;
const adaGrant = () => peer.state.grants.find((g) => g.userId === peer.state.data.users.find((u) => u.name === "Ada Lovelace")!.id)!;

/** The app signed in as Ada with the note `title` open and live. */
async function openLive(id: string, title: string): Promise<Page> {
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  const page = await harness.open("/", { context });
  await signInThroughPeer(page, peer, "ada");
  await page.locator("#pane-list [role=option]", { hasText: title }).click();
  await page.locator(".ed-main .cm-content").waitFor();
  await poll(() => liveEditors(id)).toBe(1);
  return page;
}

async function typeAtEnd(page: Page, keys: string): Promise<void> {
  await page.locator(".ed-main .cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(keys);
}

describe("a live note whose sign-in ends", () => {
  it.each([
    {
      name: "revoked at the revocation endpoint",
      end: () =>
        fetch(`${peer.url}/api/auth/oauth2/revoke`, {
          method: "POST",
          body: new URLSearchParams({ token: adaGrant().refreshToken!, token_type_hint: "refresh_token", client_id: "orvu-native" }),
        }),
    },
    { name: "run out", end: () => void adaGrant().accessTokens.forEach((a) => (a.expiresAt = Date.now())) },
  ])("leaves the live session when $name, asks to sign in again and keeps the text typed since", async ({ end }) => {
    const { id } = peer.control.act({ op: "create", as: "ada", body: "# Voyage\nThe first leg" }) as { id: string };
    const page = await openLive(id, "Voyage");
    await typeAtEnd(page, " went well");
    await poll(() => serverBody(id)).toBe("# Voyage\nThe first leg went well");

    await end();
    await typeAtEnd(page, " and back");
    await page.getByText("Your session ended. Sign in again to keep syncing.").waitFor({ timeout: 10_000 });
    expect(liveEditors(id)).toBe(0);
    // The ended sign-in wrote nothing more.
    expect(serverBody(id)).toBe("# Voyage\nThe first leg went well");

    await signInThroughPeer(page, peer, "ada");
    await page.locator("#pane-list [role=option]", { hasText: "Voyage" }).click();
    const typed = "# Voyage\nThe first leg went well and back";
    await poll(() => page.locator(".ed-main .cm-content").innerText()).toContain("The first leg went well and back");
    await poll(() => serverBody(id)).toBe(typed);
  });
});
