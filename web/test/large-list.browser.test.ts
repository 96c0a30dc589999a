// The app over 10,000 notes in Chromium against the peer: End reaches the last row (mounted,
// in view, the active descendant), the middle rows are the right ones and gapless, Delete
// trashes only the user's own note, the title sort survives a reload, a key typed in the
// search shows its rows in its own frame, and the sync footer goes offline and pauses on a
// failing server until Retry pulls. The device already holds the peer's notes (as after an
// earlier sync), so the pull lists them and fetches none.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { browse } from "./auth-support.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "./fake-shell-bridge.ts";

const count = 10_000;
const adaId = "5b1e6a2c-7d3f-4e8a-9b0c-1d2e3f4a5b6c";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;
/** The Notes library's titles in title order, as the list must show them. */
let expectedTitles: string[];
/** The sidebar's counts, as every note counts once. */
let expectedCounts: Record<string, number>;

interface PeerNote {
  id: string;
  ownerId: string;
  body: string;
  pinned: boolean;
  archived: boolean;
  trashed: boolean;
  revision: number;
}

async function signIn(): Promise<void> {
  await page.getByRole("button", { name: "Continue in your browser" }).click();
  await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "open_external"));
  const { args } = (await shellCalls(page, "open_external")).at(-1)!;
  const back = new URL(await browse(peer, args.url, "ada"));
  await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
  await page.locator("#pane-sidebar").waitFor();
}

const listbox = () => page.locator("#pane-list [role=listbox]");
const listName = () => listbox().getAttribute("aria-label");
const footer = () => page.locator("#pane-sidebar .sb-foot [role=status]").innerText();
const titleOf = (body: string) => body.split("\n")[0].replace(/^#+\s*/, "");
/** The row the listbox names as its active descendant: its place, selection and whether it is in view. */
const activeRow = () =>
  page.evaluate(() => {
    const box = document.querySelector("#pane-list [role=listbox]")!;
    const row = document.getElementById(box.getAttribute("aria-activedescendant") ?? "");
    if (!row) return null;
    const outer = box.getBoundingClientRect();
    const inner = row.getBoundingClientRect();
    const inView = inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
    return { posinset: row.getAttribute("aria-posinset"), setsize: row.getAttribute("aria-setsize"), selected: row.getAttribute("aria-selected"), inView };
  });

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/", "/test/pages/smoke.html"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  peer.control.seed({ count, seed: 5, user: "ada" });
  const bo = peer.control.act({ op: "create", as: "bo", body: "# From Bo\nshared words" });
  peer.control.act({ op: "share", as: "bo", note: bo.id, with: "ada", role: "editor" });
  const notes = (peer.control.notes() as { notes: PeerNote[] }).notes;
  const own = notes.filter((n) => n.ownerId === adaId);
  const collator = new Intl.Collator("en-US", { sensitivity: "base" });
  const shown = notes.filter((n) => !n.archived && !n.trashed);
  const byTitle = (a: PeerNote, b: PeerNote) => collator.compare(titleOf(a.body), titleOf(b.body));
  expectedCounts = { Notes: shown.length, Archive: notes.filter((n) => n.archived && !n.trashed).length, Trash: notes.filter((n) => n.trashed).length };
  expectedTitles = [...shown.filter((n) => n.pinned).sort(byTitle), ...shown.filter((n) => !n.pinned).sort(byTitle)].map((n) => titleOf(n.body));

  context = await harness.browser.newContext({ locale: "en-US", viewport: { width: 1200, height: 800 } });
  await installFakeShell(context, { apiBaseUrl: peer.url });
  // The device's database already holds the user's notes at the server's revisions.
  page = await harness.open("/test/pages/smoke.html", { context });
  const records = own.map((n, i) => ({
    key: n.id,
    serverId: n.id,
    body: n.body,
    pinned: n.pinned,
    archived: n.archived,
    trashed: n.trashed,
    createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    updatedAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    trashedAt: null,
    revision: n.revision,
    baseBody: n.body,
    role: "owner",
    ownerName: "Ada Lovelace",
    ownerIsYou: true,
    sharedWithMe: false,
    openedAt: null,
    pending: {},
  }));
  // As a string: the test's own transform would rewrite a dynamic import inside a function.
  const name = `orvu-cache-v1:${new URL(peer.url).origin}:${adaId}`;
  console.error(`large list: ${records.length} records to the device's database`);
  await page.evaluate(`(async () => {
    const { IndexedDbNoteRepository } = await import("/src/store/indexeddb-repository.ts");
    const repo = new IndexedDbNoteRepository(${JSON.stringify(name)}, indexedDB);
    await Promise.all(${JSON.stringify(records)}.map((record) => repo.put(record)));
  })()`);
  await page.goto(`${harness.origin}/`);
  console.error("large list: signing in");
  await signIn();
  await page.waitForFunction((name) => document.querySelector("#pane-list [role=listbox]")?.getAttribute("aria-label") === name, `Notes: ${expectedTitles.length} notes`, { timeout: 120_000 });
  await page.waitForFunction(() => document.querySelector("#pane-sidebar .sb-foot [role=status]")?.textContent === "Synced just now", null, { timeout: 120_000 });
  // Ten thousand records to write and summarise: on a busy machine this takes minutes.
}, 600_000);
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

/** The mounted rows: position, title, top and bottom relative to the list's rows. */
const mountedRows = () =>
  page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>("#pane-list [role=option]")].map((row) => ({
      at: Number(row.getAttribute("aria-posinset")),
      size: Number(row.getAttribute("aria-setsize")),
      title: row.querySelector(".cell-title")!.textContent,
      top: row.getBoundingClientRect().top,
      bottom: row.getBoundingClientRect().bottom,
      pinnedOut: row.style.position === "absolute",
    })),
  );

describe("a list of 10,000 notes", () => {
  it("the sidebar counts every note, its first look taken in slices", async () => {
    const counts = () =>
      page.evaluate(() =>
        Object.fromEntries(
          [...document.querySelectorAll("#pane-sidebar nav .row")]
            .map((row) => [row.querySelector(".lb")?.textContent ?? "", Number(row.querySelector(".count")?.textContent ?? 0)])
            .filter(([label]) => ["Notes", "Archive", "Trash"].includes(label as string)),
        ),
      );
    await expect.poll(counts, { timeout: 60_000 }).toEqual(expectedCounts);
  });

  it("sorted by title, the sort surviving a reload", async () => {
    const sortButton = page.getByRole("button", { name: "Sort notes" });
    const titleEntry = page.getByRole("menuitemradio", { name: "Title" });
    await sortButton.click();
    await titleEntry.click();
    await sortButton.click();
    expect(await titleEntry.getAttribute("aria-checked")).toBe("true");
    await page.keyboard.press("Escape");
    await page.reload();
    await expect.poll(listName, { timeout: 120_000 }).toBe(`Notes: ${expectedTitles.length} notes`);
    await sortButton.click();
    expect(await titleEntry.getAttribute("aria-checked")).toBe("true");
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await mountedRows()).slice(0, 5).map((row) => row.title)).toEqual(expectedTitles.slice(0, 5));
  });

  it("End selects the last row, mounted and in view as the active descendant", async () => {
    await listbox().focus();
    await page.keyboard.press("End");
    // The reveal scrolls again while the rows around the last one are measured: on a busy
    // machine that takes several renders.
    await expect
      .poll(async () => {
        const row = await activeRow();
        return row ? `${row.posinset}/${row.setsize} ${row.selected} ${row.inView ? "in view" : "out of view"}` : "no active row";
      }, { timeout: 15_000 })
      .toBe(`${expectedTitles.length}/${expectedTitles.length} true in view`);
    const rows = await mountedRows();
    expect(rows.at(-1)!.title).toBe(expectedTitles.at(-1));
    // Windowed: a screen or so either side, never the whole list.
    expect(rows.length).toBeLessThan(80);
  });

  it("the revealed row stays in view while the rows around it change height after it settled", async () => {
    const activeRowPlace = async () => {
      const row = await activeRow();
      return row ? `${row.posinset} ${row.inView ? "in view" : "out of view"}` : "no active row";
    };
    const last = `${expectedTitles.length} in view`;
    await expect.poll(activeRowPlace, { timeout: 15_000 }).toBe(last);
    // Taller rows, as when their excerpts, a font or a style land late: measured by the observer
    // alone. A second change comes once the first settled, when no summary lands to help.
    for (const taller of ["padding-bottom: 48px", "border-bottom: 40px solid transparent"]) {
      const style = await page.addStyleTag({ content: `#pane-list .cell { ${taller} !important; }` });
      try {
        await expect.poll(activeRowPlace, { timeout: 15_000 }).toBe(last);
      } finally {
        await style.evaluate((node) => (node as Element).remove());
      }
      await expect.poll(activeRowPlace, { timeout: 15_000 }).toBe(last);
    }
  });

  it("scrolled to the middle, the rows are the right ones and gapless; the selected row stays mounted", async () => {
    await listbox().evaluate((box) => (box.scrollTop = box.scrollHeight / 2));
    // Settled: the rows at the new place are mounted, measured and right, and the last row, still
    // selected, is held mounted away from the window. Rows re-render while summaries land, so
    // the whole picture is taken again until it holds; what it says last is the failure.
    const last = expectedTitles.length;
    const picture = async (): Promise<string> => {
      const rows = await mountedRows();
      const inFlow = rows.filter((row) => !row.pinnedOut);
      if (inFlow.length === 0 || inFlow[0].at <= 1000) return `rows from ${inFlow[0]?.at ?? "none"}, not the middle`;
      for (const [i, row] of inFlow.entries()) {
        if (i > 0 && row.at !== inFlow[i - 1].at + 1) return `row ${row.at} follows ${inFlow[i - 1].at}`;
        if (i > 0 && Math.abs(row.top - inFlow[i - 1].bottom) >= 1) return `a gap above row ${row.at}`;
        if (row.title !== expectedTitles[row.at - 1]) return `row ${row.at} is "${row.title}", not "${expectedTitles[row.at - 1]}"`;
      }
      const pinned = rows.filter((row) => row.pinnedOut).map((row) => row.at);
      if (pinned.length !== 1 || pinned[0] !== last) return `held rows [${pinned.join(", ")}], not [${last}]`;
      const active = await listbox().evaluate((box) => document.getElementById(box.getAttribute("aria-activedescendant") ?? "")?.getAttribute("aria-posinset") ?? "none");
      return active === String(last) ? "settled" : `the active descendant is row ${active}`;
    };
    await expect.poll(picture, { timeout: 30_000 }).toBe("settled");
  });

  it("Delete on another's note does nothing; on the user's own it moves the note to the Trash", async () => {
    const field = page.getByRole("searchbox", { name: "Search Notes" });
    await field.fill("From Bo");
    await expect.poll(listName).toBe("Notes: 1 note");
    await page.locator("#pane-list [role=option]").click();
    await page.keyboard.press("Delete");
    await field.fill("");
    await expect.poll(listName).toBe(`Notes: ${expectedTitles.length} notes`);
    await listbox().focus();
    await page.keyboard.press("Home");
    await expect.poll(async () => (await mountedRows()).find((row) => row.at === 1)?.title).toBe(expectedTitles[0]);
    const trashCount = () => page.locator("#pane-sidebar nav .row", { hasText: "Trash" }).locator(".count");
    const serverTrash = () => (peer.control.notes() as { notes: PeerNote[] }).notes.filter((n) => n.trashed).map((n) => titleOf(n.body));
    await page.keyboard.press("Delete");
    await expect.poll(listName).toBe(`Notes: ${expectedTitles.length - 1} notes`);
    await expect.poll(() => trashCount().innerText()).toBe("1");

    // Undo in the notice, while it is shown (6 s): back in the list of ten thousand, selected,
    // and the server left with nothing in its trash.
    await page.locator("#pane-editor .notice").getByRole("button", { name: "Undo" }).click();
    await expect.poll(listName).toBe(`Notes: ${expectedTitles.length} notes`);
    await expect.poll(() => page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText()).toBe(expectedTitles[0]);
    expect(await trashCount().count()).toBe(0);
    await expect.poll(serverTrash, { timeout: 60_000 }).toEqual([]);

    // Deleted again and left: the server moves it to its trash, and never Bo's note.
    await listbox().focus();
    await page.keyboard.press("Delete");
    await expect.poll(() => trashCount().innerText()).toBe("1");
    await expect.poll(serverTrash, { timeout: 60_000 }).toEqual([expectedTitles[0]]);
  });

  it("each key typed in the search shows the rows of its query in the frame that shows the key", async () => {
    const field = page.locator("#pane-list input[type=search]");
    await field.click();
    // Every frame's field and the query its rows were found for, as painted.
    await page.evaluate(() => {
      const w = window as unknown as { searchFrames: [string, string | null][]; searchWatch: number };
      const input = document.querySelector<HTMLInputElement>("#pane-list input[type=search]")!;
      w.searchFrames = [];
      const look = () => {
        w.searchFrames.push([input.value, document.querySelector("#pane-list [role=listbox]")?.getAttribute("data-query") ?? null]);
        w.searchWatch = requestAnimationFrame(look);
      };
      w.searchWatch = requestAnimationFrame(look);
    });
    const typed = "note plan";
    for (const key of typed) await page.keyboard.press(key === " " ? "Space" : key);
    for (let i = 0; i < 4; i++) await page.keyboard.press("Backspace");
    const last = typed.slice(0, -4);
    await page.waitForFunction((q) => document.querySelector("#pane-list [role=listbox]")?.getAttribute("data-query") === q, last);
    const frames = await page.evaluate(() => {
      const w = window as unknown as { searchFrames: [string, string | null][]; searchWatch: number };
      cancelAnimationFrame(w.searchWatch);
      return w.searchFrames;
    });
    expect(frames.map(([value]) => value)).toContain(last);
    // No frame shows a key in the field while the rows are still those of the query before it.
    expect(frames.filter(([value, query]) => value !== query)).toEqual([]);
    await page.locator("#pane-list").getByRole("button", { name: "Clear search" }).click();
    await expect.poll(() => listbox().getAttribute("data-query")).toBe("");
  });

  it("the sync footer says offline, pauses on a failing server, and Retry pulls", async () => {
    await context.setOffline(true);
    await expect.poll(footer).toBe("Offline");
    // The server asks for the longest wait, so the engine's own next try does not come while
    // the test looks; the pull interval keeps ticking beside it, though.
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/notes", status: 500, headers: { "retry-after": "60" } }] });
    await context.setOffline(false);
    await expect.poll(footer, { timeout: 60_000 }).toBe("Sync paused");
    const retry = page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Retry" });
    const listed = () => (peer.control.requests() as { requests: { method: string; path: string }[] }).requests.filter((r) => r.method === "GET" && r.path.startsWith("/notes?")).length;
    // Retry pulls: pressed while the server still fails, it asks again and stays paused.
    peer.control.clearLog();
    await retry.click();
    await expect.poll(listed).toBeGreaterThan(0);
    await expect.poll(footer, { timeout: 60_000 }).toBe("Sync paused");
    // The server back: Retry (or an interval's tick that came first) syncs.
    peer.control.faultRules({ rules: [] });
    await expect
      .poll(async () => {
        if ((await footer()) !== "Synced just now") await retry.click({ timeout: 2_000 }).catch(() => undefined);
        return footer();
      }, { timeout: 60_000 })
      .toBe("Synced just now");
  });
});
