// Note links, "Linked from" and the insert-image dialog in the app, in Chromium against the peer
// (its request log the oracle of what was asked): a link to a title on the device opens the note
// without asking the server, one the server alone knows says so, sixty backlinks page in with a
// failed page kept out, and the image dialog's focus, texts, keys and insertion.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { fireShellEvent, installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;
let target: string;
let pictures: string;

type PeerNote = { id: string; body: string };
type Logged = { method: string; path: string; status: number };
const peerBody = (id: string) => (peer.control.notes().notes as PeerNote[]).find((n) => n.id === id)?.body ?? "";
const requests = () => peer.control.requests().requests as Logged[];

const signIn = (who = "ada") => signInThroughPeer(page, peer, who);

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  // One second apart on the peer's clock: the newest, at the top of the list, are the ones the
  // tests open, and the sixty that link to Target come first.
  let at = Date.UTC(2026, 2, 1, 9);
  const create = (body: string) => {
    peer.control.clock({ at: new Date((at += 1000)).toISOString() });
    return peer.control.act({ op: "create", as: "ada", body }).id as string;
  };
  for (let i = 1; i <= 60; i++) create(`# Ref ${String(i).padStart(2, "0")}\nSee [[Target]].`);
  target = create("# Target\nlinked from many");
  create("# Away\nhere all along");
  create("# Hub\nGo to [[Away]] or [[Fresh]].");
  pictures = create("# Pictures\nA sunny   day out.");
  peer.control.clock({ at: null });
  context = await harness.browser.newContext({ viewport: { width: 1280, height: 900 } });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signIn();
  await page.locator("#pane-list [role=listbox][aria-label='Notes: 64 notes']").waitFor();
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});
afterEach(() => {
  if (peer) peer.control.faultRules({ rules: [] });
});

const editor = () => page.locator("#pane-editor");
const noticeText = async () => ((await page.locator("#pane-editor .notice .notice-text").textContent()) ?? "").trim();
const open = async (title: string) => {
  await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
  await expect.poll(() => editor().getAttribute("aria-label")).toBe(`Editor: ${title}`);
};
const follow = (text: string) => editor().locator(".cm-md-wikilink", { hasText: text }).first().click({ modifiers: ["Control"] });
const focused = () => page.evaluate(() => {
  const el = document.activeElement as HTMLInputElement | null;
  if (!el) return null;
  if (el.classList.contains("cm-content")) return "editor";
  return el.tagName === "INPUT" ? `input:${el.type}` : (el.textContent ?? el.tagName);
});

describe("note links in the app", () => {
  it("a link to a title on the device opens that note without asking the server", async () => {
    await open("Hub");
    peer.control.clearLog();
    await follow("Away");
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Away");
    expect(await page.locator("#pane-list [role=option][aria-selected=true]").innerText()).toContain("Away");
    // Opening Away loads what belongs to it; nothing asked the server where the link leads.
    expect(requests().filter((r) => /\/links(\?|$)/.test(r.path))).toEqual([]);
  });

  it("a note the server knows and the device has not pulled yet says so, by a link and by a deep link", async () => {
    // The device's pulls fail from here, so the note made on the server stays off it.
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/notes(/shared)?$", status: 503 }] });
    const fresh = peer.control.act({ op: "create", as: "ada", body: "# Fresh\nmade elsewhere" }).id as string;
    await open("Hub");
    peer.control.clearLog();
    await follow("Fresh");
    await expect.poll(noticeText).toBe("“Fresh” isn’t on this device yet. It opens once it has synced.");
    expect(await editor().getAttribute("aria-label")).toBe("Editor: Hub");
    // The server was asked once, for the open note's links.
    const hub = (peer.control.notes().notes as PeerNote[]).find((n) => n.body.startsWith("# Hub"))!.id;
    expect(requests().filter((r) => /\/links(\?|$)/.test(r.path)).map((r) => `${r.method} ${r.path} ${r.status}`)).toEqual([`GET /notes/${hub}/links 200`]);

    await fireShellEvent(page, "deep-link-received", { kind: "openNote", noteId: fresh });
    await expect.poll(noticeText).toBe("That note isn’t on this device yet.");
    expect(await editor().getAttribute("aria-label")).toBe("Editor: Hub");
  });
});

describe("Linked from in the app", () => {
  it("sixty notes linking: more than 50 and 50+, Show more loads the rest, a failed page keeps the list", async () => {
    await open("Target");
    const section = editor().locator("section.backlinks");
    const toggle = section.locator("button.bl-toggle");
    await toggle.waitFor();
    expect(await toggle.getAttribute("aria-label")).toBe("Linked from, more than 50 notes");
    expect(await section.locator(".bl-count").innerText()).toBe("50+");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    await toggle.click();
    const rows = section.locator(".bl-row");
    await expect.poll(() => rows.count()).toBe(50);

    // The next page fails once: the fifty stay, and Show more can be pressed again.
    peer.control.faultRules({ rules: [{ method: "GET", path: `^/notes/${target}/backlinks$`, status: 500, count: 1 }] });
    peer.control.clearLog();
    const more = section.getByRole("button", { name: "Show more" });
    await more.click();
    await expect.poll(() => requests().filter((r) => r.path.startsWith(`/notes/${target}/backlinks?`)).map((r) => r.status)).toEqual([500]);
    await expect.poll(() => more.isEnabled()).toBe(true);
    expect(await rows.count()).toBe(50);
    expect(await toggle.getAttribute("aria-label")).toBe("Linked from, more than 50 notes");

    await more.click();
    await expect.poll(() => rows.count()).toBe(60);
    expect(await toggle.getAttribute("aria-label")).toBe("Linked from, 60 notes");
    expect(await section.locator(".bl-count").innerText()).toBe("60");
    expect(await more.count()).toBe(0);
    const titles = await rows.locator(".bl-title").allInnerTexts();
    expect(new Set(titles).size).toBe(60);
    expect(titles.every((title) => /^Ref \d\d$/.test(title))).toBe(true);
    // A row opens its note.
    await rows.filter({ hasText: "Ref 07" }).click();
    await expect.poll(() => editor().getAttribute("aria-label")).toBe("Editor: Ref 07");
  });
});

describe("insert image in the app", () => {
  const dialog = () => page.getByRole("dialog", { name: "Insert image" });
  const address = () => dialog().getByRole("textbox", { name: "Image address" });
  const description = () => dialog().getByRole("textbox", { name: "Description" });
  const openDialog = async () => {
    await editor().getByRole("button", { name: "Format", exact: true }).click();
    await page.getByRole("menuitem", { name: "Image…" }).click();
    await dialog().waitFor();
  };
  const alert = () => dialog().locator(".err[role=alert]");
  /** Selects `text` in the note through the find bar, which closes with the match selected. */
  const select = async (text: string) => {
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+F");
    const find = editor().getByRole("textbox", { name: "Find in note" });
    await find.fill(text);
    await expect.poll(() => editor().locator(".findbar .pos").innerText()).toBe("1 of 1 in this note");
    await find.press("Escape");
  };

  it("opens with the address focused and the selection as its description, white space collapsed; Escape gives the editor the focus", async () => {
    await open("Pictures");
    await select("sunny   day");
    await openDialog();
    expect(await focused()).toBe("input:url");
    expect(await description().inputValue()).toBe("sunny day");
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    expect(await focused()).toBe("editor");
  });

  it.each([
    { address: "", text: "Paste the image’s web address." },
    { address: "ftp://x.test/a.png", text: "Use a web address that starts with https://." },
    { address: "https://x.test/a\\b.png", text: "That address isn’t complete. Check it and try again." },
    { address: "http://x.test/a.png", text: "Orvu shows images from https:// addresses only. Use the https:// address." },
  ])("refuses “$address” with its text, the address focused again, until typing clears it", async ({ address: typed, text }) => {
    await openDialog();
    await address().fill(typed);
    await description().press("Enter");
    await expect.poll(() => alert().innerText()).toBe(text);
    expect(await address().getAttribute("aria-invalid")).toBe("true");
    expect(await address().getAttribute("aria-describedby")).toBe(await alert().getAttribute("id"));
    expect(await focused()).toBe("input:url");
    await page.keyboard.type("x");
    expect(await alert().count()).toBe(0);
    expect(await address().getAttribute("aria-invalid")).toBeNull();
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
  });

  it("Escape closes only the dialog over an open find bar; Tab cycles inside; a press on the scrim cancels", async () => {
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+Alt+F");
    await editor().locator(".findbar").waitFor();
    await openDialog();
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    expect(await editor().locator(".findbar").count()).toBe(1);

    await openDialog();
    const order: (string | null)[] = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      order.push(await focused());
    }
    expect(order).toEqual(["input:text", "Cancel", "Insert", "input:url"]);
    await page.keyboard.press("Shift+Tab");
    expect(await focused()).toBe("Insert");
    // A press inside the dialog keeps it; one on the scrim beside it cancels.
    await dialog().locator("header h2").click();
    expect(await dialog().count()).toBe(1);
    await page.mouse.click(3, 3);
    await dialog().waitFor({ state: "detached" });
    expect(await focused()).toBe("editor");
    await editor().locator(".findbar").getByRole("button", { name: "Done" }).click();
    expect(await editor().locator(".findbar").count()).toBe(0);
  });

  it("inserts the normalised address and the escaped description at the caret, and the server has it", async () => {
    await editor().locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await openDialog();
    await address().fill("https://x.test/my pic (1).png");
    await description().fill("a [b]");
    await dialog().getByRole("button", { name: "Insert" }).click();
    await dialog().waitFor({ state: "detached" });
    expect(await focused()).toBe("editor");
    await expect.poll(() => peerBody(pictures), { timeout: 30_000 }).toBe("# Pictures\nA sunny   day out.![a \\[b\\]](https://x.test/my%20pic%20%281%29.png)");
  });
});
