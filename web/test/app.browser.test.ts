// The app as a person meets it, in Chromium against the real peer: boot in a plain browser, the
// sign-in screen, and the two windows of the shell through a fake bridge shared by two pages of
// one context.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { BrowserContext, Page, Route } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { fireShellEvent, installFakeShell, shellCalls } from "./fake-shell-bridge.ts";
import { notesOnDevice, signInThroughPeer } from "./app-sign-in.ts";
import { browse } from "./auth-support.ts";
import { darkThemeIds, lightThemeIds } from "../src/theme/catalogue.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/", "/test/pages/no-root.html"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});
beforeEach(async () => {
  // The last test's pages go first: one still syncing would write into the fresh peer.
  await context?.close();
  peer.control.reset();
  context = await harness.browser.newContext();
});

const text = (page: Page) => page.locator("body").innerText();

async function shellWindow(path = "/"): Promise<Page> {
  return harness.open(path, { context });
}

/** Signs the main window in as a peer account through the page the app opened. */
const signIn = (page: Page, who = "ada", inBrowser?: () => Promise<void>) => signInThroughPeer(page, peer, who, inBrowser);

async function writeNote(page: Page, body: string): Promise<void> {
  // The list toolbar's button; an empty list offers one too.
  await page.locator("#pane-list .tb").getByRole("button", { name: "New note" }).click();
  await page.locator("#pane-editor .cm-content").waitFor();
  await page.locator("#pane-editor .cm-content").click();
  await page.keyboard.type(body);
}

/** Holds the page's secret-store reads (a busy shell) until `__releaseReads()` lets them through. */
const holdSecretReads = (page: Page) =>
  page.evaluate(() => {
    const shell = (window as any).__ORVU__;
    const invoke = shell.invoke.bind(shell);
    const held: (() => void)[] = [];
    shell.invoke = (command: string, args?: unknown) =>
      command === "session_token_get" ? new Promise((resolve) => held.push(() => resolve(invoke(command, args)))) : invoke(command, args);
    (window as any).__releaseReads = () => {
      shell.invoke = invoke;
      for (const release of held) release();
      return held.length;
    };
  });
const releaseSecretReads = (page: Page): Promise<number> => page.evaluate(() => (window as any).__releaseReads());

/** Holds the page's broadcast-channel posts (a slow carrier) until `releaseBroadcasts`. */
const holdBroadcasts = (page: Page) =>
  page.evaluate(() => {
    const held: [BroadcastChannel, unknown][] = [];
    const post = BroadcastChannel.prototype.postMessage;
    BroadcastChannel.prototype.postMessage = function (this: BroadcastChannel, data: unknown) {
      held.push([this, data]);
    };
    (window as any).__releaseBroadcasts = () => {
      BroadcastChannel.prototype.postMessage = post;
      for (const [channel, data] of held) post.call(channel, data);
      return held.length;
    };
  });
const releaseBroadcasts = (page: Page): Promise<number> => page.evaluate(() => (window as any).__releaseBroadcasts());

/**
 * Holds the requests of a page of the test's context to the peer (a slow network) from `hold`
 * until `release`. `hold` returns once every request the page had already sent is answered, so
 * none of them meets what the test changes at the peer next; `release` returns once the held
 * ones are answered. Call before the pages open.
 */
async function peerGate() {
  const peerOrigin = new URL(peer.url).origin;
  const gates = new Map<Page, { opened: Promise<void>; open: () => void; held: Promise<unknown>[] }>();
  const sent = new Map<Page, Set<Promise<unknown>>>();
  const pageOf = (route: Route) => {
    try {
      return route.request().frame().page();
    } catch {
      return null; // a worker's request
    }
  };
  await context.route(
    (url) => url.origin === peerOrigin,
    async (route) => {
      const page = pageOf(route);
      const answered = route.request().response().catch(() => null);
      const gate = page && gates.get(page);
      if (gate) {
        gate.held.push(answered);
        await gate.opened;
      } else if (page) {
        const own = sent.get(page) ?? new Set();
        sent.set(page, own);
        own.add(answered);
        void answered.finally(() => own.delete(answered));
      }
      await route.continue().catch(() => undefined);
    },
  );
  return {
    async hold(page: Page): Promise<void> {
      let open = () => {};
      const opened = new Promise<void>((resolve) => (open = resolve));
      gates.set(page, { opened, open, held: [] });
      await Promise.all([...(sent.get(page) ?? [])]);
    },
    async release(page: Page): Promise<number> {
      const gate = gates.get(page);
      if (!gate) return 0;
      gates.delete(page);
      gate.open();
      await Promise.all(gate.held);
      return gate.held.length;
    },
  };
}

/**
 * "Sign out" in the Settings window, confirmed when its guard asks (the main window's summary
 * may not yet say that everything is sent), until the window asks to close.
 */
async function signOutInSettings(settings: Page): Promise<void> {
  await settings.getByRole("button", { name: "Sign out" }).click();
  const closing = () => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close");
  await settings.waitForFunction(`(${closing})() || !!document.querySelector(".sign-out-guard")`);
  if (!(await settings.evaluate(closing))) {
    await settings.getByRole("button", { name: "Sign out anyway" }).click();
    await settings.waitForFunction(closing);
  }
}

const serverBodies = () => peer.control.notes().notes.map((n: { body: string }) => n.body);

describe("boot in a plain browser", () => {
  it("titles the page Notes, stamps the platform from the address and shows the development sign-in", async () => {
    const page = await harness.open("/?platform=windows", { context });
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
    expect(await page.title()).toBe("Notes");
    expect(await page.evaluate(() => [document.documentElement.dataset.platform, document.documentElement.dataset.titleBar])).toEqual(["windows", "custom"]);
    const shown = await text(page);
    for (const line of [
      "Notes that grow together.",
      "Markdown that looks finished while you type. Shared with the people and agents you choose, on every device you own.",
      "Sign in with a passkey or your email and password. The same page creates your account.",
      "Development build: signs in to the mock server instantly.",
      "Server: 127.0.0.1:3000",
      "Your notes are stored as plain Markdown.",
    ])
      expect(shown).toContain(line);
    expect(await page.getByRole("img", { name: "Orvu" }).count()).toBe(1);
    await page.waitForFunction(() => performance.getEntriesByName("orvu:first-screen").length === 1);
  });

  it("without a #root element logs boot failed and renders nothing", async () => {
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await page.goto(`${harness.origin}/test/pages/no-root.html`);
    await page.waitForFunction(() => (window as any).booted === true);
    expect(errors.some((e) => e.includes("boot failed"))).toBe(true);
    expect(await page.evaluate(() => document.body.children.length)).toBe(1);
  });
});

describe("the main window in the shell", () => {
  it("shows the server, the steps while the browser is open, and the offline alert", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await shellWindow();
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
    expect(await text(page)).toContain(`Server: ${new URL(peer.url).host}`);
    expect(await text(page)).not.toContain("Development build");
    await context.setOffline(true);
    await page.getByText("You’re offline. Connect to sign in; your notes on this device stay available.").waitFor();
    expect(await page.getByRole("button", { name: "Continue in your browser" }).isDisabled()).toBe(true);
    await context.setOffline(false);
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.getByRole("heading", { name: "Finish in your browser" }).waitFor();
    const shown = await text(page);
    expect(shown).toContain("We opened the sign-in page in your browser.");
    expect(shown).toContain("Allow it to open Orvu");
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
  });

  it("asks to be shown before anything else, and stamps its first screen only once shown", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url, holdShow: true });
    const page = await shellWindow();
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
    const commands = (await shellCalls(page)).map((c) => c.command);
    expect(commands[0]).toBe("plugin:window|show");
    expect(commands).toContain("app_info");
    // Rendered, but the window is not shown yet: a few frames pass without the stamp.
    const stampAfterFrames = () =>
      page.evaluate(async () => {
        for (let i = 0; i < 5; i++) await new Promise(requestAnimationFrame);
        return performance.getEntriesByName("orvu:first-screen").length;
      });
    expect(await stampAfterFrames()).toBe(0);
    await page.evaluate(() => (window as any).__fakeShell.answerShow());
    await page.waitForFunction(() => performance.getEntriesByName("orvu:first-screen").length === 1);
  });

  it("the window is asked to show with the stored appearance and theme already on the page", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const cases = [
      { name: "dark chosen, system light", system: "light", stored: { appearance: "dark", darkTheme: darkThemeIds.at(-1) }, expected: { theme: "dark", appearance: "dark", editor: darkThemeIds.at(-1) } },
      { name: "light chosen, system dark", system: "dark", stored: { appearance: "light", lightTheme: lightThemeIds.at(-1) }, expected: { theme: "light", appearance: "light", editor: lightThemeIds.at(-1) } },
      { name: "automatic, system dark", system: "dark", stored: { appearance: "auto", darkTheme: darkThemeIds[0] }, expected: { theme: null, appearance: "dark", editor: darkThemeIds[0] } },
    ] as const;
    for (const c of cases) {
      const page = await context.newPage();
      await page.emulateMedia({ colorScheme: c.system });
      await page.addInitScript((stored) => {
        localStorage.setItem("orvu.preferences.v1", JSON.stringify(stored));
        const shell = (window as any).__ORVU__;
        const invoke = shell.invoke.bind(shell);
        shell.invoke = (command: string, args?: unknown) => {
          if (command === "plugin:window|show" && !(window as any).__atShow) {
            const root = document.documentElement;
            (window as any).__atShow = { theme: root.getAttribute("data-theme"), appearance: root.getAttribute("data-appearance"), editor: root.getAttribute("data-editor-theme") };
          }
          return invoke(command, args);
        };
      }, c.stored);
      await page.goto(`${harness.origin}/`);
      await page.getByRole("heading", { name: "Sign in" }).waitFor();
      expect(await page.evaluate(() => (window as any).__atShow), c.name).toEqual(c.expected);
      await page.close();
    }
  });

  it("a failed app_info runs the page on the browser's defaults", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    await context.addInitScript(() => {
      const shell = (window as any).__ORVU__;
      const invoke = shell.invoke.bind(shell);
      shell.invoke = (command: string, args?: unknown) => (command === "app_info" ? Promise.reject({ kind: "internal", message: "no info" }) : invoke(command, args));
    });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await page.goto(`${harness.origin}/`);
    await page.getByRole("heading", { name: "Sign in" }).waitFor();
    expect(errors.some((e) => e.includes("app_info failed; using defaults"))).toBe(true);
    expect(await page.title()).toBe("Notes");
    expect(await page.evaluate(() => document.documentElement.dataset.platform)).toBe("other");
    expect(await text(page)).toContain("Server: 127.0.0.1:3000");
  });

  it("notes that cannot be opened on the device show the start-up alert, and Try again starts anew", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    // The first load finds the note cache unopenable; the load after "Try again" does not.
    await context.addInitScript(() => {
      if (sessionStorage.getItem("cache-broken-once")) return;
      const open = IDBFactory.prototype.open;
      IDBFactory.prototype.open = function (this: IDBFactory, name: string, version?: number) {
        if (name.startsWith("orvu-cache-v1:")) {
          sessionStorage.setItem("cache-broken-once", "1");
          throw new Error("The disk is full.");
        }
        return open.call(this, name, version);
      };
    });
    const page = await shellWindow();
    await signInThroughPeer(page, peer, "ada").catch(() => undefined);
    const alert = page.locator(".startup-error[role=alert]");
    await alert.waitFor();
    expect(await alert.innerText()).toContain("Orvu couldn’t open your notes on this device: The disk is full.");
    const reloaded = page.waitForEvent("load");
    await alert.getByRole("button", { name: "Try again" }).click();
    await reloaded;
    await page.locator("#pane-sidebar").waitFor();
    expect(await page.locator(".startup-error").count()).toBe(0);
  });

  it("a sign-in page the shell could not open offers its link to copy, which still signs in", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness.origin });
    await context.addInitScript(() => {
      const shell = (window as any).__ORVU__;
      const invoke = shell.invoke.bind(shell);
      shell.invoke = (command: string, args?: unknown) => (command === "open_external" ? Promise.reject({ kind: "internal", message: "no browser" }) : invoke(command, args));
    });
    const page = await shellWindow();
    await page.getByRole("button", { name: "Continue in your browser" }).click();
    await page.getByRole("heading", { name: "Finish in your browser" }).waitFor();
    expect(await text(page)).toContain("Open this link in your browser to sign in with your passkey or password. You’ll come straight back here.");
    const url = await page.locator(".code-box .url").innerText();
    expect(url.startsWith(`${new URL(peer.url).origin}/api/auth/oauth2/authorize?`)).toBe(true);
    const copy = page.getByRole("button", { name: "Copy sign-in link" });
    const icon = () => copy.locator("svg").innerHTML();
    const before = await icon();
    await copy.click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(url);
    await expect.poll(icon).not.toBe(before);
    // The link still signs in.
    const back = new URL(await browse(peer, url, "ada"));
    await fireShellEvent(page, "deep-link-received", { kind: "authCallback", code: back.searchParams.get("code"), state: back.searchParams.get("state"), iss: back.searchParams.get("iss") });
    await page.locator("#pane-sidebar").waitFor();
  });

  it("a sign-in that cannot start leaves no unhandled rejection and the button ready again", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    // No hashing on this page: the PKCE challenge cannot be made.
    await context.addInitScript(() => {
      crypto.subtle.digest = () => Promise.reject(new Error("no digest here"));
    });
    const page = await shellWindow();
    const unhandled: string[] = [];
    page.on("pageerror", (e) => unhandled.push(e.message));
    const button = page.getByRole("button", { name: "Continue in your browser" });
    await button.click();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(unhandled).toEqual([]);
    expect(await button.isEnabled()).toBe(true);
    expect(await page.getByRole("heading", { name: "Sign in" }).count()).toBe(1);
  });

  it("signs in, writes a note that reaches the peer, and finds it again after a reload", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await shellWindow();
    await signIn(page);
    await writeNote(page, "Garden plan");
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Garden plan");
    await page.reload();
    await page.locator("#pane-list").getByText("Garden plan").waitFor();
  });
  it("an openNote link that waited before sign-in opens its note once the first pull brings it", async () => {
    const { id } = peer.control.act({ op: "create", as: "ada", body: "# Field notes\nfrom the link" });
    await installFakeShell(context, { apiBaseUrl: peer.url, pendingDeepLinks: [{ kind: "openNote", noteId: id }] });
    const page = await shellWindow();
    // The first listing answers late, so the link reaches the signed-in app before the pull
    // has brought its note: it must wait for the pull, not say the note is missing.
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/notes($|\\?)", delayMs: 1500, count: 1 }] });
    await signIn(page);
    await page.locator("#pane-editor .cm-content", { hasText: "from the link" }).waitFor();
    expect(await page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText()).toBe("Field notes");
    peer.control.faultRules({ rules: [] });
  });

  it("a deep link to a note not on the device, before any pull has finished, says so when no pull can bring it", async () => {
    const noticeText = (page: Page) => page.locator("#pane-editor .notice .notice-text").textContent().then((t) => (t ?? "").trim(), () => "");
    const said = "That note isn’t on this device yet.";
    const failing = [{ method: "GET", path: "^/notes(/shared)?($|\\?)", status: 503, count: 1000 }];
    const cases = [
      { name: "the server failing every pull", rules: failing, offline: false, pending: false },
      { name: "offline", rules: failing, offline: true, pending: false },
    ];
    for (const c of cases) {
      const own = await harness.browser.newContext();
      try {
        const link = { kind: "openNote", noteId: "not-on-any-device" };
        await installFakeShell(own, { apiBaseUrl: peer.url, ...(c.pending ? { pendingDeepLinks: [link] } : {}) });
        peer.control.reset();
        const page = await harness.open("/", { context: own });
        peer.control.faultRules({ rules: c.rules });
        await signInThroughPeer(page, peer, "ada");
        if (c.offline) await own.setOffline(true);
        if (!c.pending) await fireShellEvent(page, "deep-link-received", link);
        await expect.poll(() => noticeText(page), { message: c.name, timeout: 15_000 }).toBe(said);
      } finally {
        peer.control.faultRules({ rules: [] });
        await own.close();
      }
    }
  });

  it("while the first pull fills the list the selection follows its top, and stays on a note the user chose", async () => {
    // Fetched a hundred at a time in the listing's order (newest created first): the second
    // hundred brings a note edited after all of the first, the third one edited later still.
    // Each note a second apart, so no two tie in the list's order.
    const at = (seconds: number) => peer.control.clock({ at: new Date(Date.UTC(2026, 0, 1, 9) + seconds * 1000).toISOString() });
    const title = (n: number) => `Filler ${String(n).padStart(3, "0")}`;
    at(0);
    const latest = peer.control.act({ op: "create", as: "ada", body: "# Latest edit\nfetched last" }).id!;
    const filler = (n: number) => (at(n + 1), peer.control.act({ op: "create", as: "ada", body: `# ${title(n)}\n` }));
    for (let n = 1; n <= 99; n++) filler(n);
    at(100.5);
    const second = peer.control.act({ op: "create", as: "ada", body: "# Second batch\nfetched in the middle" }).id!;
    for (let n = 100; n <= 199; n++) filler(n);
    at(1000);
    peer.control.act({ op: "edit", as: "ada", note: second, body: "# Second batch\nedited after the fillers" });
    at(2000);
    peer.control.act({ op: "edit", as: "ada", note: latest, body: "# Latest edit\nedited last" });
    peer.control.clock({ at: null });
    peer.control.faultRules({
      rules: [
        { method: "GET", path: `^/notes/${second}$`, delayMs: 3000, count: 1 },
        { method: "GET", path: `^/notes/${latest}$`, delayMs: 10_000, count: 1 },
      ],
    });
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const page = await shellWindow();
    await signIn(page);
    const selected = () => page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText();
    await expect.poll(selected, { timeout: 30_000 }).toBe(title(199));
    await expect.poll(selected, { timeout: 30_000 }).toBe("Second batch");
    await page.locator("#pane-list [role=option]", { hasText: title(197) }).click();
    await expect.poll(() => page.locator("#pane-list [role=option] .cell-title").first().innerText(), { timeout: 30_000 }).toBe("Latest edit");
    expect(await selected()).toBe(title(197));
    await expect.poll(() => page.locator("#pane-list [role=listbox]").getAttribute("aria-label")).toBe("Notes: 201 notes");
    expect(await selected()).toBe(title(197));
    peer.control.faultRules({ rules: [] });
  });
});

describe("two windows", () => {
  async function both(): Promise<{ main: Page; settings: Page }> {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const main = await shellWindow();
    await signIn(main);
    const settings = await shellWindow("/?window=settings");
    // Signed in there too: its start-up reads are done and it listens to the main window.
    await settings.getByRole("button", { name: "Sign out" }).waitFor();
    return { main, settings };
  }

  it("the Settings window asks for the summary and follows the asked section, also asked twice", async () => {
    const { main, settings } = await both();
    await writeNote(main, "One");
    await settings.getByRole("button", { name: "Sync and devices" }).click();
    await settings.getByText("1 note available offline.").waitFor();
    // The menu's Settings and About, as the shell delivers them; About asked again after the
    // user moved away in the open window must bring it back there.
    await fireShellEvent(main, "menu-action-triggered", "about");
    await settings.locator('[data-section="about"]').waitFor();
    // The user moves to Sync inside the window (the stored key still says About).
    await settings.evaluate(() => {
      localStorage.setItem("orvu.settings-section", "sync");
      window.dispatchEvent(new StorageEvent("storage", { key: "orvu.settings-section", newValue: "sync" }));
      localStorage.setItem("orvu.settings-section", "about");
    });
    await settings.locator('[data-section="sync"]').waitFor();
    await fireShellEvent(main, "menu-action-triggered", "about");
    await settings.locator('[data-section="about"]').waitFor();
  });

  it("the Settings window opens at the stored section, or at General for one that is not a section", async () => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const main = await shellWindow();
    await signIn(main);
    const cases = [
      { name: "a section", stored: "about", heading: "About" },
      { name: "a section that no longer exists", stored: "labs", heading: "General" },
      { name: "nothing stored", stored: null, heading: "General" },
      { name: "a section id in another case", stored: "Sync", heading: "General" },
    ];
    for (const c of cases) {
      await main.evaluate((stored) => (stored === null ? localStorage.removeItem("orvu.settings-section") : localStorage.setItem("orvu.settings-section", stored)), c.stored);
      const settings = await shellWindow("/?window=settings");
      await settings.locator("#settings-title").waitFor();
      expect(await settings.locator("#settings-title").innerText(), c.name).toBe(c.heading);
      await settings.close();
    }
  });

  // Opened while signed out, the window shows its prompt; the main window's sign-in reaches it
  // by the summary that follows, or, with the main window's posts held back, by the focus that
  // Settings asked for again gives it.
  it.each([
    ["the main window's summary", false],
    ["its focus", true],
  ])("a Settings window opened while signed out follows a sign-in in the main window through %s", async (_how, byFocus) => {
    await installFakeShell(context, { apiBaseUrl: peer.url });
    const main = await shellWindow();
    await main.getByRole("button", { name: "Continue in your browser" }).waitFor();
    const settings = await shellWindow("/?window=settings");
    await settings.getByText("Sign in from the main Orvu window, then open Settings again.").waitFor();
    if (byFocus) await holdBroadcasts(main);
    await signIn(main);
    if (byFocus) {
      // Held back, nothing of the main window's has reached it yet.
      expect(await text(settings)).toContain("Sign in from the main Orvu window");
      await settings.evaluate(() => window.dispatchEvent(new Event("focus")));
    }
    await settings.getByRole("button", { name: "Sign out" }).waitFor();
    if (byFocus) expect(await releaseBroadcasts(main)).toBeGreaterThan(0);
  });

  it("a sign-out in Settings closes it and clears the main window's notes", async () => {
    const { main, settings } = await both();
    await writeNote(main, "Private");
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Private");
    await signOutInSettings(settings);
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    await expect.poll(() => notesOnDevice(main)).toBe(0);
    expect(await main.evaluate(() => localStorage.getItem("orvu.account.v1"))).toBe("{}");
  });

  it("a sign-out in Settings clears the main window's notes also when that window sees it before the announcement", async () => {
    const { main, settings } = await both();
    await writeNote(main, "Private");
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Private");
    // The announcement is held back until the main window has found itself signed out.
    await holdBroadcasts(settings);
    await signOutInSettings(settings);
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    expect(await notesOnDevice(main)).toBe(1);
    expect(await releaseBroadcasts(settings)).toBeGreaterThan(0);
    await expect.poll(() => notesOnDevice(main)).toBe(0);
    expect(await main.evaluate(() => localStorage.getItem("orvu.account.v1"))).toBe("{}");
  });

  it("a sign-out in Settings clears the main window's notes also when that window first meets its token refused", async () => {
    const { main, settings } = await both();
    await writeNote(main, "Private");
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Private");
    await holdBroadcasts(settings);
    // The main window's secret store answers late (a busy shell): its re-read on focus waits,
    // and its account refresh meets the token the sign-out revoked, so it falls to "signed out"
    // with an error before it hears whose choice it was.
    await holdSecretReads(main);
    await signOutInSettings(settings);
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByText("Your session ended").waitFor();
    expect(await notesOnDevice(main)).toBe(1);
    expect(await releaseBroadcasts(settings)).toBeGreaterThan(0);
    await expect.poll(() => notesOnDevice(main)).toBe(0);
    expect(await main.evaluate(() => localStorage.getItem("orvu.account.v1"))).toBe("{}");
    // The user signed out: the screen no longer says the session ended.
    await expect.poll(() => text(main)).not.toContain("Your session ended");
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    // The last user stays named, its database empty: a later sign-in of another user finds nothing to keep.
    expect(await main.evaluate(() => Object.keys(JSON.parse(localStorage.getItem("orvu.last-user.v1") ?? "{}")).length)).toBe(1);
    await releaseSecretReads(main);
  });

  it("a session refused in the main window while Settings is open keeps its unsent notes", async () => {
    const gate = await peerGate();
    const { main, settings } = await both();
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
    await writeNote(main, "Unsent words");
    const token = await main.evaluate(() => JSON.parse(localStorage.getItem("fake-shell.secret")!).accessToken);
    // The Settings window's own requests wait meanwhile: one refused first would end its
    // session, and its check of the shared sign-in under the refresh lock would read through
    // the reads held below, keeping the lock from the main window's emptying.
    await gate.hold(settings);
    peer.control.revoke({ token });
    // The main window's request is refused: it ends the session and empties the shared sign-in.
    // The Settings window's re-read, asked by the main window's "ended", answers only after that,
    // so it finds the sign-in gone without a refusal of its own: no sign-out the user chose.
    await holdSecretReads(settings);
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    await main.waitForFunction(() => localStorage.getItem("fake-shell.secret") === null);
    expect(await releaseSecretReads(settings)).toBeGreaterThan(0);
    await settings.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close"));
    await gate.release(settings);
    expect(await notesOnDevice(main)).toBe(1);
    peer.control.faultRules({ rules: [] });
    await signIn(main);
    await main.locator("#pane-list").getByText("Unsent words").waitFor();
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Unsent words");
  });

  it("a token revoked at the peer and refused in Settings keeps the main window's unsent notes", async () => {
    const gate = await peerGate();
    const { main, settings } = await both();
    // The create never reaches the server: the note stays unsent on this device.
    peer.control.faultRules({ rules: [{ method: "POST", path: "^/notes$", status: 503, count: 1000 }] });
    await writeNote(main, "Unsent words");
    const token = await main.evaluate(() => JSON.parse(localStorage.getItem("fake-shell.secret")!).accessToken);
    // The main window's own requests wait meanwhile: its next pull would meet the revoked token
    // first, and a Settings page loaded after that finds no sign-in to have refused.
    await gate.hold(main);
    peer.control.revoke({ token });
    // The Settings window's next request is refused: its session ends with an error, the shared
    // sign-in is emptied, and the main window finds itself signed out.
    await settings.reload();
    await settings.waitForFunction(() => (window as any).__fakeShell.calls.some((c: any) => c.command === "plugin:window|close"));
    await main.waitForFunction(() => localStorage.getItem("fake-shell.secret") === null);
    await main.evaluate(() => window.dispatchEvent(new Event("focus")));
    await main.getByRole("heading", { name: "Sign in" }).waitFor();
    peer.control.faultRules({ rules: [] });
    // The refusals of what the main window sent with the revoked token arrive only while the
    // user signs in again: they must not end the new sign-in.
    await signIn(main, "ada", async () => void expect(await gate.release(main)).toBeGreaterThan(0));
    await main.locator("#pane-list").getByText("Unsent words").waitFor();
    await expect.poll(serverBodies, { timeout: 30_000 }).toContain("Unsent words");
  });
});

describe("a plain browser against the peer", () => {
  // The development build talks to the peer's default address; the test peer listens elsewhere.
  async function plainContext(viewport?: { width: number; height: number }): Promise<BrowserContext> {
    const own = await harness.browser.newContext(viewport ? { viewport } : {});
    const target = new URL(peer.url).origin;
    await own.route(/^http:\/\/127\.0\.0\.1:3000\//, async (route) => {
      const url = route.request().url().replace("http://127.0.0.1:3000", target);
      await route.fulfill({ response: await route.fetch({ url }) });
    });
    await own.addInitScript(() => localStorage.setItem("orvu.dev-session", "dev-session-browser-test"));
    return own;
  }
  const address = (page: Page) => page.evaluate(() => location.pathname + location.search + location.hash);
  const openTitle = (page: Page) => page.locator("#pane-list [role=option][aria-selected=true] .cell-title").innerText();

  it("opens the note the address names once it is known, and takes the id out of the address", async () => {
    // The other note is the newer one, so it is the list's own first choice.
    peer.control.clock({ at: "2026-03-01T09:00:00.000Z" });
    const { id } = peer.control.act({ op: "create", as: "dev", body: "# Shared plan\nthe linked words" });
    peer.control.clock({ at: "2026-03-02T09:00:00.000Z" });
    peer.control.act({ op: "create", as: "dev", body: "# Another\nnot this one" });
    peer.control.clock({ at: null });
    const own = await plainContext();
    try {
      // (A broken percent sequence never reaches the page on the dev server: the unit table has it.)
      const cases = [
        { name: "path, with the comment and thread parameters", path: `/n/${id}/?comment=c1&thread=t1&keep=1#top`, opens: true, after: "/?keep=1#top" },
        { name: "query parameter", path: `/?note=${id}&keep=2`, opens: true, after: "/?keep=2" },
        { name: "an id no note has", path: "/?note=nobody-has-this", opens: false, after: "/" },
        { name: "an id of 65 characters", path: `/n/${"a".repeat(65)}`, opens: false, after: `/n/${"a".repeat(65)}` },
      ];
      for (const c of cases) {
        const page = await own.newPage();
        await page.goto(`${harness.origin}${c.path}`);
        await page.locator("#pane-list [role=option]").nth(1).waitFor();
        if (c.opens) {
          await page.locator("#pane-editor .cm-content", { hasText: "the linked words" }).waitFor();
          expect(await openTitle(page), c.name).toBe("Shared plan");
        }
        await expect.poll(() => address(page), { message: c.name }).toBe(c.after);
        if (!c.opens) expect(await openTitle(page), c.name).toBe("Another");
        await page.close();
      }
    } finally {
      await own.close();
    }
  });

  it("the keys follow the machine, not the platform the address asks to draw", async () => {
    const cases = [
      { name: "a browser on a Mac", mac: true, path: "/", opens: "Meta+k", ignored: "Control+k" },
      { name: "?platform=macos on Linux", mac: false, path: "/?platform=macos", opens: "Control+k", ignored: "Meta+k" },
      { name: "Linux", mac: false, path: "/", opens: "Control+k", ignored: "Meta+k" },
    ];
    const own = await plainContext();
    try {
      for (const c of cases) {
        const page = await own.newPage();
        if (c.mac) await page.addInitScript(() => Object.defineProperty(Navigator.prototype, "platform", { get: () => "MacIntel" }));
        await page.goto(`${harness.origin}${c.path}`);
        await page.locator("#pane-sidebar").waitFor();
        await page.locator("#pane-sidebar button").first().focus();
        const palette = page.getByRole("dialog", { name: "Command palette" });
        await page.keyboard.press(c.ignored);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        expect(await palette.count(), c.name).toBe(0);
        await page.keyboard.press(c.opens);
        await palette.waitFor();
        await page.close();
      }
    } finally {
      await own.close();
    }
  });

  it("in the compact layout at 390 px the browser history follows the panes and the palette", async () => {
    peer.control.act({ op: "create", as: "dev", body: "# Pocket note\nsmall screen" });
    const own = await plainContext({ width: 390, height: 844 });
    try {
      const page = await own.newPage();
      await page.goto(`${harness.origin}/`);
      const pane = () => page.locator(".app").getAttribute("data-pane");
      const nav = () => page.evaluate(() => (history.state as { orvuNav?: unknown } | null)?.orvuNav ?? null);
      await page.locator("#pane-list [role=option]").first().waitFor();
      expect(await pane()).toBe("list");
      await expect.poll(nav).toEqual({ pane: "list", panel: false, overlay: false, index: 0 });
      const entries = await page.evaluate(() => history.length);

      await page.locator("#pane-list [role=option]").first().click();
      await expect.poll(pane).toBe("editor");
      await expect.poll(nav).toEqual({ pane: "editor", panel: false, overlay: false, index: 1 });
      expect(await page.evaluate(() => history.length)).toBe(entries + 1);

      await page.goBack();
      await expect.poll(pane).toBe("list");
      await page.goForward();
      await expect.poll(pane).toBe("editor");

      // An overlay is one entry deeper; the browser's back closes it and stays on the note.
      await page.keyboard.press("Control+k");
      await page.getByRole("dialog", { name: "Command palette" }).waitFor();
      await expect.poll(nav).toEqual({ pane: "editor", panel: false, overlay: true, index: 2 });
      await page.goBack();
      await page.getByRole("dialog", { name: "Command palette" }).waitFor({ state: "detached" });
      expect(await pane()).toBe("editor");
      // Back from the note is the list again, and nothing new was recorded on the way.
      await page.goBack();
      await expect.poll(pane).toBe("list");
      await expect.poll(nav).toEqual({ pane: "list", panel: false, overlay: false, index: 0 });

      // A panel is one entry deeper too. Back closes it; forward into its entry does not open
      // it again, and the entry is rewritten as what shows.
      await page.goForward();
      await expect.poll(pane).toBe("editor");
      const rail = page.getByRole("complementary", { name: "Version history" });
      await page.locator("#pane-editor .cm-content").click();
      await page.keyboard.press("Control+Alt+y");
      await rail.waitFor();
      await expect.poll(nav).toEqual({ pane: "editor", panel: true, overlay: false, index: 2 });
      await page.goBack();
      await rail.waitFor({ state: "detached" });
      await expect.poll(nav).toEqual({ pane: "editor", panel: false, overlay: false, index: 1 });
      await page.goForward();
      await expect.poll(nav).toEqual({ pane: "editor", panel: false, overlay: false, index: 2 });
      expect(await rail.count()).toBe(0);
      expect(await pane()).toBe("editor");
    } finally {
      await own.close();
    }
  });

  it("the splitters: a drag resizes within the limits, a double click and Enter hide the pane", async () => {
    const own = await plainContext({ width: 1400, height: 900 });
    try {
      const page = await own.newPage();
      await page.goto(`${harness.origin}/`);
      await page.locator("#pane-list").waitFor();
      const prefs = () => page.evaluate(() => JSON.parse(localStorage.getItem("orvu.preferences.v1") ?? "{}"));
      const sidebar = page.getByRole("separator", { name: "Resize sidebar" });
      const list = page.getByRole("separator", { name: "Resize note list" });
      const width = (id: string) => page.locator(`#${id}`).evaluate((el) => Math.round(el.getBoundingClientRect().width));
      const drag = async (handle: typeof sidebar, dx: number) => {
        const box = (await handle.boundingBox())!;
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(x + dx / 2, y, { steps: 3 });
        expect(await handle.getAttribute("class")).toContain("dragging");
        await page.mouse.move(x + dx, y, { steps: 3 });
        await page.mouse.up();
        expect(await handle.getAttribute("class")).not.toContain("dragging");
      };
      const cases = [
        { name: "sidebar wider by 40", handle: sidebar, pane: "pane-sidebar", dx: 40, field: "sidebarWidth", value: 276 },
        { name: "sidebar past its maximum", handle: sidebar, pane: "pane-sidebar", dx: 400, field: "sidebarWidth", value: 360 },
        { name: "sidebar past its minimum", handle: sidebar, pane: "pane-sidebar", dx: -400, field: "sidebarWidth", value: 180 },
        { name: "note list narrower by 50", handle: list, pane: "pane-list", dx: -50, field: "listWidth", value: 262 },
      ];
      for (const c of cases) {
        await drag(c.handle, c.dx);
        expect((await prefs())[c.field], c.name).toBe(c.value);
        expect(await c.handle.getAttribute("aria-valuenow"), c.name).toBe(String(c.value));
        expect(await width(c.pane), c.name).toBe(c.value);
      }
      const box = (await sidebar.boundingBox())!;
      await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
      await page.locator("#pane-sidebar").waitFor({ state: "detached" });
      expect(await sidebar.count()).toBe(0);
      expect((await prefs()).sidebarVisible).toBe(false);
      await list.focus();
      await page.keyboard.press("Enter");
      await page.locator("#pane-list").waitFor({ state: "detached" });
      expect((await prefs()).listVisible).toBe(false);
    } finally {
      await own.close();
    }
  });
});
