// The sharing dialog in Chromium, signed in to the peer through the fake shell bridge: addresses,
// invitations, people, links and the published page, against the peer's own rules.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";
import { bareClient, until } from "./collab-client.ts";
import * as Y from "yjs";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;
let noteId: string;

const dialog = () => page.getByRole("dialog", { name: "Share “Plan”" });
const field = () => dialog().getByRole("textbox", { name: "Add people by email" });
const tokens = () => dialog().locator(".tok").evaluateAll((all) => all.map((t) => `${t.textContent}${t.classList.contains("bad") ? " (bad)" : ""}`));
const status = () => dialog().getByRole("status");
const alerts = () => dialog().getByRole("alert").allInnerTexts();
const people = () => dialog().locator(".person .nm").allInnerTexts();
// The note toolbar's people stack, under the dialog.
const toolbarPeople = () => page.locator("#pane-editor .tb .stack").evaluateAll((all) => all.map((s) => s.getAttribute("aria-label")));
const linkRows = () => dialog().locator(".links li span").allInnerTexts();
const requests = (method: string, pattern: RegExp) => peer.control.requests().requests.filter((r) => r.method === method && pattern.test(r.path));

const signIn = (who = "ada") => signInThroughPeer(page, peer, who);

/** Opens the dialog with the share shortcut, once the note's server id has come back. */
async function openShare(): Promise<void> {
  await page.locator("#pane-sidebar button").first().focus();
  for (let attempt = 0; attempt < 20; attempt++) {
    await page.keyboard.press("Control+Shift+S");
    if (await dialog().waitFor({ timeout: 1_000 }).then(() => true, () => false)) break;
  }
  await dialog().waitFor();
  // Every list has loaded once the owner's row and the link line are there.
  await dialog().locator(".person .role.fixed").waitFor();
  await page.waitForFunction(() => !document.querySelector(".dialog.share .switch")?.hasAttribute("disabled"));
}

async function closeShare(): Promise<void> {
  await dialog().getByRole("button", { name: "Done" }).click();
  await dialog().waitFor({ state: "detached" });
}

async function chooseRole(menu: string, role: string): Promise<void> {
  await dialog().getByRole("button", { name: menu }).click();
  await page.getByRole("menuitemradio", { name: new RegExp(`^${role}`) }).click();
}

async function menuItem(menu: string, item: string): Promise<void> {
  await dialog().getByRole("button", { name: menu }).click();
  await page.getByRole("menuitem", { name: item }).click();
}

async function waitStatus(text: string): Promise<void> {
  await dialog().getByRole("status").filter({ hasText: text }).waitFor();
}

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  context = await harness.browser.newContext({ permissions: ["clipboard-read", "clipboard-write"] });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signIn();
  await page.getByRole("button", { name: "New note" }).first().click();
  await page.locator("#pane-editor .cm-content").click();
  await page.keyboard.type("# Plan\nthe trip");
  noteId = await vi.waitFor(
    () => {
      const id = peer.control.notes().notes.find((n) => n.body === "# Plan\nthe trip")?.id;
      if (!id) throw new Error("the note has not reached the peer yet");
      return id;
    },
    { timeout: 30_000, interval: 100 },
  );
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

describe("the sharing dialog", () => {
  it("turns typed and pasted addresses into tokens, marks the bad ones and explains the Invite button", async () => {
    await openShare();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Add people by email");
    expect(await dialog().locator("header p").innerText()).toBe("Only you can open it. Invite people by email, or copy a link.");
    // An unavailable button stays focusable and says why when pressed.
    await dialog().getByRole("button", { name: "Invite" }).click({ force: true });
    await dialog().getByRole("tooltip").filter({ hasText: "Add an email address first." }).waitFor();

    await field().pressSequentially("a@x.io, b@y.io word");
    expect(await tokens()).toEqual(["a@x.io", "b@y.io"]);
    expect(await field().inputValue()).toBe("word");
    await dialog().locator("header").click();
    expect(await tokens()).toEqual(["a@x.io", "b@y.io", "word (bad)"]);
    expect(await alerts()).toEqual(["Check this address: word"]);
    expect(await dialog().locator(".gated .tip").textContent()).toBe("Fix the addresses marked below first.");
    await dialog().getByRole("button", { name: "Remove word" }).click();
    expect(await alerts()).toEqual([]);

    await field().focus();
    await page.keyboard.press("Backspace");
    expect(await tokens()).toEqual(["a@x.io"]);
    await field().fill("Cy@Example.com;cy@example.com");
    await dialog().locator("header").click();
    expect(await tokens()).toEqual(["a@x.io", "cy@example.com"]);
    await field().focus();
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    expect(await tokens()).toEqual([]);
    await closeShare();
  });

  it("invites two at once, and a retry after a refused second sends only the rest", async () => {
    await openShare();
    peer.control.clearLog();
    await field().pressSequentially("first@x.io second@x.io ");
    // A double click sends once.
    await dialog().getByRole("button", { name: "Invite" }).dblclick();
    await waitStatus("Invitations sent. Nothing is shared until they accept.");
    expect(requests("POST", /\/invitations$/).map((r) => (r.body as { email: string }).email)).toEqual(["first@x.io", "second@x.io"]);
    expect(await tokens()).toEqual([]);
    await expect.poll(people).toEqual(expect.arrayContaining(["first@x.io", "second@x.io"]));
    expect(await dialog().locator(".person .dt").allInnerTexts()).toEqual(expect.arrayContaining([expect.stringMatching(/^Invite sent .+\. Resend$/)]));

    // second@x.io is pending already: the peer refuses it after third@ went out.
    peer.control.clearLog();
    await field().pressSequentially("third@x.io second@x.io");
    await dialog().getByRole("button", { name: "Invite" }).click();
    await dialog().getByRole("alert").filter({ hasText: "second@x.io has already been invited" }).waitFor();
    expect(await tokens()).toEqual(["second@x.io"]);
    expect(await field().inputValue()).toBe("");
    await expect.poll(people).toEqual(expect.arrayContaining(["third@x.io"]));
    await menuItem("Role for second@x.io", "Cancel invitation");
    await waitStatus("Invitation to second@x.io cancelled.");
    expect(await alerts()).toEqual([]);
    await dialog().getByRole("button", { name: "Invite" }).click();
    await waitStatus("Invitations sent.");
    expect(requests("POST", /\/invitations$/).map((r) => [(r.body as { email: string }).email, r.status])).toEqual([
      ["third@x.io", 200],
      ["second@x.io", 409],
      ["second@x.io", 200],
    ]);
    await closeShare();
  });

  it("resends, changes and cancels an invitation, and drops one whose second step failed", async () => {
    await openShare();
    await dialog().getByRole("listitem").filter({ hasText: "first@x.io" }).getByRole("button", { name: "Resend" }).click();
    await waitStatus("Invitation sent again to first@x.io.");
    await chooseRole("Role for first@x.io", "Can comment");
    await expect.poll(() => clientFor(peer).listInvitations(noteId).then((all) => all.find((i) => i.email === "first@x.io")?.role)).toBe("commenter");
    await expect.poll(() => dialog().getByRole("button", { name: "Role for first@x.io" }).innerText()).toBe("Can comment");

    peer.control.faultRules({ rules: [{ method: "POST", path: "/invitations$", status: 500, count: 1 }] });
    await dialog().getByRole("listitem").filter({ hasText: "third@x.io" }).getByRole("button", { name: "Resend" }).click();
    await dialog().getByRole("alert").waitFor();
    await expect.poll(people).not.toContain("third@x.io");
    peer.control.faultRules({ rules: [] });

    await menuItem("Role for first@x.io", "Cancel invitation");
    await waitStatus("Invitation to first@x.io cancelled.");
    // The list is read again after the answer: on a busy machine a moment after the status.
    await expect.poll(people).not.toContain("first@x.io");
    await closeShare();
  });

  it("counts people in the header, changes a role and removes access, and the toolbar's people follow", async () => {
    // The toolbar learnt long ago that nobody shares the note; a share made elsewhere is not polled for.
    expect(await toolbarPeople()).toEqual([]);
    peer.control.act({ op: "share", note: noteId, with: "bo", role: "editor" });
    await openShare();
    await expect.poll(() => dialog().locator("header p").innerText()).toBe("1 person has access. Only people you invite can open it.");
    expect((await people())[0]).toBe("Ada Lovelace you");
    await chooseRole("Role for Bo Marsh", "Can view");
    await waitStatus("Bo Marsh can view.");
    expect(Object.values(peer.control.notes().notes.find((n) => n.id === noteId)!.shares).map((s) => s.role)).toEqual(["viewer"]);
    await expect.poll(toolbarPeople).toEqual(["Shared with Bo Marsh"]);
    await menuItem("Role for Bo Marsh", "Remove access");
    await waitStatus("Bo Marsh no longer has access.");
    await expect.poll(() => dialog().locator("header p").innerText()).toBe("Only you can open it. Invite people by email, or copy a link.");
    expect(peer.control.notes().notes.find((n) => n.id === noteId)!.shares).toEqual({});
    await expect.poll(toolbarPeople).toEqual([]);
    await closeShare();
  });

  it("copies a new link each time, hides expired ones, turns one off, and takes back a link it could not copy", async () => {
    // A link made 40 days ago has expired.
    peer.control.clock({ at: new Date(Date.now() - 40 * 86_400_000).toISOString() });
    await clientFor(peer).createShareLink(noteId, { role: "editor", expiresInDays: 30 });
    peer.control.clock({ at: null });
    await openShare();
    expect(await linkRows()).toEqual([]);
    await chooseRole("Role for link holders", "Can comment");
    const copied: string[] = [];
    for (const n of [1, 2]) {
      await dialog().getByRole("button", { name: "Copy link" }).click();
      await waitStatus("Link copied.");
      await expect.poll(() => linkRows().then((rows) => rows.length)).toBe(n);
      copied.push(await page.evaluate(() => navigator.clipboard.readText()));
      await page.evaluate(() => navigator.clipboard.writeText(""));
    }
    expect(copied[0]).toMatch(new RegExp(`^${peer.url.replace(/\/$/, "")}/s#[0-9a-f]{32}$`));
    expect(copied[1]).not.toBe(copied[0]);
    expect(await dialog().locator(".linkrow .dt").innerText()).toBe("Expires in 30 days. Sign-in is required to comment or edit. 2 links are active.");
    expect((await linkRows())[0]).toMatch(/^Can comment, created .+, expires .+$/);

    await dialog().getByRole("button", { name: "Turn off" }).first().click();
    await waitStatus("Link turned off. It no longer opens the note.");
    await expect.poll(() => linkRows().then((rows) => rows.length)).toBe(1);

    await page.evaluate(() => {
      navigator.clipboard.write = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
      navigator.clipboard.writeText = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
      document.execCommand = () => false;
    });
    peer.control.clearLog();
    await dialog().getByRole("button", { name: "Copy link" }).click();
    await dialog().getByRole("alert").filter({ hasText: "The link wasn’t copied. Try again." }).waitFor();
    expect(requests("DELETE", /\/share-links\//)).toHaveLength(1);
    await expect.poll(() => linkRows().then((rows) => rows.length)).toBe(1);
    expect(await status().innerText()).toBe("");
    await closeShare();
  });

  it("publishes once for a fast double toggle, shows the page address, unpublishes; a javascript: address is only text", async () => {
    await page.reload();
    await page.locator("#pane-sidebar").waitFor();
    await page.locator("#pane-list").getByText("Plan").first().click();
    await openShare();
    const toggle = dialog().getByRole("switch", { name: "Publish to the web as a read-only page" });
    peer.control.clearLog();
    peer.control.faultRules({ rules: [{ method: "PUT", path: "/publication$", delayMs: 600, count: 1 }] });
    // Both clicks in one gesture: two separate clicks on a busy machine can come further apart
    // than the held answer, and the second would then be a toggle of its own.
    await toggle.dblclick();
    await waitStatus("Published. Anyone with the address can read it.");
    expect(requests("PUT", /\/publication$/)).toHaveLength(1);
    expect(requests("DELETE", /\/publication$/)).toHaveLength(0);
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
    const address = dialog().locator(".pub a");
    const url = (await address.getAttribute("href"))!;
    expect(await address.innerText()).toBe(url.replace(/^https?:\/\//, ""));
    await address.click();
    await page.waitForFunction((u) => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external" && c.args.url === u), url);
    await dialog().getByRole("button", { name: "Copy page address" }).click();
    await waitStatus("Address copied.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(url);

    // The fresh record comes late: until then the switch shows what was just done.
    peer.control.faultRules({ rules: [{ method: "GET", path: "/publication$", delayMs: 800, count: 1 }] });
    await toggle.click();
    await waitStatus("Unpublished. The page now says it was removed.");
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    expect(await dialog().locator(".pub a").count()).toBe(0);

    const hostile = { slug: "x", url: "javascript:alert(1)", imageUrl: "https://img.example/x.png", live: true, noindex: false, firstPublishedAt: "2026-01-01T00:00:00Z", publishedAt: "2026-01-01T00:00:00Z", unpublishedAt: null };
    peer.control.faultRules({ rules: [{ method: "PUT", path: "/publication$", status: 200, body: hostile, count: 1 }] });
    await toggle.click();
    await waitStatus("Published.");
    expect(await dialog().locator(".pub a").count()).toBe(0);
    expect(await dialog().locator(".pub").innerText()).toContain("javascript:alert(1)");
    peer.control.faultRules({ rules: [] });
    await clientFor(peer).unpublish(noteId);
    await closeShare();
  });

  it("notes history for editors only, keeps Tab inside and gives the focus back on Escape and on the backdrop", async () => {
    const before = await page.evaluate(() => {
      (document.querySelector("#pane-sidebar button") as HTMLElement).focus();
      return document.activeElement?.outerHTML;
    });
    await openShare();
    await dialog().locator(".share-history").filter({ hasText: /^Editors can also see this note’s (\d+ )?earlier versions?, including text deleted before they join\.$/ }).waitFor();
    await chooseRole("Role for new people", "Can comment");
    expect(await dialog().locator(".share-history").count()).toBe(0);
    await chooseRole("Role for new people", "Can edit");
    await dialog().locator(".share-history").waitFor();

    await field().focus();
    await page.keyboard.press("Shift+Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Done");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Add people by email");
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.outerHTML)).toBe(before);

    await openShare();
    await page.mouse.click(3, 3);
    await dialog().waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.outerHTML)).toBe(before);
  });
});

describe("the owner's status bar", () => {
  it("follows a share made elsewhere once the person is in the note, and a removal made here", async () => {
    await page.getByRole("button", { name: "New note" }).first().click();
    await page.locator("#pane-editor .cm-content").click();
    await page.keyboard.type("# Visit\nthe plan for the visit");
    const visit = await vi.waitFor(
      () => {
        const id = peer.control.notes().notes.find((n) => n.body === "# Visit\nthe plan for the visit")?.id;
        if (!id) throw new Error("the note has not reached the peer yet");
        return id;
      },
      { timeout: 30_000, interval: 100 },
    );
    const save = () => page.locator("#pane-editor .meta.save").innerText().then((t) => t.trim());
    const here = () => page.locator("#pane-editor .meta.here").innerText().then((t) => t.trim(), () => "");
    await expect.poll(save, { timeout: 30_000 }).toBe("Only you");
    // Shared from another device: not polled for, so it still reads as before.
    peer.control.act({ op: "share", note: visit, with: "bo", role: "editor" });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
    expect(await save()).toBe("Only you");
    // Bo comes into the note: he has access, and the status bar says so beside his presence.
    const bo = bareClient(peer, "bo-token", visit);
    try {
      await until(() => bo.provider.isSynced, "Bo's client to sync");
      const at = Y.relativePositionToJSON(Y.createRelativePositionFromTypeIndex(bo.text, 0));
      bo.provider.awareness!.setLocalState({ user: { id: "6c2f7b3d-8e4a-4f9b-8c1d-2e3f4a5b6c7d", name: "Bo Marsh", kind: "human", color: "#3366aa" }, cursor: { anchor: at, head: at } });
      await expect.poll(here, { timeout: 15_000 }).toContain("Bo");
      await expect.poll(save, { timeout: 15_000 }).toBe("Shared with 1 person");
    } finally {
      bo.close();
    }
    // Taken back in the sharing dialog here.
    const share = page.getByRole("dialog", { name: "Share “Visit”" });
    await page.locator("#pane-sidebar button").first().focus();
    for (let attempt = 0; attempt < 20; attempt++) {
      await page.keyboard.press("Control+Shift+S");
      if (await share.waitFor({ timeout: 1_000 }).then(() => true, () => false)) break;
    }
    await share.getByRole("button", { name: "Role for Bo Marsh" }).click();
    await page.getByRole("menuitem", { name: "Remove access" }).click();
    await share.getByRole("status").filter({ hasText: "Bo Marsh no longer has access." }).waitFor();
    await share.getByRole("button", { name: "Done" }).click();
    await expect.poll(save).toBe("Only you");
  });
});
