// Settings as a person meets it, in Chromium against the peer: the Settings window beside the
// main window over the fake shell bridge, with the real API client, stores and sync engine.
import { afterAll, beforeAll, beforeEach, describe, expect, it, onTestFinished } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "./fake-shell-bridge.ts";
import { notesOnDevice, signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;
let other: Peer;
/**
 * One context for the file's two windows over the fake shell, its storage emptied before each
 * test: a page's first load in a fresh context fetches every module again, which on a busy
 * machine took most of a test's time; a context of its own is for a shell of another kind.
 */
let context: BrowserContext;

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  [peer, other] = await Promise.all([startTestPeer({ devMode: true, allowedOrigins: [harness.origin] }), startTestPeer({ devMode: true, allowedOrigins: [harness.origin] })]);
  context = await harness.browser.newContext();
  await installFakeShell(context, { apiBaseUrl: peer.url });
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
  await other?.close();
});
beforeEach(async () => {
  peer.control.reset();
  other.control.reset();
  await emptyContext(context);
});

/** Closes the context's pages and empties its storage, as a new context would start. */
async function emptyContext(target: BrowserContext): Promise<void> {
  for (const open of target.pages()) await open.close();
  await target.clearCookies();
  const page = await target.newPage();
  // A page of the origin that starts nothing, to reach its storage.
  const blank = `${harness.origin}/__empty-storage`;
  await page.route(blank, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>empty</title>" }));
  await page.goto(blank);
  await page.evaluate(async () => {
    localStorage.clear();
    sessionStorage.clear();
    for (const { name } of await indexedDB.databases()) {
      if (!name) continue;
      await new Promise<void>((resolve, reject) => {
        const request = indexedDB.deleteDatabase(name);
        request.onsuccess = () => resolve();
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error(`${name} is still open`));
      });
    }
  });
  await page.close();
}

const text = (page: Page) => page.locator("body").innerText();
const closed = (page: Page) => page.evaluate(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close"));

const signIn = (page: Page, server: Peer = peer, who = "ada") => signInThroughPeer(page, server, who);

async function writeNote(page: Page, body: string): Promise<void> {
  await page.locator("#pane-list .tb").getByRole("button", { name: "New note" }).click();
  await page.locator("#pane-editor .cm-content").waitFor();
  await page.locator("#pane-editor .cm-content").click();
  await page.keyboard.type(body);
}

async function both(section = "general"): Promise<{ main: Page; settings: Page }> {
  const main = await harness.open("/", { context });
  await signIn(main);
  await main.evaluate((s) => localStorage.setItem("orvu.settings-section", s), section);
  const settings = await harness.open("/?window=settings", { context });
  await settings.getByRole("main", { name: "Settings" }).waitFor();
  return { main, settings };
}

const serverBodies = (server: Peer) => server.control.notes().notes.map((n: { body: string }) => n.body);

describe("the Settings window", () => {
  it("opens at General with its section focused, shows the account, and moves between panes", async () => {
    const { main, settings } = await both();
    await writeNote(main, "Counted");
    await expect.poll(() => serverBodies(peer), { timeout: 30_000 }).toContain("Counted");
    expect(await settings.evaluate(() => document.activeElement?.getAttribute("data-section-id"))).toBe("general");
    await settings.getByRole("heading", { name: "General" }).waitFor();
    await settings.locator(".account-email").getByText("@").waitFor();
    expect(await settings.getByRole("button", { name: "General" }).getAttribute("aria-current")).toBe("page");
    // The server row of a self-hosted server in the shell: both buttons.
    for (const name of ["Use the Orvu service", "Change server…"]) expect(await settings.getByRole("button", { name }).count()).toBe(1);
    expect(await text(settings)).toContain("A self-hosted server. Notes and sign-in are kept separately for each server.");

    await settings.getByRole("button", { name: "Sync and devices" }).click();
    await settings.getByText("1 note available offline.").waitFor();
    const pulls = () => peer.control.requests().requests.filter((e) => e.method === "GET" && e.path.startsWith("/notes")).length;
    const before = pulls();
    await settings.getByRole("button", { name: "Sync now" }).click();
    await expect.poll(pulls).toBeGreaterThan(before);

    await settings.getByRole("button", { name: "About" }).click();
    const about = await text(settings);
    expect(about).toContain("Orvu 1.4.1");
    expect(about).toContain(`Linux, server ${peer.url}`);
    expect(about).toContain("Built with GTK and WebKitGTK, React, CodeMirror, Lezer and Yjs.");
    // Escape closes the window.
    await settings.keyboard.press("Escape");
    await settings.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close"));
  });

  it("asks before signing out while a change is unsent, and signs out on the second answer", async () => {
    const { main, settings } = await both();
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
    await writeNote(main, "Held back");
    await settings.getByRole("button", { name: "Sign out" }).click();
    const dialog = settings.getByRole("alertdialog", { name: "Sign out with unsynced changes?" });
    await dialog.waitFor();
    expect(await dialog.innerText()).toContain("Some changes on this device haven’t synced yet. Signing out removes the notes on this device, and those changes with them.");
    expect(await settings.evaluate(() => document.activeElement?.textContent)).toBe("Cancel");
    // Escape answers the dialog only: Settings stays open.
    await settings.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await closed(settings)).toBe(false);
    await settings.getByRole("button", { name: "Sign out" }).click();
    await settings.getByRole("button", { name: "Sign out anyway" }).click();
    await settings.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close"));
  });

  it("a refused server address shows the shell's text and changes nothing, also one the web view would not take as a URL", async () => {
    const { settings } = await both();
    await settings.getByRole("button", { name: "Change server…" }).click();
    const field = settings.getByRole("textbox", { name: "Server address" });
    expect(await settings.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Server address");
    for (const address of ["ftp://nowhere", "notes.example.org"]) {
      const asked = (await shellCalls(settings, "set_api_base_url")).length;
      await field.fill(address);
      await settings.getByRole("button", { name: "Connect" }).click();
      await settings.getByRole("alert").getByText("Enter an address that starts with http:// or https://.").waitFor();
      expect((await shellCalls(settings, "set_api_base_url")).map((c) => c.args.url).slice(asked), address).toEqual([address]);
      expect(await settings.evaluate(() => localStorage.getItem("fake-shell.api")), address).toBeNull();
    }
  });

  it("Escape after a click on a dialog's own text cancels the dialog and leaves Settings open", async () => {
    const { main, settings } = await both();
    const cases: { name: string; title: string; open: () => Promise<void> }[] = [
      { name: "account deletion", title: "Delete your Orvu account?", open: () => settings.getByRole("button", { name: "Delete account…" }).click() },
      {
        name: "sign-out guard",
        title: "Sign out with unsynced changes?",
        open: async () => {
          peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
          await writeNote(main, "Held back");
          await settings.getByRole("button", { name: "Sign out" }).click();
        },
      },
      {
        name: "reset all shortcuts",
        title: "Reset all shortcuts?",
        open: async () => {
          await settings.getByRole("button", { name: "Keyboard shortcuts" }).click();
          await settings.locator("[data-change=newNote]").click();
          await settings.keyboard.press("Control+Alt+Shift+n");
          await settings.getByRole("button", { name: "Reset all…" }).click();
        },
      },
    ];
    for (const c of cases) {
      await c.open();
      const dialog = settings.getByRole("alertdialog", { name: c.title });
      await dialog.getByRole("heading", { name: c.title }).click();
      expect(await settings.evaluate(() => document.activeElement === document.body), c.name).toBe(true);
      await settings.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      expect(await settings.getByRole("main", { name: "Settings" }).count(), c.name).toBe(1);
      expect(await closed(settings), c.name).toBe(false);
    }
    peer.control.faultRules({ rules: [] });
  });

  it("signed out, the Settings window still changes the server", async () => {
    const settings = await harness.open("/?window=settings", { context });
    await settings.getByText("Sign in from the main Orvu window, then open Settings again.").waitFor();
    await settings.getByRole("heading", { name: "Server" }).waitFor();
    expect(await text(settings)).toContain(peer.url);
    expect(await settings.getByRole("button", { name: "Use the Orvu service" }).count()).toBe(1);
    await settings.getByRole("button", { name: "Change server…" }).click();
    await settings.getByRole("textbox", { name: "Server address" }).fill("notes.example.org");
    await settings.getByRole("button", { name: "Connect" }).click();
    await settings.getByRole("alert").getByText("Enter an address that starts with http:// or https://.").waitFor();
    await settings.getByRole("textbox", { name: "Server address" }).fill(other.url);
    const reloaded = settings.waitForEvent("load");
    await settings.getByRole("button", { name: "Connect" }).click();
    await reloaded;
    expect(await settings.evaluate(() => localStorage.getItem("fake-shell.api"))).toBe(other.url);
    await settings.getByRole("heading", { name: "Server" }).waitFor();
    expect(await text(settings)).toContain(other.url);
    const back = settings.waitForEvent("load");
    await settings.getByRole("button", { name: "Use the Orvu service" }).click();
    await back;
    expect(await settings.evaluate(() => localStorage.getItem("fake-shell.api"))).toBeNull();
  });

  it("changing the server keeps this server's sign-in and unsent notes for when the user comes back", async () => {
    const { main, settings } = await both();
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
    await writeNote(main, "Written before the switch");
    await settings.getByRole("button", { name: "Change server…" }).click();
    await settings.getByRole("textbox", { name: "Server address" }).fill(other.url);
    const reloaded = settings.waitForEvent("load");
    await settings.getByRole("button", { name: "Connect" }).click();
    await reloaded;
    // The shell tells both windows; the main window flushes its notes before reloading.
    const mainReloaded = main.waitForEvent("load");
    await fireShellEvent(main, "app-info-changed", {});
    await mainReloaded;
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    expect(await text(main)).toContain(`Server: ${new URL(other.url).host}`);
    expect(peer.control.requests().requests.some((e) => e.path.includes("revoke"))).toBe(false);
    await settings.getByText("Sign in from the main Orvu window, then open Settings again.").waitFor();

    // Back to the first server: still signed in, the note still there and sent once allowed.
    await main.evaluate(() => localStorage.removeItem("fake-shell.api"));
    await main.reload();
    await main.locator("#pane-list").getByText("Written before the switch").waitFor();
    peer.control.faultRules({ rules: [] });
    await expect.poll(() => serverBodies(peer), { timeout: 30_000 }).toContain("Written before the switch");
    // The Settings window, still on the other server, heard from this one and left its sign-in alone.
    await main.reload();
    await main.locator("#pane-list").getByText("Written before the switch").waitFor();
    expect(await main.evaluate(() => localStorage.getItem("fake-shell.secret"))).not.toBeNull();
  });

  it("a server change reaching the main window first leaves the Settings window open until its own reload", async () => {
    const { main, settings } = await both();
    await writeNote(main, "Kept for later");
    // Every relay message the Settings window's old page receives.
    await settings.evaluate(() => {
      const seen: unknown[] = [];
      new BroadcastChannel("orvu-relay").onmessage = (e) => seen.push(e.data?.message?.type);
      (window as any).__seen = seen;
    });
    // The shell has stored the second server; its event reaches the main window first, which
    // closes its notes and reloads while the Settings window still shows the first server.
    await main.evaluate((url) => localStorage.setItem("fake-shell.api", url), other.url);
    const mainReloaded = main.waitForEvent("load");
    await fireShellEvent(main, "app-info-changed", {});
    await mainReloaded;
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    await main.evaluate(() => new BroadcastChannel("orvu-relay").postMessage({ message: { type: "test-mark" } }));
    await settings.waitForFunction(() => (window as any).__seen.includes("test-mark"));
    // Nothing told it the session changed: a re-read now would find the second server's
    // (empty) sign-in and close the window instead of letting it reload.
    expect(await settings.evaluate(() => (window as any).__seen)).not.toContain("session-changed");
    expect(await closed(settings)).toBe(false);
    const reloaded = settings.waitForEvent("load");
    await fireShellEvent(settings, "app-info-changed", {});
    await reloaded;
    await settings.getByText("Sign in from the main Orvu window, then open Settings again.").waitFor();
    expect(await closed(settings)).toBe(false);
  });
});

describe("Agents and API with the normal sign-in", () => {
  it("shows the MCP address and points elsewhere for keys and apps, without asking the server", async () => {
    const { settings } = await both("agents");
    await settings.getByRole("heading", { name: "Agents and API" }).waitFor();
    const pane = await text(settings);
    expect(pane).toContain(`${new URL(peer.url).origin}/mcp`);
    expect(pane).toContain("Keys for scripts can’t be managed from the app on this server yet.");
    expect(pane).toContain("Connected apps can’t be managed from the app on this server yet.");
    expect(await settings.getByRole("button", { name: "Manage in your browser" }).count()).toBe(0);
    expect(await settings.getByRole("button", { name: "Create API key" }).count()).toBe(0);
    expect(peer.control.requests().requests.filter((e) => e.path.startsWith("/api-keys") || e.path.startsWith("/me/connections"))).toEqual([]);
  });
});

describe("Settings as a sheet over the main window", () => {
  it("opens at the section's button, keeps Tab inside, and Escape gives the focus back", async () => {
    const own = await harness.browser.newContext();
    onTestFinished(() => own.close());
    await installFakeShell(own, { apiBaseUrl: peer.url, settings: "inApp" });
    const main = await harness.open("/", { context: own });
    await signIn(main);
    await main.evaluate(() => (window as any).__fakeShell.fire("menu-action-triggered", "settings"));
    const sheet = main.getByRole("dialog", { name: "Settings" });
    await sheet.waitFor();
    expect(await main.evaluate(() => document.activeElement?.getAttribute("data-section-id"))).toBe("general");
    await sheet.getByRole("button", { name: "Privacy" }).click();
    await sheet.getByText("This app sends no analytics.").waitFor();
    for (let i = 0; i < 25; i++) {
      await main.keyboard.press("Tab");
      expect(await main.evaluate(() => !!document.activeElement?.closest(".swin"))).toBe(true);
    }
    await main.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
  });

  /** A main window signed in over a shell that shows Settings as a sheet, open at General. */
  async function sheetAtGeneral(): Promise<Page> {
    const own = await harness.browser.newContext();
    onTestFinished(() => own.close());
    await installFakeShell(own, { apiBaseUrl: peer.url, settings: "inApp" });
    const main = await harness.open("/", { context: own });
    await signIn(main);
    await writeNote(main, "# Kept here\nuntil the account goes");
    await main.evaluate(() => (window as any).__fakeShell.fire("menu-action-triggered", "settings"));
    await main.getByRole("dialog", { name: "Settings" }).getByRole("heading", { name: "General" }).waitFor();
    return main;
  }

  /** The shell's next answers to `command`: a value, or a refusal when `refuse` is set. */
  const answerNext = (page: Page, command: string, answer: { value?: unknown; refuse?: boolean } | null) =>
    page.evaluate(
      ([c, a]) => {
        const shell = (window as any).__ORVU__;
        shell.original ??= shell.invoke.bind(shell);
        shell.invoke = (name: string, args?: unknown) => {
          if (name !== c || a === null) return shell.original(name, args);
          (window as any).__fakeShell.calls.push({ command: name, args });
          return a.refuse ? Promise.reject({ kind: "internal", message: "refused in the test" }) : Promise.resolve(a.value);
        };
      },
      [command, answer] as const,
    );

  it("Export all notes… shows each outcome in the pane, not only behind the sheet", async () => {
    const main = await sheetAtGeneral();
    const sheet = main.getByRole("dialog", { name: "Settings" });
    const line = sheet.locator(".gr", { has: main.getByRole("button", { name: "Export all notes…" }) }).getByRole("status");
    const cases = [
      { name: "saved", answer: { value: true }, text: "Exported 1 note as Markdown." },
      { name: "the save dialog cancelled", answer: { value: false }, text: "Every note as a Markdown file, in one zip. Archived notes and notes shared with you go in their own folders; the Trash is left out." },
      { name: "the save refused", answer: { refuse: true }, text: "The export didn’t finish. Nothing was saved." },
    ];
    for (const c of cases) {
      // Each case starts from another text, so a line left from the last one cannot pass.
      await answerNext(main, "save_export", c.answer);
      await sheet.getByRole("button", { name: "Export all notes…" }).click();
      await expect.poll(() => line.innerText(), { message: c.name }).toBe(c.text);
    }
    await answerNext(main, "save_export", null);
  });

  it("the account deletion: the browser not opened, waiting, I changed my mind, and a deletion finished in the browser", async () => {
    const main = await sheetAtGeneral();
    const marked = () => main.evaluate(() => Object.keys(JSON.parse(localStorage.getItem("orvu.account-deletion.v1") ?? "{}")).length > 0);
    const address = `${new URL(peer.url).origin}/account/delete?from=desktop`;
    await main.getByRole("button", { name: "Delete account…" }).click();
    const warn = main.getByRole("alertdialog", { name: "Delete your Orvu account?" });
    expect(await main.evaluate(() => document.activeElement?.textContent)).toBe("Cancel");

    await answerNext(main, "open_external", { refuse: true });
    await warn.getByRole("button", { name: "Continue in your browser" }).click();
    await warn.getByRole("alert").getByText(`Orvu couldn’t open your browser. Open ${address} to delete your account.`).waitFor();
    expect(await marked()).toBe(false);

    await answerNext(main, "open_external", null);
    await warn.getByRole("button", { name: "Continue in your browser" }).click();
    const waiting = main.getByRole("alertdialog", { name: "Finish in your browser" });
    await waiting.waitFor();
    expect((await shellCalls(main, "open_external")).at(-1)?.args.url).toBe(address);
    expect(await waiting.getByRole("status").innerText()).toBe("When your account is deleted, Orvu signs you out here and removes the notes on this device.");
    expect(await main.evaluate(() => document.activeElement?.textContent)).toBe("I changed my mind");
    expect(await marked()).toBe(true);
    await waiting.getByRole("button", { name: "I changed my mind" }).click();
    await waiting.waitFor({ state: "detached" });
    expect(await marked()).toBe(false);
    expect(await main.getByRole("dialog", { name: "Settings" }).count()).toBe(1);

    // Again, and this time the deletion is finished in the browser: coming back notices it.
    await main.getByRole("button", { name: "Delete account…" }).click();
    await warn.getByRole("button", { name: "Continue in your browser" }).click();
    await waiting.waitFor();
    peer.control.deleteAccount({ user: "ada" });
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    await expect.poll(marked).toBe(false);
    // The notes on this device go with the account.
    await expect.poll(() => notesOnDevice(main)).toBe(0);
  });
});
