// Version history in the app, in Chromium against the peer with both clocks fixed: the rail's rows
// and days, the preview in both modes, restoring (also with the note open in a second page),
// naming, and what is unavailable offline or to a commenter.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";
import { startBrowser, type BrowserHarness } from "./browser";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
const contexts: BrowserContext[] = [];
let page: Page;
let noteId: string;
let shared: string;

// The day the test takes place, in the pages' zone (Europe/Berlin, summer time since yesterday).
const now = "2026-03-30T07:00:00Z"; // 09:00 in Berlin
const at = async (time: string) => peer.control.clock({ at: time });

async function signedInPage(who: string): Promise<Page> {
  const context = await harness.browser.newContext({ locale: "en-GB", timezoneId: "Europe/Berlin" });
  contexts.push(context);
  await context.clock.install({ time: new Date(Date.parse(now) + 30_000) });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  const opened = await harness.open("/", { context });
  await signInThroughPeer(opened, peer, who);
  return opened;
}

async function openNote(on: Page, title: string): Promise<void> {
  await on.locator("#pane-list [role=option]", { hasText: title }).click();
  await on.locator(".ed-main .cm-content").waitFor();
}

const rail = (on: Page = page) => on.getByRole("complementary", { name: "Version history" });
/** The open note's text as the editor shows it, without its widgets (fold markers). */
const editorText = (on: Page = page) =>
  on.locator(".ed-main .cm-content .cm-line").evaluateAll((lines) =>
    lines
      .map((line) => {
        const copy = line.cloneNode(true) as HTMLElement;
        for (const widget of copy.querySelectorAll("[contenteditable=false]")) widget.remove();
        return copy.textContent;
      })
      .join("\n"),
  );
const rows = (on: Page = page) =>
  rail(on)
    .locator(".ver")
    .evaluateAll((list) =>
      list.map((row) => ({
        title: row.querySelector(".tl b")?.textContent ?? "",
        detail: row.querySelector(".dt")?.textContent ?? "",
        badge: row.querySelector(".badge2")?.textContent?.trim() ?? null,
        icon: row.querySelector(".av.agent") ? "agent" : row.querySelector(".av") ? "avatar" : "icon",
      })),
    );
const days = (on: Page = page) => rail(on).locator(".hist-day").allInnerTexts();

async function openHistory(on: Page = page): Promise<void> {
  if (await rail(on).count()) return;
  await on.getByRole("button", { name: "Version history" }).click();
  await rail(on).waitFor();
}

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin], collabStoreDebounceMs: 100 });
  peer.control.reset();
  const ada = clientFor(peer, "ada-token");
  await at("2025-11-12T10:00:00Z");
  noteId = peer.control.act({ op: "create", as: "ada", body: "# Mast\nThe old mast stood." }).id!;
  peer.control.act({ op: "share", as: "ada", note: noteId, with: "bo", role: "editor" });
  await at("2026-03-29T21:59:00Z"); // 23:59 yesterday in Berlin
  peer.control.act({ op: "edit", as: "bo", note: noteId, body: "# Mast\nThe old mast stood tall." });
  await at("2026-03-30T06:30:00Z");
  await ada.nameVersion(noteId, "Launch");
  await ada.publish(noteId);
  await peer.control.agent({ as: "ada", note: noteId, edits: [{ insert: "\nThe agent's line." }] });
  // A note Bo shares with Ada for comments only: the peer keeps its history from her.
  shared = peer.control.act({ op: "create", as: "bo", body: "# Rigging\nBo's plan." }).id!;
  peer.control.act({ op: "share", as: "bo", note: shared, with: "ada", role: "commenter" });
  await at(now);
  page = await signedInPage("ada");
  await openNote(page, "Mast");
});
afterAll(async () => {
  for (const context of contexts) await context.close();
  await harness?.close();
  await peer?.close();
});

describe("version history in the app", () => {
  it("lists a row per kind under one Today heading, then Yesterday and the earlier year; polls bring new versions", async () => {
    await openHistory();
    await expect.poll(async () => (await rows()).length).toBeGreaterThanOrEqual(6);
    const seen = await rows();
    expect(seen[0]).toEqual({ title: "Current version", detail: expect.stringMatching(/^You/), badge: null, icon: "avatar" });
    const byDetail = (detail: string) => seen.find((row) => row.detail === detail);
    expect(byDetail("Checkpoint before the agent’s edit")).toEqual({ title: "Ada Lovelace", detail: "Checkpoint before the agent’s edit", badge: "Agent checkpoint", icon: "agent" });
    expect(byDetail("Published to the web")).toMatchObject({ badge: null, icon: "avatar" });
    expect(byDetail("Named by you")).toEqual({ title: "Launch", detail: "Named by you", badge: "Named version", icon: "icon" });
    expect(seen.filter((row) => row.detail === "Edited the note").map((row) => row.title)).toEqual(expect.arrayContaining(["Bo Marsh", "Ada Lovelace"]));
    expect(await days()).toEqual(["Today", "Yesterday", "12 November 2025"]);
    expect(await rail().locator(".ver", { hasText: "Bo Marsh" }).locator("time").innerText()).toBe("23:59");

    // Bo edits while the panel is open: the next poll, 30 s on, lists his version.
    const before = seen.length;
    peer.control.act({ op: "edit", as: "bo", note: noteId, body: "# Mast\nThe old mast stood tall.\nThe agent's line.\nBo again." });
    await page.clock.fastForward(30_000);
    await expect.poll(async () => (await rows()).length).toBe(before + 1);
    expect((await rows())[1]).toMatchObject({ title: "Bo Marsh", detail: "Edited the note" });
    expect(await days()).toEqual(["Today", "Yesterday", "12 November 2025"]);
  });

  it("previews a version with its changes, or plain, and goes back to the current text", async () => {
    await openHistory();
    await rail().locator(".ver", { hasText: "23:59" }).click();
    const banner = page.locator(".hist-banner");
    await expect.poll(() => banner.locator(".txt").innerText()).toBe("Version from yesterday at 23:59. Underlined text was added since; struck-through text was removed.");
    const preview = page.locator(".preview-surface");
    expect(await preview.getAttribute("aria-busy")).toBeNull();
    expect(await preview.locator(".cm-content").getAttribute("aria-label")).toBe("Current text with changes since this version");
    expect(await preview.locator(".cm-diff-ins").allInnerTexts()).toEqual(expect.arrayContaining([expect.stringContaining("agent's line")]));
    expect(await page.locator(".ed-main").count()).toBe(0);
    await page.getByRole("radio", { name: "Plain" }).click();
    await expect.poll(() => banner.locator(".txt").innerText()).toBe("Version from yesterday at 23:59. This is the text as it was then.");
    await expect.poll(() => preview.locator(".cm-content").innerText()).not.toContain("agent");
    expect(await preview.locator(".cm-content").getAttribute("aria-label")).toBe("Text of this version");
    await page.getByRole("button", { name: "Back to current" }).click();
    await page.locator(".ed-main .cm-content").waitFor();
    expect(await page.locator(".preview").count()).toBe(0);
    expect(await rail().locator(".ver.sel .tl b").innerText()).toBe("Current version");
  });

  it("restores a version: the notice, the restored text in both open pages, and a row for the text before it", async () => {
    const second = await signedInPage("bo");
    await openNote(second, "Mast");
    await expect.poll(() => editorText(second)).toContain("Bo again.");
    await openHistory();
    await rail().locator(".ver", { hasText: "23:59" }).click();
    await page.getByRole("button", { name: "Restore this version" }).click();
    await expect
      .poll(() => page.locator(".status .notice").innerText())
      .toBe("Restored Version from yesterday at 23:59. The text before it is saved as a version.");
    await page.locator(".ed-main .cm-content").waitFor();
    await expect.poll(() => editorText()).toBe("# Mast\nThe old mast stood tall.");
    await expect.poll(() => editorText(second)).toBe("# Mast\nThe old mast stood tall.");
    await expect.poll(async () => (await rows()).some((row) => row.detail === "Text before a restore" && row.badge === "Restored")).toBe(true);
    expect(await rail().locator(".ver.sel .tl b").innerText()).toBe("Current version");
  });

  it("names the current text: Mod-Alt-S opens the form, blank names are refused, the trimmed name heads the list at once", async () => {
    await page.locator(".ed-main .cm-content").click();
    await page.keyboard.press("Control+Alt+S");
    const field = rail().getByLabel("Name this version");
    await expect.poll(() => field.evaluate((input) => input === document.activeElement)).toBe(true);
    await field.fill("   ");
    await rail().getByRole("button", { name: "Save" }).click({ force: true });
    expect(await rail().getByRole("tooltip").innerText()).toBe("Name the version first.");
    peer.control.clearLog();
    // Held back, so the row can only have come from the answer, not from a poll.
    peer.control.faultRules({ rules: [{ method: "GET", path: "/versions$", delayMs: 20_000 }] });
    await field.fill("  Before mast install  ");
    await rail().getByRole("button", { name: "Save" }).click();
    await expect.poll(async () => (await rows())[1]?.title).toBe("Before mast install");
    expect(await rail().getByLabel("Name this version").count()).toBe(0);
    const sent = peer.control.requests().requests.filter((r) => r.method === "POST" && r.path.endsWith("/versions"));
    expect(sent.map((r) => r.body)).toEqual([{ label: "Before mast install" }]);
    peer.control.faultRules({ rules: [] });
  });

  it("offline, naming is disabled and restoring says it needs a connection", async () => {
    await openHistory();
    await page.context().setOffline(true);
    try {
      await expect.poll(() => rail().getByRole("button", { name: /Name this version/ }).isDisabled()).toBe(true);
      await rail().locator(".ver", { hasText: "23:59" }).click();
      const restore = page.getByRole("button", { name: "Restore this version" });
      expect(await restore.getAttribute("aria-disabled")).toBe("true");
      await restore.click({ force: true }); // it says why instead of acting
      expect(await rail().getByRole("tooltip").innerText()).toBe("Restoring needs a connection.");
      expect(await rail().locator(".hist-foot .note").innerText()).toBe("Restoring needs a connection.");
    } finally {
      await page.context().setOffline(false);
    }
    await rail().locator(".ver", { hasText: "Current version" }).click();
  });

  it("a commenter given a list sees why Restore this version does nothing", async () => {
    // The peer refuses history to commenters; the list is handed to the page here instead.
    const summary = { id: crypto.randomUUID(), kind: "auto", label: null, title: "Rigging", excerpt: "Bo's plan.", length: 19, createdBy: { id: crypto.randomUUID(), name: "Bo Marsh" }, createdAt: "2026-03-30T06:00:00.000Z" };
    await page.route(`**/api/v1/notes/${shared}/versions**`, (route) =>
      route.request().url().includes(`/versions/${summary.id}`)
        ? route.fulfill({ json: { ...summary, body: "# Rigging\nBo's plan." } })
        : route.fulfill({ json: { items: [summary], nextCursor: null } }),
    );
    await openNote(page, "Rigging");
    await openHistory();
    await rail().locator(".ver", { hasText: "Bo Marsh" }).click();
    const restore = page.getByRole("button", { name: "Restore this version" });
    expect(await restore.getAttribute("aria-disabled")).toBe("true");
    await restore.click({ force: true }); // it says why instead of acting
    expect(await rail().getByRole("tooltip").innerText()).toBe("Only people who can edit this note can restore a version.");
    await page.unroute(`**/api/v1/notes/${shared}/versions**`);
  });
});
