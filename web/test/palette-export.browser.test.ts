// The command palette, the sign-out guard and the export archive in Chromium, signed in to the
// peer through the fake shell bridge.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;
let page: Page;

const signIn = (who = "ada") => signInThroughPeer(page, peer, who);

async function writeNote(body: string): Promise<void> {
  await page.getByRole("button", { name: "New note" }).first().click();
  await page.locator("#pane-editor .cm-content").waitFor();
  await page.locator("#pane-editor .cm-content").click();
  await page.keyboard.type(body);
}

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
  page = await harness.open("/", { context });
  await signIn();
  await writeNote("# Groceries\neggs and oat milk");
  await writeNote("# Café ☕\nnoir");
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});

const palette = () => page.getByRole("dialog", { name: "Command palette" });
const field = () => page.getByRole("combobox", { name: "Type a command or note title" });
const options = () => palette().getByRole("option").evaluateAll((all) => all.map((o) => o.getAttribute("aria-label")));
const selectedIndex = () => palette().getByRole("option").evaluateAll((all) => all.findIndex((o) => o.getAttribute("aria-selected") === "true"));

async function openPalette(): Promise<void> {
  await page.locator("#pane-sidebar button").first().focus();
  await page.keyboard.press("Control+K");
  await palette().waitFor();
}

describe("the command palette", () => {
  it("opens on Mod-K with 8 actions and 3 settings, arrows stop at the ends, Tab stays, Escape returns the focus", async () => {
    await page.locator("#pane-sidebar button").first().focus();
    const before = await page.evaluate(() => document.activeElement?.outerHTML);
    await page.keyboard.press("Control+K");
    await palette().waitFor();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    const labels = await options();
    expect(labels.slice(0, 8)).toEqual(["New note", "Search notes", "Find in note", "Hide sidebar", "Hide note list", "Sync now", "Go to Todo", "Go to Archive"]);
    expect(labels.slice(8).map((l) => l?.replace(/, (On|Off)$/, ""))).toEqual(["Hide Markdown until the cursor touches it", "Typewriter mode", "Show formatting toolbar"]);
    expect(await page.locator(".palette .pg").allInnerTexts()).toEqual(["Actions", "Settings"]);
    await page.keyboard.press("ArrowUp");
    expect(await selectedIndex()).toBe(0);
    for (let i = 0; i < 15; i++) await page.keyboard.press("ArrowDown");
    expect(await selectedIndex()).toBe(10);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    await page.keyboard.press("Escape");
    await palette().waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.outerHTML)).toBe(before);
  });

  it("offers the Settings sections: \"dark\" ranks the label above the section's keyword, \"themes\" opens Appearance", async () => {
    await openPalette();
    await field().fill("dark");
    const settings = (await options()).filter((label) => label === "Use dark appearance" || label === "Appearance…");
    expect(settings).toEqual(["Use dark appearance", "Appearance…"]);
    await field().fill("themes");
    expect((await options())[0]).toBe("Appearance…");
    const before = (await shellCalls(page, "open_settings")).length;
    await page.keyboard.press("Enter");
    await palette().waitFor({ state: "detached" });
    // This platform shows Settings in its own window, told the section through local storage.
    await page.waitForFunction((n) => (window as any).__fakeShell.calls.filter((c: any) => c.command === "open_settings").length > n, before);
    expect(await page.evaluate(() => localStorage.getItem("orvu.settings-section"))).toBe("appearance");
  });

  it("an item that moves the focus keeps it: Search notes leaves it in the search field", async () => {
    await openPalette();
    await field().fill("search notes");
    await page.keyboard.press("Enter");
    await palette().waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("type"))).toBe("search");
    await page.keyboard.press("Escape");
  });

  it("closes on the backdrop and the focus returns; Enter on no results does nothing", async () => {
    await page.locator("#pane-sidebar button").first().focus();
    const before = await page.evaluate(() => document.activeElement?.outerHTML);
    await page.keyboard.press("Control+K");
    await palette().waitFor();
    await page.mouse.click(5, 5);
    await palette().waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.outerHTML)).toBe(before);
    await openPalette();
    await field().fill("zzqqxx");
    await page.getByText("Nothing matches “zzqqxx”.").waitFor();
    await page.keyboard.press("Enter");
    expect(await palette().isVisible()).toBe(true);
    await page.keyboard.press("Escape");
  });

  it("never ends the visible list on a group header without its first item, also after the window changes size", async () => {
    // Once the dialog's opening animation is over (client rects scale with it): whether the list
    // scrolls, whether a header shows without its first item, and whether the list is exactly as
    // tall as it should be: its style's limit of min(420px, 55vh), or the top of the first header
    // whose first item that limit would cut. A cut kept from an earlier window or result list
    // fails the last.
    const cut = () =>
      page.evaluate(() => {
        const box = document.getElementById("palette-results")!;
        if (box.closest(".palette")!.getAnimations().length > 0) return "animating";
        const { top, bottom, height } = box.getBoundingClientRect();
        const headers = [...box.querySelectorAll(".pg")].map((header) => ({ top: header.getBoundingClientRect().top, next: header.nextElementSibling!.getBoundingClientRect().bottom }));
        const limit = Math.min(420, innerHeight * 0.55);
        const natural = Math.min(limit, box.scrollHeight);
        const expected = headers.find((header) => header.top - top < natural && header.next - top > natural)?.top;
        return {
          overflows: box.scrollHeight > box.clientHeight,
          alone: headers.some((header) => header.top < bottom && header.next > bottom),
          exact: Math.abs(height - (expected === undefined ? natural : expected - top)) < 1,
        };
      });
    const size = page.viewportSize()!;
    const steps = [
      // 8 actions, then the Settings header, whose first item would be cut at the bottom.
      { height: 720, query: "", overflows: true },
      { height: 500, query: "", overflows: true },
      { height: 500, query: "o", overflows: true },
      { height: 900, query: "o", overflows: true },
      { height: 900, query: "Groceries", overflows: false },
      { height: 420, query: "", overflows: true },
      { height: 720, query: "", overflows: true },
    ];
    try {
      await page.setViewportSize({ width: size.width, height: steps[0]!.height });
      await openPalette();
      for (const { height, query, overflows } of steps) {
        await page.setViewportSize({ width: size.width, height });
        await field().fill(query);
        await expect.poll(cut, { timeout: 10_000, message: `${height}px, “${query}”` }).toEqual({ overflows, alone: false, exact: true });
      }
      await page.keyboard.press("Escape");
    } finally {
      await page.setViewportSize(size);
    }
  });

  it("a hit in a note's text only opens that note with find set to the query", async () => {
    await openPalette();
    await field().fill("oat milk");
    await palette().getByRole("option", { name: "Groceries, mentions “oat milk”" }).click();
    await palette().waitFor({ state: "detached" });
    await page.locator("#pane-editor .cm-content", { hasText: "eggs and oat milk" }).waitFor();
    // Find in note is set to the query as typed.
    await expect.poll(() => page.locator("#pane-editor").getByRole("textbox", { name: "Find in note" }).inputValue()).toBe("oat milk");
    await page.locator("#pane-editor").getByRole("textbox", { name: "Find in note" }).press("Escape");
  });

  it("Enter on an archived note opens it in the Archive, and on a note the search leaves out clears the search", async () => {
    const id = peer.control.act({ op: "create", as: "ada", body: "# Attic box\nold letters" }).id!;
    peer.control.act({ op: "archive", as: "ada", note: id });
    await context.setOffline(true);
    await context.setOffline(false);
    await page.locator("#pane-list").getByText("Groceries").first().click();
    await page.locator("#pane-editor .cm-content", { hasText: "eggs and oat milk" }).waitFor();
    const cases = [
      { name: "archived, from Notes", query: "attic", title: "Attic box", opens: "old letters", library: "Archive" },
      { name: "in Notes, from the Archive", query: "groceries", title: "Groceries", opens: "eggs and oat milk", library: "Notes" },
    ];
    for (const c of cases) {
      await openPalette();
      await field().fill(c.query);
      // The archived note comes with the pull.
      await palette().getByRole("option", { name: new RegExp(`^${c.title}`) }).waitFor({ timeout: 30_000 });
      expect(await selectedIndex(), c.name).toBe(0);
      await page.keyboard.press("Enter");
      await palette().waitFor({ state: "detached" });
      await page.locator("#pane-editor .cm-content", { hasText: c.opens }).waitFor();
      expect(await page.locator("#pane-list [role=option][aria-selected=true]").innerText(), c.name).toContain(c.title);
      expect(await page.locator("#pane-sidebar [aria-current=page]").first().innerText(), c.name).toContain(c.library);
    }
  });

  it("the selection stays within the list when sync takes away the selected note", async () => {
    // Both come by sync: going back online pulls.
    const ids = new Map(["Zephyr one", "Zephyr two"].map((title) => [title, peer.control.act({ op: "create", as: "ada", body: `# ${title}\nbreeze` }).id!]));
    const pull = async () => {
      await context.setOffline(true);
      await context.setOffline(false);
    };
    await pull();
    await expect.poll(() => page.locator("#pane-list").getByText(/^Zephyr (one|two)$/).count(), { timeout: 30_000 }).toBe(2);
    // Another note open: the open note going away would move the focus to the editor.
    await page.locator("#pane-list").getByText("Groceries").first().click();
    await openPalette();
    await field().fill("zephyr");
    await expect.poll(options).toHaveLength(2);
    await page.keyboard.press("ArrowDown");
    expect(await selectedIndex()).toBe(1);
    const [kept, gone] = (await options()) as string[];
    // Trashed elsewhere and pulled: out of the results, the query unchanged.
    peer.control.act({ op: "trash", as: "ada", note: ids.get(gone!)! });
    await pull();
    await expect.poll(options, { timeout: 30_000 }).toEqual([kept]);
    expect(await selectedIndex()).toBe(0);
    await page.keyboard.press("Enter");
    await palette().waitFor({ state: "detached" });
    await page.locator("#pane-editor .cm-content", { hasText: kept! }).waitFor();
  });

  it("Sign out with unsent changes asks first; Cancel is focused and keeps the session", async () => {
    await context.setOffline(true);
    await writeNote("# Unsent\nnot yet on the server");
    await openPalette();
    await field().fill("sign out");
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("alertdialog", { name: "Sign out with unsynced changes?" });
    await dialog.waitFor();
    expect(await dialog.innerText()).toContain("Some changes on this device haven’t synced yet. Signing out removes the notes on this device, and those changes with them.");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Cancel");
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    expect(await page.locator("#pane-sidebar").isVisible()).toBe(true);
    await context.setOffline(false);
  });
});

describe("the export archive", () => {
  it("the menu's Export All Notes hands save_export an archive that unzip and Python read", async () => {
    await fireShellEvent(page, "menu-action-triggered", "exportNotes");
    await page.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "save_export"));
    const { args } = (await shellCalls(page, "save_export")).at(-1)!;
    const now = new Date();
    const two = (n: number) => String(n).padStart(2, "0");
    expect(args.fileName).toBe(`Orvu Export ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}.zip`);
    const dir = mkdtempSync(join(tmpdir(), "orvu-export-"));
    try {
      const path = join(dir, args.fileName);
      writeFileSync(path, Uint8Array.from(args.bytes as number[]));
      execFileSync("unzip", ["-q", path, "-d", join(dir, "out")]);
      expect(readFileSync(join(dir, "out", "Café ☕.md"), "utf8")).toBe("# Café ☕\nnoir");
      expect(readFileSync(join(dir, "out", "Groceries.md"), "utf8")).toBe("# Groceries\neggs and oat milk");
      expect(statSync(join(dir, "out", "Groceries.md")).mode & 0o777).toBe(0o644);
      const names = execFileSync("python3", ["-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; print('\\n'.join(sorted(z.namelist())))", path], { encoding: "utf8" });
      expect(names.trim().split("\n")).toEqual(expect.arrayContaining(["Café ☕.md", "Groceries.md"]));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("in a plain browser Settings' Export all notes downloads “Orvu Export <date>.zip”, which unzip and Python read", async () => {
    const saves = (await shellCalls(page, "save_export")).length;
    const now = new Date();
    const two = (n: number) => String(n).padStart(2, "0");
    const dir = mkdtempSync(join(tmpdir(), "orvu-download-"));
    // The page is no longer the shell's: Settings opens on the page and the archive is a download.
    await page.evaluate(() => ((window as any).__ORVU_SHELL__ = false));
    try {
      await openPalette();
      await field().fill("General");
      await palette().getByRole("option", { name: "General…" }).click();
      const settings = page.getByRole("button", { name: "Export all notes…" });
      await settings.waitFor();
      const downloading = page.waitForEvent("download");
      await settings.click();
      const download = await downloading;
      // In the pane itself, not only in the status bar behind the sheet.
      await page.getByRole("dialog", { name: "Settings" }).getByRole("status").getByText(/^Exported \d+ notes as Markdown\. Check your downloads\.$/).waitFor();
      expect(download.suggestedFilename()).toBe(`Orvu Export ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}.zip`);
      const path = join(dir, download.suggestedFilename());
      await download.saveAs(path);
      expect(await shellCalls(page, "save_export")).toHaveLength(saves);
      expect(execFileSync("unzip", ["-t", path], { encoding: "utf8" })).toContain("No errors detected");
      execFileSync("unzip", ["-q", path, "-d", join(dir, "out")]);
      expect(readFileSync(join(dir, "out", "Café ☕.md"), "utf8")).toBe("# Café ☕\nnoir");
      expect(statSync(join(dir, "out", "Groceries.md")).mode & 0o777).toBe(0o644);
      const names = execFileSync("python3", ["-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; print('\\n'.join(z.namelist()))", path], { encoding: "utf8" });
      expect(names.trim().split("\n")).toEqual(expect.arrayContaining(["Café ☕.md", "Groceries.md"]));
    } finally {
      await page.evaluate(() => ((window as any).__ORVU_SHELL__ = true));
      rmSync(dir, { recursive: true, force: true });
      await page.keyboard.press("Escape");
    }
  });

  it("an export right after typing, offline, holds the words just typed", async () => {
    await context.setOffline(true);
    try {
      const before = (await shellCalls(page, "save_export")).length;
      await writeNote("# Typed offline\nthe last words");
      await fireShellEvent(page, "menu-action-triggered", "exportNotes");
      await page.waitForFunction((n) => (window as any).__fakeShell.calls.filter((c: any) => c.command === "save_export").length > n, before);
      const { args } = (await shellCalls(page, "save_export")).at(-1)!;
      const dir = mkdtempSync(join(tmpdir(), "orvu-export-"));
      try {
        const path = join(dir, "archive.zip");
        writeFileSync(path, Uint8Array.from(args.bytes as number[]));
        execFileSync("unzip", ["-q", path, "-d", join(dir, "out")]);
        expect(readFileSync(join(dir, "out", "Typed offline.md"), "utf8")).toBe("# Typed offline\nthe last words");
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    } finally {
      await context.setOffline(false);
    }
  });
});
