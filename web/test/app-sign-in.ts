// Signing a page of the app in as a peer account the way a user does in the shell: the sign-in
// screen asks the fake shell to open the authorize page, the "browser" continues as the account
// there, and the shell hands the callback back as a deep link. Also what such a page keeps on the device.
import type { Page } from "playwright-core";
import { browse } from "./auth-support.ts";
import { fireShellEvent, shellCalls } from "./fake-shell-bridge.ts";
import type { Peer } from "./peer-harness.ts";

/** `inBrowser` runs while the page waits for the browser to come back. */
export async function signInThroughPeer(page: Page, peer: Peer, who = "ada", inBrowser?: () => Promise<void>): Promise<void> {
  await page.getByRole("button", { name: "Continue in your browser" }).click();
  await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
  await inBrowser?.();
  const { args } = (await shellCalls(page, "open_external")).at(-1)!;
  const back = new URL(await browse(peer, args.url, who));
  await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
  await page.locator("#pane-sidebar").waitFor();
}

/** The notes kept in every note database of the page's origin. */
export const notesOnDevice = (page: Page) =>
  page.evaluate(async () => {
    let count = 0;
    for (const { name } of await indexedDB.databases()) {
      if (!name?.startsWith("orvu-cache-v1:")) continue;
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      if (db.objectStoreNames.contains("notes"))
        count += await new Promise<number>((resolve) => {
          const req = db.transaction("notes").objectStore("notes").count();
          req.onsuccess = () => resolve(req.result);
        });
      db.close();
    }
    return count;
  });
