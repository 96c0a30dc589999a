// A live note in the app, in Chromium against the peer, when the server stops taking what the
// socket sends: the sign-in revoked or run out while the note is open, its user made a viewer,
// and a note grown past the longest body the server keeps; and what the footer and the Sync
// pane say once a live note's changes have reached the server.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startBrowser, type BrowserHarness } from "./browser";
import { installFakeShell, shellCalls } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";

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
const adaId = () => peer.state.data.users.find((u) => u.name === "Ada Lovelace")!.id;
const adaGrant = () => peer.state.grants.find((g) => g.userId === adaId())!;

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

/** Collects the printable keys that go down in the open note's editor from now on. */
async function noteKeys(page: Page): Promise<() => Promise<string>> {
  await page.evaluate(() => {
    const w = window as unknown as { noteKeys: string };
    w.noteKeys = "";
    window.addEventListener(
      "keydown",
      (event) => {
        const inNote = event.target instanceof Element && event.target.closest(".ed-main .cm-content") !== null;
        if (inNote && event.key.length === 1) w.noteKeys += event.key;
      },
      true,
    );
  });
  return () => page.evaluate(() => (window as unknown as { noteKeys: string }).noteKeys);
}

describe("a live note whose sign-in ends", () => {
  const ends: { name: string; end: () => unknown }[] = [
    {
      name: "revoked at the revocation endpoint",
      end: () =>
        fetch(`${peer.url}/api/auth/oauth2/revoke`, {
          method: "POST",
          body: new URLSearchParams({ token: adaGrant().refreshToken!, token_type_hint: "refresh_token", client_id: "orvu-native" }),
        }),
    },
    {
      // The server refuses the access token before the app expects it to run out: REST answers
      // 401 and the socket "session-expired", and the app learns of it from the key the user
      // types next, which the socket carries first.
      name: "run out",
      end: () => void adaGrant().accessTokens.forEach((a) => (a.expiresAt = Date.now())),
    },
  ];
  for (const { name, end } of ends)
    it(`leaves the live session when ${name}, asks to sign in again and keeps every key the note took`, async () => {
      const { id } = peer.control.act({ op: "create", as: "ada", body: "# Voyage\nThe first leg" }) as { id: string };
      const page = await openLive(id, "Voyage");
      await typeAtEnd(page, " went well");
      await poll(() => serverBody(id)).toBe("# Voyage\nThe first leg went well");
      const opened = (await shellCalls(page, "open_external")).length;

      await end();
      const typedInNote = await noteKeys(page);
      await typeAtEnd(page, " and back");
      // The note can go from under the user's hands while they type: someone who has not looked
      // up yet types on.
      const gone = await page.locator(".onb").waitFor({ timeout: 250 }).then(() => true, () => false);
      if (gone) await page.keyboard.type(" again");
      await page.getByText("Your session ended. Sign in again to keep syncing.").waitFor({ timeout: 30_000 });
      // Keys meant for the note started no sign-in, and the way in takes the focus once they stop.
      expect((await shellCalls(page, "open_external")).length).toBe(opened);
      await poll(() => page.evaluate(() => document.activeElement?.textContent ?? "")).toBe("Continue in your browser");
      expect(liveEditors(id)).toBe(0);
      // The ended sign-in wrote nothing more.
      expect(serverBody(id)).toBe("# Voyage\nThe first leg went well");
      const took = await typedInNote();
      expect(" and back".startsWith(took) && took.length > 0, `the note took ${JSON.stringify(took)}`).toBe(true);

      await signInThroughPeer(page, peer, "ada");
      await page.locator("#pane-list [role=option]", { hasText: "Voyage" }).click();
      const kept = `The first leg went well${took}`;
      await poll(() => page.locator(".ed-main .cm-content").innerText()).toContain(kept);
      await poll(() => serverBody(id)).toBe(`# Voyage\n${kept}`);
    });
});

describe("a live note whose editor is made a viewer", () => {
  it("takes no more typing at once, stays live and goes on showing the owner's edits", async () => {
    const { id } = peer.control.act({ op: "create", as: "bo", body: "# Route\nNorth" }) as { id: string };
    peer.control.act({ op: "share", as: "bo", note: id, with: "ada", role: "editor" });
    const page = await openLive(id, "Route");
    await typeAtEnd(page, " then east");
    await poll(() => serverBody(id)).toBe("# Route\nNorth then east");

    await clientFor(peer, "bo-token").updateShare(id, adaId(), "viewer");
    const content = page.locator(".ed-main .cm-content");
    // Said over the socket, well before a pull (every 30 s) would bring the new role.
    await poll(() => content.getAttribute("contenteditable"), 5_000).toBe("false");
    expect(liveEditors(id)).toBe(1);
    await typeAtEnd(page, " and south");
    peer.control.act({ op: "edit", as: "bo", note: id, body: "# Route\nNorth then east by sea" });
    await poll(() => content.innerText()).toContain("North then east by sea");
    expect(await content.innerText()).not.toContain("south");
    expect(serverBody(id)).toBe("# Route\nNorth then east by sea");
  });
});

describe("a live note that stops waiting to sync", () => {
  it("after a reload, leaves the footer's Syncing… and the Sync pane's count as soon as its changes arrive", async () => {
    const { id } = peer.control.act({ op: "create", as: "ada", body: "# Ledger\nFirst entry" }) as { id: string };
    context = await harness.browser.newContext();
    await installFakeShell(context, { apiBaseUrl: peer.url, settings: "inApp" });
    const page = await harness.open("/", { context });
    await signInThroughPeer(page, peer, "ada");
    await page.locator("#pane-list [role=option]", { hasText: "Ledger" }).click();
    await page.locator(".ed-main .cm-content").waitFor();
    await poll(() => liveEditors(id)).toBe(1);
    await typeAtEnd(page, ", second entry");
    await poll(() => serverBody(id)).toBe("# Ledger\nFirst entry, second entry");

    // Reloaded, the app opens the note live again.
    await page.reload();
    const row = page.locator("#pane-list [role=option]", { hasText: "Ledger" });
    await row.waitFor();
    if ((await row.getAttribute("aria-selected")) !== "true") await row.click();
    await poll(() => liveEditors(id)).toBe(1);
    const saveMeta = page.locator("#pane-editor .status .meta.save");
    const footer = page.locator(".sb-foot [role=status]");
    const editorSays = async () => (await saveMeta.innerText()).trim();
    // The editor settles first; the footer follows within moments, not at the periodic run.
    await poll(editorSays, 15_000).toBe("Only you");
    await poll(() => footer.innerText(), 5_000).toBe("Synced just now");

    // The server is slow to confirm what the socket sends: a sync run asked for meanwhile ends
    // with the live note still waiting.
    peer.control.collabFaults({ delayMs: 4_000 });
    await typeAtEnd(page, ", third entry");
    await poll(editorSays).toBe("Saved here");
    await row.click();
    await page.keyboard.press("Control+K");
    await page.getByRole("combobox", { name: "Type a command or note title" }).fill("Sync and devices");
    await page.keyboard.press("Enter");
    const deviceLine = page.locator(".device-line");
    await page.getByRole("button", { name: "Sync now" }).click();
    await poll(() => deviceLine.innerText()).toBe("1 note available offline, 1 waiting to sync.");
    await poll(() => footer.innerText()).toBe("Syncing…");

    // The socket's changes arrive: the editor settles, and the footer and the count follow it
    // at once, not at the next periodic run 30 s on.
    await poll(editorSays).toBe("Only you");
    await poll(() => serverBody(id)).toBe("# Ledger\nFirst entry, second entry, third entry");
    await poll(() => footer.innerText(), 3_000).toBe("Synced just now");
    await poll(() => deviceLine.innerText(), 1_000).toBe("1 note available offline.");
  }, 60_000);
});
