// The sidebar and the note list in the app, in Chromium against the peer: counts and tags from
// synced notes, search with its live count, the sort menus, list keys, Delete only on the user's own note, and
// the people of shared notes, each note's share list asked of the peer once however the list changes,
// Undo of a Delete reaching the peer, and the style gallery's sidebar and list rows on the real ones.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { applySetup, checkColour, paneRows, setups } from "./style-rows";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;

const signIn = (who = "ada") => signInThroughPeer(page, peer, who);

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  peer.control.act({ op: "create", as: "ada", body: "# Garden\nword word word\n- [ ] dig\n#home/garden" });
  const kitchen = peer.control.act({ op: "create", as: "ada", body: "# Kitchen\none word\n#Home/kitchen" });
  peer.control.act({ op: "share", as: "ada", note: kitchen.id, with: "bo", role: "viewer" });
  peer.control.act({ op: "create", as: "ada", body: "# Plain\nnothing" });
  const bo = peer.control.act({ op: "create", as: "bo", body: "# From Bo\nshared word" });
  peer.control.act({ op: "share", as: "bo", note: bo.id, with: "ada", role: "editor" });
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signIn();
  await page.locator("#pane-list [role=option]").nth(3).waitFor();
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const sidebarRow = (name: string) => page.locator("#pane-sidebar nav .row", { hasText: name });
const selectedTitle = () => page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText();
const listName = () => page.locator("#pane-list [role=listbox]").getAttribute("aria-label");

/** The share lists the page asked the peer for, by note id, with how often. */
const shareAsks = () => {
  const asks = new Map<string, number>();
  for (const { method, path } of peer.control.requests().requests as { method: string; path: string }[]) {
    const id = /^\/notes\/([^/?]+)\/shares(?:\?|$)/.exec(path)?.[1];
    if (method === "GET" && id) asks.set(id, (asks.get(id) ?? 0) + 1);
  }
  return asks;
};
const idOf = (title: string) => peer.control.notes().notes.find((n: { body: string }) => n.body.startsWith(`# ${title}\n`))!.id as string;

describe("sidebar and list in the app", () => {
  it("rows of shared notes show their people: the user's own from their share list, another's its owner", async () => {
    const cell = (title: string) => page.locator("#pane-list [role=option]", { hasText: title });
    await expect.poll(() => cell("Kitchen").getAttribute("aria-label")).toMatch(/, shared with Bo Marsh$/);
    expect(await cell("Kitchen").locator(".ft .stack .av").count()).toBe(1);
    expect(await cell("From Bo").getAttribute("aria-label")).toMatch(/, shared with Bo Marsh$/);
    expect(await cell("Garden").getAttribute("aria-label")).not.toContain("shared");
    expect(await cell("Garden").locator(".stack").count()).toBe(0);
    // Only the user's own notes have their share lists asked for.
    const own = ["Garden", "Kitchen", "Plain"].map(idOf);
    await expect.poll(() => [...shareAsks().keys()].sort()).toEqual([...own].sort());
  });


  it("counts the libraries, badges the unread share and builds one Home tag", async () => {
    expect(await sidebarRow("Notes").locator(".count").innerText()).toBe("4");
    expect(await sidebarRow("Todo").locator(".count").innerText()).toBe("1");
    expect(await sidebarRow("Inbox").locator(".badge").getAttribute("aria-label")).toBe("1 unread");
    expect(await sidebarRow("Trash").locator(".count").count()).toBe(0);
    // Spelled as the first note to name it, whichever arrived first.
    expect(await page.locator("[role=treeitem]").first().getAttribute("aria-label")).toMatch(/^home, 2 notes$/i);
    expect(await listName()).toBe("Notes: 4 notes");
  });

  it("a tag shows its notes; Notes again shows all", async () => {
    await page.locator("[role=treeitem]").first().click();
    await expect.poll(listName).toMatch(/^home: 2 notes$/i);
    expect(await page.locator("[role=treeitem][aria-selected=true]").count()).toBe(1);
    await sidebarRow("Notes").click();
    await expect.poll(listName).toBe("Notes: 4 notes");
  });

  it("search counts notes and matches; Escape clears it and returns to the list", async () => {
    const field = page.getByRole("searchbox", { name: "Search Notes" });
    await field.fill("word");
    await expect.poll(() => page.locator("#pane-list .filter-count").innerText()).toBe("3 notes, 5 matches");
    expect(await page.locator("#pane-list mark").first().innerText()).toBe("word");
    await field.press("Escape");
    await expect.poll(listName).toBe("Notes: 4 notes");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("listbox");
  });

  it("filter chips narrow a search with the live line; the query goes on to the chosen note's find bar", async () => {
    const field = page.getByRole("searchbox", { name: "Search Notes" });
    const filters = page.getByRole("group", { name: "Search filters" });
    const chip = (name: string | RegExp) => filters.getByRole("button", { name, exact: typeof name === "string" });
    const count = () => page.locator("#pane-list .rescount").innerText();
    expect(await filters.count()).toBe(0);
    await field.fill("word");
    await expect.poll(count).toBe("3 notes, 5 matches");
    expect(await filters.locator(":scope > button").allInnerTexts()).toEqual(["Has todos", "Shared", "Include archived", "Any time"]);
    for (const { name, expected } of [
      { name: "Has todos", expected: "1 note, 3 matches" },
      { name: "Shared", expected: "2 notes, 2 matches" },
    ]) {
      await chip(name).click();
      expect(await chip(name).getAttribute("aria-pressed")).toBe("true");
      await expect.poll(count).toBe(expected);
      await chip(name).click();
      await expect.poll(count).toBe("3 notes, 5 matches");
    }
    await chip("Any time").click();
    const radios = () => page.getByRole("menu", { name: "Any time" }).getByRole("menuitemradio").evaluateAll((all) => all.map((r) => `${r.textContent}:${r.getAttribute("aria-checked")}`));
    expect(await radios()).toEqual(["Any time:true", "Past week:false", "Past month:false"]);
    await page.getByRole("menuitemradio", { name: "Past week" }).click();
    expect(await chip("Past week").getAttribute("class")).toBe("chip on");
    await chip("Past week").click();
    await page.getByRole("menuitemradio", { name: "Any time" }).click();
    expect(await chip("Any time").getAttribute("class")).toBe("chip");

    // In a tag the chip names it; removing it searches all notes with the query kept.
    await page.locator("[role=treeitem]").first().click();
    await expect.poll(count).toBe("2 notes, 4 matches");
    await chip(/^Only #home\. Remove to search all tags$/i).click();
    await expect.poll(listName).toBe("Notes: 3 notes");
    expect(await field.inputValue()).toBe("word");

    // Choosing a note hands the query to its find bar, which goes to the first match.
    await page.locator("#pane-list [role=option]", { hasText: "Garden" }).click();
    const position = page.locator("#pane-editor .findbar .pos");
    await expect.poll(() => position.innerText()).toBe("1 of 3 in this note");
    // The caret leaves the match (Enter gives the editor the focus): no match is current, and
    // Next goes on from the caret to the second.
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => position.innerText()).toBe("– of 3 in this note");
    await page.locator("#pane-editor .findbar").getByRole("button", { name: "Next match" }).click();
    await expect.poll(() => position.innerText()).toBe("2 of 3 in this note");
    // Enter in the field goes to the list, the shown selection kept.
    await field.press("Enter");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("listbox");
    expect(await selectedTitle()).toBe("Garden");
    await field.press("Escape");
    await expect.poll(listName).toBe("Notes: 4 notes");
    expect(await filters.count()).toBe(0);
  });

  it("a typed query asks no note's share list a second time", async () => {
    const field = page.getByRole("searchbox", { name: "Search Notes" });
    await field.focus();
    for (const key of [..."kitchen", ..."kitchen".split("").map(() => "Backspace"), ..."plain"]) {
      await page.keyboard.press(key);
      const typed = await field.inputValue();
      await expect.poll(() => page.locator("#pane-list [role=listbox]").getAttribute("data-query")).toBe(typed);
    }
    await expect.poll(listName).toBe("Notes: 1 note");
    await field.press("Escape");
    await expect.poll(listName).toBe("Notes: 4 notes");
    const twice = [...shareAsks()].filter(([, n]) => n > 1);
    expect(twice).toEqual([]);
  });

  it("Sort notes and Sort tags are menus of radio entries; the choice is kept", async () => {
    const rowTitles = () => page.locator("#pane-list [role=option] .cell-title").allInnerTexts();
    const radios = (menu: string) =>
      page.getByRole("menu", { name: menu }).getByRole("menuitemradio").evaluateAll((items) => items.map((item) => `${item.textContent}:${item.getAttribute("aria-checked")}`));
    const cases = [
      { menu: "Sort notes", choose: "Title", before: ["Date edited:true", "Date created:false", "Title:false"], after: ["Date edited:false", "Date created:false", "Title:true"] },
      { menu: "Sort tags", choose: "By note count", before: ["By name:true", "By note count:false"], after: ["By name:false", "By note count:true"] },
    ];
    for (const { menu, choose, before, after } of cases) {
      const button = page.getByRole("button", { name: menu });
      expect(await button.getAttribute("aria-haspopup")).toBe("menu");
      await button.click();
      expect(await radios(menu)).toEqual(before);
      await page.getByRole("menuitemradio", { name: choose }).click();
      expect(await page.getByRole("menu").count()).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(menu);
      // Opened by keyboard, the menu shows the stored choice; Escape closes it alone.
      await button.press("ArrowDown");
      expect(await radios(menu)).toEqual(after);
      await page.keyboard.press("Escape");
      expect(await page.getByRole("menu").count()).toBe(0);
    }
    await expect.poll(rowTitles).toEqual(["From Bo", "Garden", "Kitchen", "Plain"]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("orvu.preferences.v1") ?? "{}"));
    expect(stored).toMatchObject({ noteSort: "title", tagSort: "count" });
  });

  it("list keys move the selection; Delete trashes only the user's own note, and Undo brings it back", async () => {
    await page.locator("#pane-list [role=listbox]").focus();
    await page.keyboard.press("Home");
    const first = await selectedTitle();
    await page.keyboard.press("End");
    const last = await selectedTitle();
    expect(first).not.toBe(last);
    const active = await page.locator("#pane-list [role=listbox]").getAttribute("aria-activedescendant");
    expect(await page.locator(`#${active} .cell-title`).innerText()).toBe(last);
    // Bo's note: Delete passes.
    const boCell = page.locator("#pane-list [role=option]", { hasText: "From Bo" });
    await boCell.click();
    await page.keyboard.press("Delete");
    expect(await listName()).toBe("Notes: 4 notes");
    // Ada's own note goes to the Trash, and the server hears of it.
    await page.locator("#pane-list [role=option]", { hasText: "Plain" }).click();
    await page.keyboard.press("Delete");
    await expect.poll(listName).toBe("Notes: 3 notes");
    await expect.poll(() => sidebarRow("Trash").locator(".count").innerText()).toBe("1");
    const plain = () => peer.control.notes().notes.find((n: { body: string }) => n.body.startsWith("# Plain"));
    await expect.poll(() => plain()?.trashed, { timeout: 30_000 }).toBe(true);
    // Undo in the notice: the note is back, selected, and the peer is told.
    await page.getByRole("button", { name: "Undo", exact: true }).click();
    await expect.poll(listName).toBe("Notes: 4 notes");
    expect(await selectedTitle()).toBe("Plain");
    expect(await sidebarRow("Trash").locator(".count").count()).toBe(0);
    await expect.poll(() => plain()?.trashed, { timeout: 30_000 }).toBe(false);
    const calls = (peer.control.requests().requests as { method: string; path: string; status: number }[]).filter((r) => r.method === "POST" && r.path.startsWith(`/notes/${plain()!.id}/`));
    expect(calls.map((r) => `${r.method} ${r.path.slice(r.path.lastIndexOf("/") + 1)} ${r.status}`)).toEqual(["POST trash 200", "POST restore 200"]);
    expect(peer.control.notes().notes.find((n: { body: string }) => n.body.startsWith("# From Bo"))?.trashed).toBe(false);
  });
});

// The style gallery's rows for the sidebar and the list, read on the real ones: with every
// note synced (the footer's ok icon), then with the selected note pinned by its shortcut while
// the peer refuses the change (its pin and its unsynced badge).
describe("the sidebar and list's computed styles in every setup", () => {
  async function check(skip: (label: string) => boolean): Promise<string[]> {
    const failures: string[] = [];
    for (const setup of setups) {
      await applySetup(page, setup);
      for (const [label, , selector, state, property, expected] of paneRows) {
        if (skip(label)) continue;
        if (state === "focus-list") await page.locator("#pane-list [role=listbox]").focus();
        else await page.getByRole("searchbox", { name: "Search Notes" }).focus();
        const failure = await checkColour(page, `${setup.name}: ${label}`, selector, property, expected(setup));
        if (failure) failures.push(failure);
      }
    }
    return failures;
  }

  it("match the gallery's rows", async () => {
    await page.mouse.move(0, 0);
    await page.locator("#pane-list [role=option]", { hasText: "Garden" }).click();
    await page.locator("#pane-sidebar .sb-foot .ok").waitFor();
    expect(await check((label) => label === "its unsynced badge" || label === "its pin")).toEqual([]);

    const garden = idOf("Garden");
    peer.control.faultRules({ rules: [{ method: "PATCH", path: `^/notes/${garden}$`, status: 503 }] });
    try {
      await page.locator("#pane-list [role=listbox]").focus();
      await page.keyboard.press("Control+Shift+P");
      await page.locator("#pane-list [role=option][aria-selected=true] .unsynced").waitFor();
      await page.locator("#pane-list [role=option][aria-selected=true] .pin").waitFor();
      expect(await check((label) => label === "sidebar ok icon")).toEqual([]);
    } finally {
      peer.control.faultRules({ rules: [] });
    }
  });
});
