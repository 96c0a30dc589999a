// Live co-editing in real Chromium: two people (Ada, Bo) on one note plus agents and a hostile
// peer, against the peer's real Hocuspocus server.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { BrowserContext, Page } from "playwright-core";
import * as Y from "yjs";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { undoFailedText, undoneText } from "../src/collab/agent-edit-notice.tsx";
import { startBrowser, type BrowserHarness } from "./browser";
import { bareClient, until, type BareClient } from "./collab-client.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";

const pagePath = "/test/pages/live.html";
let harness: BrowserHarness;
let peer: Peer;
let tracker: Server;
let trackerHits = 0;
const bareClients: BareClient[] = [];
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  harness = await startBrowser({ pages: [pagePath] });
  peer = await startTestPeer({ allowedOrigins: [harness.origin], collabStoreDebounceMs: 100 });
  tracker = createServer((req, res) => {
    trackerHits++;
    res.end();
  });
  await new Promise<void>((resolve) => tracker.listen(0, "127.0.0.1", resolve));
});
afterAll(async () => {
  await harness?.close();
  await peer?.close();
  tracker?.close();
});
afterEach(async () => {
  for (const c of bareClients.splice(0)) c.close();
  for (const c of contexts.splice(0)) await c.close();
  peer.control.reset();
});

type Who = "ada" | "bo";
const people = () => Object.fromEntries(peer.state.data.users.map((u) => [u.name.split(" ")[0].toLowerCase(), { id: u.id, name: u.name }]));

async function openPage(who: Who, serverId: string, context?: BrowserContext): Promise<Page> {
  if (!context) {
    context = await harness.browser.newContext();
    contexts.push(context);
  }
  const page = await harness.open(pagePath, { context });
  await page.waitForFunction(() => window.ready === true);
  await page.evaluate(([url, token, me, device]) => window.live.setup(url, token, me, device), [peer.url, `${who}-token`, people()[who], `${who}-laptop`] as const);
  await page.evaluate((id) => window.live.open(id), serverId);
  await page.waitForFunction(() => (window.live.state() as { mode: string }).mode === "live");
  await page.locator(".cm-content").waitFor();
  return page;
}

// Waits on the network and the page's timers; generous for a busy machine.
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 15_000, interval: 20 });
const text = (page: Page) => page.evaluate(() => window.live.text());
async function typeAtEnd(page: Page, keys: string) {
  await page.evaluate(() => window.live.focusEnd());
  await page.keyboard.type(keys);
}

function sharedNote(body: string): string {
  const { id } = peer.control.act({ op: "create", as: "ada", body }) as { id: string };
  peer.control.act({ op: "share", note: id, with: "bo", role: "editor" });
  return id;
}

/** A bare client with a caret at the start, publishing `user` as its presence. */
async function presentClient(note: string, user: Record<string, unknown>): Promise<BareClient> {
  const client = bareClient(peer, "bo-token", note);
  bareClients.push(client);
  await until(() => client.provider.isSynced, "the bare client to sync");
  const at = Y.relativePositionToJSON(Y.createRelativePositionFromTypeIndex(client.text, 0));
  client.provider.awareness!.setLocalState({ user, cursor: { anchor: at, head: at } });
  return client;
}

describe("live note in Chromium", () => {
  it("converges, shows carets with first names, marks the active co-editor and agents, and shows a hostile peer safely", async () => {
    const id = sharedNote("# Plan\n");
    const ada = await openPage("ada", id);
    const bo = await openPage("bo", id);
    await typeAtEnd(ada, "from Ada. ");
    // Bo types once Ada's last key has reached him: typed at one place at the same time, the
    // two inserts may be ordered either way, and this test checks convergence, not that order.
    await until(async () => (await text(bo)).includes("from Ada. "), "Ada's text to reach Bo");
    await typeAtEnd(bo, "from Bo.");
    await until(async () => (await text(ada)) === (await text(bo)) && (await text(ada)).includes("from Bo."), "both pages to converge");
    const final = await text(ada);
    expect(final).toContain("from Ada. ");
    await until(async () => (await clientBody(id)) === final, "the server to hold the text");

    // Bo's caret on Ada's page: first word only, full name kept, hidden from assistive technology.
    const caret = ada.locator(".cm-ySelectionCaret").first();
    await caret.waitFor();
    await poll(() => caret.locator(".cm-ySelectionInfo").textContent()).toBe("Bo");
    expect(await caret.locator(".cm-ySelectionInfo").getAttribute("data-full-name")).toBe("Bo Marsh");
    expect(await caret.getAttribute("aria-hidden")).toBe("true");
    await typeAtEnd(bo, "!");
    await poll(() => caret.evaluate((el) => el.classList.contains("cm-presence-active"))).toBe(true);
    await poll(() => caret.evaluate((el) => el.classList.contains("cm-presence-active"))).toBe(false);

    const track = `http://127.0.0.1:${(tracker.address() as AddressInfo).port}/t.png`;
    await presentClient(id, { name: "Eve <img src=x> Hostile", id: "eve", kind: "human", color: `red; background-image: url(${track})`, colorLight: `url(${track})` });
    await presentClient(id, { name: "Bo’s agent", id: "agent-bo", kind: "agent", color: "#525568" });
    await poll(() => ada.locator(".cm-ySelectionCaret").count()).toBe(3);
    const styles = await ada.locator(".cm-ySelectionCaret").evaluateAll((els) => els.map((el) => el.getAttribute("style") ?? ""));
    for (const style of styles) expect(style).not.toContain("url(");
    // (CodeMirror's own widget buffers are images; the name must add none.)
    expect(await ada.locator(".cm-editor img:not(.cm-widgetBuffer)").count()).toBe(0);
    const labels = await ada.locator(".cm-ySelectionInfo").evaluateAll((els) => els.map((el) => [el.textContent, (el as HTMLElement).dataset.fullName]));
    expect(labels).toContainEqual(["Eve", "Eve <img src=x> Hostile"]);
    await poll(() => ada.locator(".cm-ySelectionCaret.cm-presence-agent").count()).toBe(1);
    expect(trackerHits).toBe(0);
  });

  it("Mod-z after an isolated command undoes only that command", async () => {
    const id = sharedNote("start");
    const ada = await openPage("ada", id);
    await typeAtEnd(ada, " typed");
    await ada.evaluate(() => window.live.isolatedInsert(" [command]"));
    expect(await text(ada)).toBe("start typed [command]");
    await ada.keyboard.press("Control+z");
    expect(await text(ada)).toBe("start typed");
  });

  it("an agent's edit shows a notice naming the checkpoint's owner; Undo restores the checkpoint; a failed one says so", async () => {
    const id = sharedNote("# Agenda\n");
    const ada = await openPage("ada", id);
    const bo = await openPage("bo", id);
    // Opening the pages is presence activity of people: the agent edits once the 1.5 s window is over.
    await ada.waitForTimeout(1_600);
    await peer.control.agent({ as: "bo", note: id, edits: [{ insert: "- item from the agent\n" }] });
    const adaNotice = ada.locator(".agent-edit .notice-text");
    await poll(() => adaNotice.textContent()).toBe("Bo’s agent edited this note. Checkpoint saved.");
    await poll(() => bo.locator(".agent-edit .notice-text").textContent()).toBe("Your agent edited this note. Checkpoint saved.");

    await ada.getByRole("button", { name: "Undo" }).click();
    await poll(() => ada.evaluate(() => window.live.info())).toEqual([undoneText]);
    await poll(() => text(ada)).toBe("# Agenda\n");
    await poll(() => text(bo)).toBe("# Agenda\n");

    // Later bursts notify again; a restore the server refuses shows its own text.
    await until(async () => (await ada.locator(".agent-edit").count()) === 0, "the notice to go");
    peer.control.faultRules({ rules: [{ method: "POST", path: "/restore$", status: 500 }] });
    await peer.control.agent({ as: "bo", note: id, edits: [{ insert: "- again\n" }] });
    // A new burst only after the 5 s gap: the same burst's count grew, which is a new signature too.
    await poll(() => adaNotice.textContent()).toBe("Bo’s agent edited this note. Checkpoint saved.");
    await ada.getByRole("button", { name: "Undo" }).click();
    await poll(() => ada.evaluate(() => window.live.info())).toEqual([undoneText, undoFailedText]);
  });

  it("no notice for an agent's edit made while a person was typing", async () => {
    const id = sharedNote("# Notes\n");
    const ada = await openPage("ada", id);
    const bo = await openPage("bo", id);
    // Opening the pages is presence activity of people: only Bo's typing may count.
    await ada.waitForTimeout(1_600);
    await typeAtEnd(bo, "typing");
    await peer.control.agent({ as: "bo", note: id, edits: [{ insert: "\nagent" }] });
    await until(async () => (await text(ada)).endsWith("agent"), "the agent's text on Ada's page");
    // Nobody else typed on Bo's page, so his watcher reports; Ada's, run by the same change, stays quiet.
    await poll(() => bo.locator(".agent-edit .notice-text").textContent()).toBe("Your agent edited this note. Checkpoint saved.");
    expect(await ada.locator(".agent-edit").count()).toBe(0);
  });

  it("a page closed within 200 ms of a keystroke while disconnected has the text on reopening, then on the server", async () => {
    const id = sharedNote("offline ");
    const context = await harness.browser.newContext();
    contexts.push(context);
    const ada = await openPage("ada", id, context);
    peer.control.collabFaults({ drop: true, refuseMs: 60_000 });
    await ada.waitForFunction(() => (window.live.state() as { connected: boolean }).connected === false);
    await typeAtEnd(ada, "words");
    await ada.goto("about:blank");
    peer.control.collabFaults({ refuseMs: 0 });
    const again = await harness.open(pagePath, { context });
    await again.waitForFunction(() => window.ready === true);
    await again.evaluate(([url, me]) => window.live.setup(url, "ada-token", me, "ada-laptop"), [peer.url, people().ada] as const);
    expect(await again.evaluate((sid) => window.live.storeBody(sid), id)).toEqual({ body: "offline words", pending: true });
    await again.evaluate(() => window.live.sync());
    await until(async () => (await clientBody(id)) === "offline words", "the server to hold the text");
  });
});

async function clientBody(id: string): Promise<string> {
  const res = await fetch(`${peer.url}/api/v1/notes/${id}`, { headers: { authorization: "Bearer ada-token" } });
  return ((await res.json()) as { body: string }).body;
}
