// Comments in the app, in Chromium against the peer: a thread with a mention on the selection,
// highlights and the panel kept in step, replies and status, threads changed by others, offline
// and failing requests, and a live note open in two pages.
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
const boId = "6c2f7b3d-8e4a-4f9b-8c1d-2e3f4a5b6c7d";
const start = "2026-03-30T07:00:00Z";

async function signedInPage(who: string): Promise<Page> {
  const context = await harness.browser.newContext({ locale: "en-GB", timezoneId: "Europe/Berlin" });
  contexts.push(context);
  await context.clock.install({ time: new Date(start) });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  const opened = await harness.open("/", { context });
  await signInThroughPeer(opened, peer, who);
  return opened;
}

async function openNote(on: Page, title: string): Promise<void> {
  await on.locator("#pane-list [role=option]", { hasText: title }).click();
  await on.locator(".ed-main .cm-content").waitFor();
}

/** Selects `words` in the open note's editor (the first occurrence), across the editor's spans;
 *  with `through`, from the start of `words` to the end of the first `through` on a later line. */
async function select(on: Page, words: string, through?: string): Promise<void> {
  const selected = await on.locator(".ed-main .cm-content").evaluate((content, [first, last]) => {
    (content as HTMLElement).focus();
    // The text node and offset of the start or end of `text` in a line, or null.
    const spot = (line: Element, text: string, end: boolean): [Text, number] | null => {
      const nodes: Text[] = [];
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
      const at = nodes.map((node) => node.data).join("").indexOf(text);
      if (at === -1) return null;
      let offset = end ? at + text.length : at;
      for (const node of nodes) {
        if (offset <= node.data.length) return [node, offset];
        offset -= node.data.length;
      }
      return [nodes[nodes.length - 1], nodes[nodes.length - 1].data.length];
    };
    const lines = [...content.querySelectorAll(".cm-line")];
    for (const [index, line] of lines.entries()) {
      const start = spot(line, first, false);
      if (!start) continue;
      const end = last === null ? spot(line, first, true) : lines.slice(index + 1).reduce<[Text, number] | null>((found, later) => found ?? spot(later, last, true), null);
      if (!end) break;
      const range = document.createRange();
      range.setStart(...start);
      range.setEnd(...end);
      const selection = getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      return selection.toString();
    }
    throw new Error(`“${first}” is not on screen`);
  }, [words, through ?? null] as const);
  await expect.poll(() => on.evaluate(() => getSelection()?.toString())).toBe(selected);
}

const panel = (on: Page = page) => on.getByRole("complementary", { name: "Comments" });
// Exact: the draft's "New comment on …" region would match a name taken as a part.
const threadOf = (quote: string, on: Page = page) => panel(on).getByRole("region", { name: `Comment on “${quote}”`, exact: true });
const highlights = (on: Page = page) => on.locator(".ed-main .cm-comment-anchor").allInnerTexts();
const posts = () =>
  peer.control
    .requests()
    .requests.filter((r: { method: string; path: string }) => r.method === "POST" && /\/threads$/.test(r.path.split("?")[0]));

async function pollThreads(on: Page = page): Promise<void> {
  await on.clock.fastForward(15_000);
}

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin], collabStoreDebounceMs: 100 });
  peer.control.reset();
  peer.control.clock({ at: start });
  noteId = peer.control.act({ op: "create", as: "ada", body: "# Deck\nThe mast needs paint.\nThe keel is fine.\nThe sail is torn." }).id!;
  peer.control.act({ op: "share", as: "ada", note: noteId, with: "bo", role: "editor" });
  peer.control.clock({ at: null });
  page = await signedInPage("ada");
  await openNote(page, "Deck");
});
afterAll(async () => {
  for (const context of contexts) await context.close();
  await harness?.close();
  await peer?.close();
});

describe("comments in the app", () => {
  it("comments on the selection with a mention: the request, the thread at once, its highlight, reply, resolve and reopen", async () => {
    await select(page, "mast needs paint");
    peer.control.clearLog();
    await page.keyboard.press("Control+Alt+M");
    const draft = panel().getByRole("region", { name: "New comment on “mast needs paint”" });
    const input = draft.getByRole("combobox", { name: "Comment" });
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    await input.pressSequentially("  Nice @bo");
    const list = page.getByRole("listbox", { name: "People to mention" });
    await list.waitFor();
    // Escape closes only the list; typing opens it again.
    await input.press("Escape");
    await expect.poll(() => list.count()).toBe(0);
    await expect.poll(() => draft.count()).toBe(1);
    await input.press("o");
    await input.press("Backspace");
    await list.getByRole("option", { name: /Bo Marsh/ }).click();
    await expect.poll(() => input.inputValue()).toBe("  Nice @Bo Marsh ");
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    await input.press("Control+Enter");

    const thread = threadOf("mast needs paint");
    await thread.waitFor();
    await expect.poll(() => thread.getAttribute("class")).toContain("on");
    await expect.poll(() => thread.locator(".msg .body").innerText()).toBe("Nice @Bo Marsh");
    expect(await thread.locator(".msg .body .at").innerText()).toBe("@Bo Marsh");
    await expect.poll(() => page.locator(".ed-main .cm-comment-anchor.is-active").allInnerTexts()).toEqual(["mast needs paint"]);
    // The log takes an entry once the answer is sent, which may be after the page has it.
    await expect.poll(() => posts().length).toBe(1);
    const [sent] = posts();
    expect(sent.body).toMatchObject({ body: "Nice @Bo Marsh", mentions: [boId], anchor: { start: expect.any(String), end: expect.any(String) } });
    expect(peer.state.note(noteId)!.threads.map((t) => t.quotedText)).toEqual(["mast needs paint"]);

    // Clicking the highlight brings its thread back and selects its words.
    await page.getByRole("button", { name: "Close comments" }).click();
    await expect.poll(() => panel().count()).toBe(0);
    await page.locator(".ed-main .cm-comment-anchor").first().click();
    await threadOf("mast needs paint").waitFor();
    await expect.poll(() => page.evaluate(() => getSelection()?.toString())).toBe("mast needs paint");

    const reply = thread.getByRole("combobox", { name: /^Reply to / });
    await reply.fill("Agreed, blue.");
    await thread.getByRole("button", { name: "Send reply" }).click();
    await expect.poll(() => thread.locator(".msg").count()).toBe(2);
    expect(await reply.inputValue()).toBe("");

    await thread.getByRole("button", { name: "Resolve" }).click();
    await thread.getByRole("button", { name: "Reopen" }).waitFor();
    await expect.poll(() => thread.locator(".resolved").innerText()).toMatch(/^Resolved by Ada Lovelace/);
    await expect.poll(() => highlights()).toEqual([]);
    await thread.getByRole("button", { name: "Reopen" }).click();
    await thread.getByRole("button", { name: "Resolve" }).waitFor();
    // Under the Resolved filter the active thread stays, open as it is.
    await panel().getByRole("radio", { name: /^Resolved/ }).click();
    expect(await threadOf("mast needs paint").count()).toBe(1);
    await panel().getByRole("radio", { name: /^Open/ }).click();
  });

  it("the mention list leaves the draft's quote readable and stays inside the panel", async () => {
    const cases = [
      { name: "a quote of two lines, one person", from: "The mast", through: "is torn.", typed: "@bo" },
      { name: "a one-line quote, everyone", from: "keel is fine", through: undefined, typed: "@" },
    ];
    for (const { name, from, through, typed } of cases) {
      await select(page, from, through);
      await page.keyboard.press("Control+Alt+M");
      const draft = panel().locator(".thread.draft");
      const input = draft.getByRole("combobox", { name: "Comment" });
      await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
      await input.pressSequentially(typed);
      const list = page.getByRole("listbox", { name: "People to mention" });
      await list.waitFor();
      const [listBox, quoteBox, railBox] = await Promise.all([list.boundingBox(), draft.locator(".q").boundingBox(), panel().locator(".rail-list").boundingBox()]);
      const seen = `${name}: ${JSON.stringify({ listBox, quoteBox, railBox })}`;
      const apart = (a: typeof listBox, b: typeof listBox) => a!.y + a!.height <= b!.y || b!.y + b!.height <= a!.y || a!.x + a!.width <= b!.x || b!.x + b!.width <= a!.x;
      expect(apart(listBox, quoteBox), seen).toBe(true);
      expect(listBox!.y >= railBox!.y && listBox!.y + listBox!.height <= railBox!.y + railBox!.height, seen).toBe(true);
      await input.press("Escape");
      await draft.getByRole("button", { name: "Cancel" }).click();
      await expect.poll(() => draft.count()).toBe(0);
    }
  });

  it("threads others change: removed words, an agent's comment, a removed account", async () => {
    peer.control.addUser({ name: "Cy Rowe", token: "cy-token" });
    peer.control.act({ op: "share", as: "ada", note: noteId, with: "cy", role: "commenter" });
    peer.control.comment({ note: noteId, as: "ada", body: "Checked by the agent.", quote: "keel is fine", byAgent: true });
    peer.control.comment({ note: noteId, as: "cy", body: "Torn where?", quote: "sail is torn" });
    peer.control.removeUser({ user: "cy" });
    await page.keyboard.press("Escape");
    if ((await panel().count()) === 0) await page.getByRole("button", { name: "Comments" }).click();
    await pollThreads();
    const agent = threadOf("keel is fine");
    await agent.waitFor();
    expect(await agent.locator(".badge2").innerText()).toBe("Agent");
    expect(await agent.locator(".msg .who").innerText()).toContain("Ada Lovelace");
    await expect.poll(() => threadOf("sail is torn").locator(".msg .who").innerText()).toContain("Deleted account");

    // Bo edits the quoted words away.
    peer.control.act({ op: "edit", as: "bo", note: noteId, body: "# Deck\nThe mast needs paint.\nThe keel is fine.\nThe sail is mended." });
    await expect.poll(() => page.locator(".ed-main .cm-content").innerText()).toContain("mended");
    await pollThreads();
    const orphan = threadOf("sail is torn");
    await expect.poll(() => orphan.getAttribute("class")).toContain("orphaned");
    expect(await orphan.locator(".acts").innerText()).toContain("Comment on removed text");
    expect(await highlights()).not.toContain("sail is torn");
  });

  it("offline: the reasons on Comment and Send reply, Resolve and Reopen disabled", async () => {
    const agentThread = peer.state.note(noteId)!.threads.find((t) => t.quotedText === "keel is fine")!;
    await clientFor(peer, "ada-token").setThreadStatus(noteId, agentThread.id, "resolved");
    await pollThreads();
    await panel().getByRole("radio", { name: /^Resolved/ }).click();
    await threadOf("keel is fine").getByRole("button", { name: "Reopen" }).waitFor();
    await page.context().setOffline(true);
    try {
      await expect.poll(() => threadOf("keel is fine").getByRole("button", { name: "Reopen" }).isDisabled()).toBe(true);
      await panel().getByRole("radio", { name: /^Open/ }).click();
      const thread = threadOf("mast needs paint");
      await expect.poll(() => thread.getByRole("button", { name: "Resolve" }).isDisabled()).toBe(true);
      await thread.getByRole("combobox", { name: /^Reply to / }).fill("Offline words");
      const send = thread.getByRole("button", { name: "Send reply" });
      expect(await send.getAttribute("aria-disabled")).toBe("true");
      await send.click({ force: true });
      expect(await thread.getByRole("tooltip").innerText()).toBe("Replies need a connection.");
      await select(page, "keel is fine");
      await page.keyboard.press("Control+Alt+M");
      const draft = panel().getByRole("region", { name: "New comment on “keel is fine”" });
      await draft.getByRole("combobox", { name: "Comment" }).fill("Later");
      await draft.getByRole("button", { name: "Comment" }).click({ force: true });
      expect(await draft.getByRole("tooltip").innerText()).toBe("Comments need a connection.");
      expect(await draft.locator(".acts").innerText()).toContain("Comments need a connection.");
      await draft.getByRole("button", { name: "Cancel" }).click();
    } finally {
      await page.context().setOffline(false);
    }
  });

  it("a failed create keeps the text; a poll answering late leaves the new thread", async () => {
    await select(page, "The keel");
    await page.keyboard.press("Control+Alt+M");
    const draft = panel().getByRole("region", { name: "New comment on “The keel”" });
    const input = draft.getByRole("combobox", { name: "Comment" });
    await input.fill("Looks dry.");
    peer.control.faultRules({ rules: [{ method: "POST", path: "/threads$", status: 500, count: 1 }] });
    await draft.getByRole("button", { name: "Comment" }).click();
    // The server's reason is shown; the text stays for another try.
    await expect.poll(() => draft.getByRole("alert").innerText()).toBe("Injected fault 500");
    expect(await input.inputValue()).toBe("Looks dry.");

    // A poll starts before the create and answers after it: its older list must not drop the thread.
    peer.control.faultRules({ rules: [{ method: "GET", path: "/threads", delayMs: 3000, count: 1 }] });
    peer.control.clearLog();
    await pollThreads();
    await expect.poll(() => peer.control.requests().maxInFlight).toBeGreaterThan(0);
    await draft.getByRole("button", { name: "Comment" }).click();
    const created = threadOf("The keel");
    await created.waitFor();
    await expect.poll(() => peer.control.requests().requests.filter((r: { method: string; path: string; status: number }) => r.method === "GET" && /\/threads/.test(r.path) && r.status === 200).length, { timeout: 20_000 }).toBeGreaterThan(0);
    expect(await created.count()).toBe(1);
    peer.control.faultRules({ rules: [] });
  });

  it("commenting right after typing the quoted words quotes them as selected", async () => {
    const content = page.locator(".ed-main .cm-content");
    await content.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\nFresh words here.");
    await select(page, "Fresh words");
    peer.control.clearLog();
    await page.keyboard.press("Control+Alt+M");
    const draft = panel().getByRole("region", { name: "New comment on “Fresh words”" });
    await draft.getByRole("combobox", { name: "Comment" }).fill("New!");
    await draft.getByRole("combobox", { name: "Comment" }).press("Control+Enter");
    await threadOf("Fresh words").waitFor();
    const quotes = peer.state.note(noteId)!.threads.map((t) => t.quotedText);
    expect(quotes).toContain("Fresh words");
  });

  it("a live note in two pages: the other page's text before the anchor moves the highlight in both", async () => {
    const second = await signedInPage("bo");
    await openNote(second, "Deck");
    await expect.poll(() => highlights(second)).toContain("mast needs paint");
    await second.locator(".ed-main .cm-content").click();
    await second.keyboard.press("Control+Home");
    await second.keyboard.press("End");
    await second.keyboard.type(" (aft)");
    await expect.poll(() => page.locator(".ed-main .cm-content").innerText()).toContain("(aft)");
    for (const on of [page, second]) await expect.poll(() => highlights(on)).toContain("mast needs paint");
  });

  it("a note without a server id says comments work once it has synced", async () => {
    peer.control.faultRules({ rules: [{ method: "POST", path: "/notes$", status: 500 }] });
    await page.getByRole("button", { name: "New note" }).first().click();
    await page.locator(".ed-main .cm-content").waitFor();
    await page.keyboard.type("Unsynced words");
    await page.keyboard.press("Control+Alt+M");
    await expect.poll(() => page.locator(".status .notice").innerText()).toBe("Comments work once this note has synced.");
    peer.control.faultRules({ rules: [] });
  });
});
