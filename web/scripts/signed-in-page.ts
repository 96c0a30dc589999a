// The signed-in app in Chromium over the local peer, the device already holding the account's
// notes: the benches that look at the page after a first sync start from here.
import type { BrowserContext, Page } from "playwright-core";
import type { startBrowser } from "../test/browser.ts";
import type { startTestPeer } from "../test/peer-harness.ts";
import { browse } from "../test/auth-support.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "../test/fake-shell-bridge.ts";

export const adaId = "5b1e6a2c-7d3f-4e8a-9b0c-1d2e3f4a5b6c";

interface PeerNote {
  id: string;
  ownerId: string;
  body: string;
  pinned: boolean;
  archived: boolean;
  trashed: boolean;
  revision: number;
}

type Harness = Awaited<ReturnType<typeof startBrowser>>;
type Peer = Awaited<ReturnType<typeof startTestPeer>>;

/** Ada's notes on the peer put in the device's cache, then a sign-in and the first sync. The
 *  smoke page must be among the harness's pages. */
export async function openSignedIn(harness: Harness, peer: Peer): Promise<{ context: BrowserContext; page: Page; own: PeerNote[] }> {
  const own = (peer.control.notes() as { notes: PeerNote[] }).notes.filter((n) => n.ownerId === adaId);
  const context = await harness.browser.newContext({ locale: "en-US", viewport: { width: 1200, height: 800 } });
  try {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await harness.open("/test/pages/smoke.html", { context });
    page.setDefaultTimeout(600_000);
    const at = Date.UTC(2026, 0, 1);
    const records = own.map((n, i) => ({
      key: n.id, serverId: n.id, body: n.body, pinned: n.pinned, archived: n.archived, trashed: n.trashed,
      createdAt: new Date(at + i * 60_000).toISOString(), updatedAt: new Date(at + i * 60_000).toISOString(), trashedAt: null,
      revision: n.revision, baseBody: n.body, role: "owner", ownerName: "Ada Lovelace", ownerIsYou: true, sharedWithMe: false, openedAt: null, pending: {},
    }));
    const name = `orvu-cache-v1:${new URL(peer.url).origin}:${adaId}`;
    // As a string: the transform would rewrite a dynamic import inside a function.
    await page.evaluate(`(async () => {
      const { IndexedDbNoteRepository } = await import("/src/store/indexeddb-repository.ts");
      const repo = new IndexedDbNoteRepository(${JSON.stringify(name)}, indexedDB);
      await Promise.all(${JSON.stringify(records)}.map((record) => repo.put(record)));
    })()`);
    await page.goto(`${harness.origin}/`);
    await signInAsAda(page, peer);
    return { context, page, own };
  } catch (error) {
    await context.close();
    throw error;
  }
}

/** From the sign-in screen: Ada signs in on the peer's page, and the first sync ends. */
export async function signInAsAda(page: Page, peer: Peer): Promise<void> {
  await page.getByRole("button", { name: "Continue in your browser" }).click();
  await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
  const { args } = (await shellCalls(page, "open_external")).at(-1)!;
  const back = new URL(await browse(peer, args.url, "ada"));
  await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
  await page.waitForFunction(() => document.querySelector("#pane-sidebar .sb-foot [role=status]")?.textContent === "Synced just now", null, { timeout: 600_000 });
}
