// The real app's screens in Chromium, signed in against the peer in a plain browser (the
// development sign-in): the controls each screen carries, the style gallery's colour rows read
// on the real elements in the four setups (also in the shell's Settings window and the compact
// layout), the layout at 1200 × 780 and in the compact layout,
// the dark editor's light text, and diagrams following an appearance change.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { contrast, mix, parseColour, type Rgba } from "./contrast";
import { applySetup, checkColour, roles, setups, themes, type Setup } from "./style-rows";
import { designTokens } from "../src/theme/tokens";
import { installFakeShell } from "./fake-shell-bridge.ts";
import { signInThroughPeer } from "./app-sign-in.ts";

let harness: BrowserHarness;
let peer: Peer;

const longTitle = "A very long title that a narrow list cannot show whole without cutting it short somewhere";
const lightTextNote = [
  "---",
  "kind: sample",
  "---",
  "# Light text",
  "",
  "> a quoted line",
  "",
  "##### Fifth level",
  "",
  "###### Sixth level",
  "",
  "Some <kbd>html</kbd> and a note[^1].",
  "",
  "![missing](https://127.0.0.1:9/none.png)",
  "",
  "| head | other |",
  "| --- | --- |",
  "| cell | more |",
  "",
  "[^1]: the footnote text",
].join("\n");

beforeAll(async () => {
  harness = await startBrowser({ pages: ["/"] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
  peer.control.reset();
  peer.control.act({ op: "create", as: "dev", body: "# Garden\nword\n- [ ] dig\n#home/garden" });
  peer.control.act({ op: "create", as: "dev", body: "# Kitchen\none word\n#home/kitchen" });
  peer.control.act({ op: "create", as: "dev", body: `# ${longTitle}\nshort body` });
  peer.control.act({ op: "create", as: "dev", body: "# Diagram\n\n```mermaid\ngraph TD\n  A-->B\n```\n\nafter" });
  peer.control.act({ op: "create", as: "dev", body: lightTextNote });
}, 180_000);
afterAll(async () => {
  await harness?.close();
  await peer?.close();
});

/** A plain browser signed in with the development session; the app talks to the test peer. */
async function plainContext(viewport: { width: number; height: number }, session = "dev-session-looks-test"): Promise<BrowserContext> {
  const own = await harness.browser.newContext({ viewport });
  const target = new URL(peer.url).origin;
  await own.route(/^http:\/\/127\.0\.0\.1:3000\//, async (route) => {
    const url = route.request().url().replace("http://127.0.0.1:3000", target);
    // A request still on its way when a test closes the context (a pull, the account) has
    // nobody left to answer: it fails as a request without an answer does.
    try {
      await route.fulfill({ response: await route.fetch({ url }) });
    } catch {
      await route.abort().catch(() => undefined);
    }
  });
  await own.addInitScript((token) => {
    if (!localStorage.getItem("orvu.dev-session")) localStorage.setItem("orvu.dev-session", token);
  }, session);
  return own;
}

async function openApp(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${harness.origin}/`);
  await page.locator("#pane-list [role=option]").nth(4).waitFor({ timeout: 60_000 });
  return page;
}

const rect = (page: Page, selector: string) =>
  page.evaluate((sel) => {
    const r = document.querySelector(sel)?.getBoundingClientRect();
    return r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
  }, selector);
const css = (page: Page, selector: string, property: string) =>
  page.evaluate(([sel, prop]) => {
    const element = document.querySelector(sel);
    return element ? getComputedStyle(element).getPropertyValue(prop) : null;
  }, [selector, property] as const);
const openNote = async (page: Page, title: string) => {
  await page.locator("#pane-list [role=option]", { hasText: title }).first().click();
  await page.locator("#pane-editor .cm-content").waitFor();
};
/** The Settings window of the shell (its own page), rather than the main window's sheet. */
const settingsWindow = (page: Page) => new URL(page.url()).searchParams.get("window") === "settings";
const openSettings = async (page: Page, section: string) => {
  if (settingsWindow(page)) {
    const root = page.locator(".swin.as-window");
    await root.getByRole("navigation").getByRole("button", { name: section }).click();
    await root.locator("#settings-title", { hasText: section }).waitFor();
    return root;
  }
  await page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Settings" }).click();
  const sheet = page.getByRole("dialog", { name: "Settings" });
  await sheet.waitFor();
  if (section !== "General") await sheet.getByRole("navigation").getByRole("button", { name: section }).click();
  await sheet.locator("#settings-title", { hasText: section }).waitFor();
  return sheet;
};
const closeSettings = async (page: Page) => {
  if (settingsWindow(page)) return;
  await page.getByRole("dialog", { name: "Settings" }).getByRole("button", { name: "Close settings" }).last().click();
  await page.getByRole("dialog", { name: "Settings" }).waitFor({ state: "detached" });
};

describe("the window's controls", () => {
  let context: BrowserContext;
  let page: Page;
  beforeAll(async () => {
    context = await plainContext({ width: 1200, height: 780 });
    page = await openApp(context);
  });
  afterAll(() => context?.close());

  it("the sidebar, the list and the tag tree carry their controls, tooltips with shortcuts and drag regions", async () => {
    const sidebar = page.locator("#pane-sidebar");
    const list = page.locator("#pane-list");
    const cases: { name: string; read: () => Promise<unknown>; expected: unknown }[] = [
      { name: "Settings button's tooltip", read: () => sidebar.locator(".sb-foot").getByRole("button", { name: "Settings" }).getAttribute("title"), expected: "Settings (Ctrl+,)" },
      { name: "Hide sidebar's tooltip", read: () => sidebar.getByRole("button", { name: "Hide sidebar" }).getAttribute("title"), expected: "Hide sidebar (Shift+Ctrl+1)" },
      { name: "New note's tooltip", read: () => list.getByRole("button", { name: "New note" }).getAttribute("title"), expected: "New note (Ctrl+N)" },
      { name: "brand mark", read: () => sidebar.locator(".sb-brand img").evaluate((img: HTMLImageElement) => [img.width, img.height, img.complete && img.naturalWidth > 0]), expected: [16, 16, true] },
      { name: "window dots outside the shell, hidden off macOS", read: () => sidebar.locator(".sb-top .lights").evaluate((el) => [el.children.length, el.getAttribute("aria-hidden"), getComputedStyle(el).display]), expected: [3, "true", "none"] },
      { name: "drag regions", read: () => page.evaluate(() => ["#pane-sidebar .sb-top", "#pane-list .tb"].map((s) => document.querySelector(s)?.hasAttribute("data-drag-region"))), expected: [true, true] },
      { name: "search key caps while empty", read: () => list.locator(".search .kbd kbd").allInnerTexts(), expected: ["Ctrl", "F"] },
    ];
    const seen = [];
    for (const c of cases) seen.push({ name: c.name, value: await c.read().catch((e: Error) => `failed: ${e.message.split("\n")[0]}`) });
    expect(seen).toEqual(cases.map((c) => ({ name: c.name, value: c.expected })));

    // Typed, the field shows the app's clear button in place of the key caps (the browser's own
    // is hidden by the stylesheet; the screenshot walk shows it).
    const field = list.getByRole("searchbox", { name: "Search Notes" });
    await field.fill("word");
    expect(await list.locator(".search .kbd").count()).toBe(0);
    expect(await list.getByRole("button", { name: "Clear search" }).count()).toBe(1);
    await list.getByRole("button", { name: "Clear search" }).click();

    // The twisty turns with its node: closed at rest, open once clicked, the tag not opened.
    const home = page.locator("[role=treeitem][aria-label^='home,']");
    const twisty = home.locator(".tw");
    const turn = () => twisty.evaluate((el) => getComputedStyle(el).transform);
    expect(await home.getAttribute("aria-expanded")).toBe("false");
    await expect.poll(turn).toMatch(/^matrix\(0(\.0+\d*)?, -1, 1, 0/);
    await home.locator(".tw-hit").click();
    expect(await home.getAttribute("aria-expanded")).toBe("true");
    await expect.poll(turn).toBe("none");
    expect(await page.locator("#pane-list [role=listbox]").getAttribute("aria-label")).toBe("Notes: 5 notes");

    // Hiding the sidebar shows "Show sidebar" with its shortcut; it brings the sidebar back.
    await sidebar.getByRole("button", { name: "Hide sidebar" }).click();
    const show = list.getByRole("button", { name: "Show sidebar" });
    expect(await show.getAttribute("title")).toBe("Show sidebar (Shift+Ctrl+1)");
    await show.click();
    await sidebar.waitFor();
  });

  it("the footer's Settings button opens Settings at General", async () => {
    const sheet = await openSettings(page, "General");
    expect(await sheet.locator("nav [aria-current=page]").innerText()).toBe("General");
    await closeSettings(page);
  });

  it("at 1200 × 780 nothing is squeezed, stacked, cut without an ellipsis, or scrolled away", async () => {
    // A long title ends in an ellipsis on one line.
    const title = page.locator("#pane-list [role=option]", { hasText: "A very long title" }).locator(".cell-title > span");
    expect(await title.evaluate((el) => ({ overflow: getComputedStyle(el).textOverflow, cut: el.scrollWidth > el.clientWidth, lines: el.getClientRects().length }))).toEqual({ overflow: "ellipsis", cut: true, lines: 1 });

    const sheet = await openSettings(page, "General");
    // The name text is not squeezed into a sliver beside its field.
    const name = await sheet.locator(".name-form .lbl").evaluate((el) => el.getBoundingClientRect().width);
    expect(name).toBeGreaterThan(200);
    // The address box with its globe icon, the actions right-aligned, buttons in their variants.
    expect(await sheet.locator(".server-address .i").count()).toBe(1);
    expect(await sheet.locator(".server-address").evaluate((el) => getComputedStyle(el).backgroundColor)).not.toBe("rgba(0, 0, 0, 0)");
    expect(await sheet.getByRole("button", { name: "Export all notes…" }).getAttribute("class")).toBe("btn secondary");
    expect(await sheet.getByRole("button", { name: "Delete account…" }).getAttribute("class")).toBe("btn danger");
    // The long shortcuts pane scrolls; the section list stays where it is.
    await sheet.getByRole("navigation").getByRole("button", { name: "Keyboard shortcuts" }).click();
    await sheet.locator(".sc-table").first().waitFor();
    const before = await rect(page, ".swin > .sb nav");
    await sheet.locator(".pane-body").evaluate((el) => (el.scrollTop = el.scrollHeight));
    expect(await sheet.locator(".pane-body").evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    expect(await rect(page, ".swin > .sb nav")).toEqual(before);

    // The shortcut actions stay on one line.
    const row = sheet.locator(".sc-table tr", { has: page.getByRole("button", { name: /^Remove shortcut for / }) }).first();
    const tops = await row.locator(".acts .btn").evaluateAll((all) => all.map((b) => Math.round(b.getBoundingClientRect().top)));
    expect(tops.length).toBeGreaterThan(1);
    expect(new Set(tops).size).toBe(1);
    await closeSettings(page);

    // An empty note's placeholder keeps "- [ ]" on one line.
    await page.locator("#pane-list").getByRole("button", { name: "New note" }).click();
    const sample = page.locator("#pane-editor .cm-placeholder span span", { hasText: "- [ ]" });
    await sample.waitFor();
    expect(await sample.evaluate((el) => el.getClientRects().length)).toBe(1);
    await page.keyboard.type("Scratch");
  });
});

describe("the gallery's colour rows on the real screens", () => {
  /** Where a role lands in a Settings pane: the page's, or with theme chrome the theme's base. */
  const pane = (s: Setup) => {
    const b = s.chrome?.base;
    return { raised: b ? b.bg : (s.page.surfaceRaised as string), accent: roles(s).settingsAccent, subtle: roles(s).settingsSubtle };
  };
  type Step = (page: Page) => Promise<void>;
  const rows: { label: string; selector: string; property: string; before?: Step; after?: Step; expected: (s: Setup) => string | Rgba }[] = [
    { label: "current sidebar row", selector: "#pane-sidebar nav .row[aria-current=page]", property: "background-color", expected: (s) => roles(s).sidebar.current },
    { label: "list surface", selector: "#pane-list", property: "background-color", expected: (s) => roles(s).list.surface },
    { label: "editor surface", selector: "#pane-editor", property: "background-color", expected: (s) => (s.chrome ?? themes[s.params.theme]).editor.bg },
    {
      label: "chip on",
      selector: "#pane-list .filters .chip[aria-pressed=true]",
      property: "background-color",
      before: async (page) => {
        await page.getByRole("searchbox", { name: "Search Notes" }).fill("word");
        await page.getByRole("group", { name: "Search filters" }).getByRole("button", { name: "Has todos" }).click();
      },
      after: async (page) => {
        await page.getByRole("group", { name: "Search filters" }).getByRole("button", { name: "Has todos" }).click();
        await page.getByRole("searchbox", { name: "Search Notes" }).press("Escape");
      },
      expected: (s) => (s.chrome ? roles(s).list.selUnfocused : s.page.accentSubtle),
    },
    {
      label: "focused menu entry",
      selector: ".menu > button:focus",
      property: "background-color",
      before: async (page) => {
        await page.getByRole("button", { name: "Sort notes" }).press("ArrowDown");
        await page.locator(".menu > button:focus").waitFor();
      },
      after: (page) => page.keyboard.press("Escape"),
      expected: (s) => s.page.accent,
    },
    {
      label: "focused danger menu entry's text",
      selector: ".menu > button.danger:focus",
      property: "color",
      before: async (page) => {
        await page.locator("#pane-list [role=option]", { hasText: "Kitchen" }).click({ button: "right" });
        const danger = page.locator(".menu > button.danger").first();
        await danger.focus();
      },
      after: (page) => page.keyboard.press("Escape"),
      expected: (s) => s.page.onAccent,
    },
    {
      label: "secondary button in a settings pane",
      selector: ".swin .pane .btn.secondary",
      property: "background-color",
      before: async (page) => void (await openSettings(page, "General")),
      expected: (s) => pane(s).raised,
    },
    { label: "danger button in a settings pane", selector: ".swin .pane .btn.danger", property: "color", expected: (s) => s.page.danger },
    { label: "primary button in a settings pane (Save)", selector: ".swin .name-form .btn.primary", property: "background-color", expected: (s) => pane(s).accent },
    {
      label: "filled danger button in a dialog",
      selector: ".dialog.delete-account .btn.danger-fill",
      property: "background-color",
      before: (page) => page.getByRole("button", { name: "Delete account…" }).click(),
      after: async (page) => {
        await page.locator(".dialog.delete-account").getByRole("button", { name: "Cancel" }).click();
        await closeSettings(page);
      },
      expected: (s) => s.page.danger,
    },
    {
      label: "checked theme card",
      selector: ".swin .tcard[aria-checked=true]",
      property: "box-shadow",
      before: async (page) => void (await openSettings(page, "Appearance")),
      expected: (s) => pane(s).accent,
    },
    { label: "checked segment", selector: ".swin .seg [aria-checked=true]", property: "background-color", expected: (s) => pane(s).raised, after: closeSettings },
    {
      label: "focused field ring",
      selector: ".swin .sc-top .field",
      property: "box-shadow",
      before: async (page) => {
        const sheet = await openSettings(page, "Keyboard shortcuts");
        await sheet.getByRole("searchbox", { name: "Search shortcuts" }).focus();
      },
      expected: (s) => mix(s.chrome ? s.chrome.base.accent : (s.page.focus as string), 0.35),
      after: closeSettings,
    },
  ];

  let context: BrowserContext;
  let page: Page;
  beforeAll(async () => {
    context = await plainContext({ width: 1280, height: 800 });
    page = await openApp(context);
  });
  afterAll(() => context?.close());

  async function checkRows(page: Page, setup: Setup, which: typeof rows, where: string): Promise<string[]> {
    const failures: string[] = [];
    for (const row of which) {
      await page.mouse.move(1279, 799);
      await row.before?.(page);
      const failure = await checkColour(page, `${where}${setup.name}: ${row.label}`, row.selector, row.property, row.expected(setup));
      if (failure) failures.push(failure);
      await row.after?.(page);
    }
    return failures;
  }

  for (const setup of setups) {
    it(setup.name, async () => {
      await applySetup(page, setup);
      await page.locator("#pane-list [role=option]", { hasText: "Garden" }).click();
      expect(await checkRows(page, setup, rows, "")).toEqual([]);
    });
  }

  describe("the shell's Settings window", () => {
    // The Settings rows, read on the Settings window's own page. Signed in through the shell,
    // the name is changed in the browser: General has no Save button there.
    const settingsRows = rows.filter((row) => /^\.(swin|dialog)\b/.test(row.selector) && !row.selector.includes(".name-form"));
    let shell: BrowserContext;
    let settings: Page;
    beforeAll(async () => {
      shell = await harness.browser.newContext({ viewport: { width: 1280, height: 800 } });
      await installFakeShell(shell, { apiBaseUrl: peer.url });
      const main = await harness.open("/", { context: shell });
      await signInThroughPeer(main, peer, "ada");
      settings = await harness.open("/?window=settings", { context: shell });
      await settings.locator(".swin.as-window").getByRole("button", { name: "Sign out" }).waitFor();
    });
    afterAll(() => shell?.close());

    for (const setup of setups) {
      it(setup.name, async () => {
        expect(settingsRows.length).toBe(6);
        await applySetup(settings, setup);
        await openSettings(settings, "General");
        expect(await checkRows(settings, setup, settingsRows, "Settings window, ")).toEqual([]);
      });
    }
  });
});

describe("the editor", () => {
  let context: BrowserContext;
  let page: Page;
  beforeAll(async () => {
    context = await plainContext({ width: 1280, height: 800 });
    page = await openApp(context);
  });
  afterAll(() => context?.close());

  it("in every dark theme the light text roles reach 4.5:1 on the editor background", async () => {
    await openNote(page, "Light text");
    // The caret away from the marks, at the end of the note.
    await page.locator("#pane-editor .cm-content").click();
    await page.keyboard.press("Control+End");
    const roles = [
      { name: "quote", selector: ".cm-md-quote" },
      { name: "h5", selector: ".cm-md-h5" },
      { name: "h6", selector: ".cm-md-h6" },
      { name: "HTML", selector: ".cm-md-html" },
      { name: "front matter", selector: ".cm-md-frontmatter" },
      { name: "footnote definition", selector: ".cm-md-footnote-def" },
      { name: "table header", selector: ".cm-md-table-widget th" },
      { name: "missing image", selector: ".cm-md-image-missing" },
    ];
    const low: string[] = [];
    const dark = Object.entries(themes).filter(([, t]) => t.appearance === "dark");
    expect(dark.length).toBeGreaterThan(3);
    for (const [id] of dark) {
      await applySetup(page, { name: id, params: { appearance: "dark", theme: id }, page: {} });
      for (const role of roles) {
        const read = await page.evaluate((sel) => {
          const element = document.querySelector(`#pane-editor ${sel}`);
          const editor = document.querySelector("#pane-editor .cm-editor");
          return element && editor ? [getComputedStyle(element).color, getComputedStyle(editor).backgroundColor] : null;
        }, role.selector);
        if (!read) {
          low.push(`${id} ${role.name}: no element`);
          continue;
        }
        const ratio = contrast(parseColour(read[0]), parseColour(read[1]));
        if (ratio < 4.5) low.push(`${id} ${role.name}: ${ratio.toFixed(2)} (${read[0]} on ${read[1]})`);
      }
    }
    expect(low).toEqual([]);
  });

  it("an open note's diagram is drawn again for the other appearance", async () => {
    await applySetup(page, setups[0]);
    await openNote(page, "Diagram");
    const svg = page.locator("#pane-editor .cm-md-diagram svg");
    await svg.waitFor({ timeout: 60_000 });
    const drawn = () => svg.evaluate((el) => el.outerHTML.replace(/notes-mermaid-\d+/g, "id"));
    const light = await drawn();
    await applySetup(page, setups[1]);
    await expect.poll(drawn, { timeout: 60_000 }).not.toBe(light);
    const dark = await drawn();
    await applySetup(page, setups[0]);
    await expect.poll(drawn, { timeout: 60_000 }).toBe(light);
    expect(dark).not.toBe(light);
  });
});

describe("the compact layout at 390 × 844", () => {
  let context: BrowserContext;
  let page: Page;
  beforeAll(async () => {
    context = await plainContext({ width: 390, height: 844 });
    page = await openApp(context);
  });
  afterAll(() => context?.close());
  const pane = () => page.locator(".app").getAttribute("data-pane");

  it("the list goes back to the library; the sidebar shows its brand, no hide button and keeps its current row's fill", async () => {
    expect(await pane()).toBe("list");
    await page.getByRole("button", { name: "Back to library" }).click();
    await expect.poll(pane).toBe("sidebar");
    const sidebar = page.locator("#pane-sidebar");
    expect(await sidebar.getByRole("button", { name: "Hide sidebar" }).isVisible()).toBe(false);
    expect(await sidebar.locator(".sb-brand img").evaluate((el) => [el.getBoundingClientRect().width, el.getBoundingClientRect().height])).toEqual([22, 22]);
    expect(await sidebar.locator(".lights").isVisible()).toBe(false);
    const current = sidebar.locator("nav .row[aria-current=page]");
    await current.hover();
    const pressed = await customProperty(page, "#pane-sidebar nav .row[aria-current=page]", "--overlay-pressed");
    expect(await checkColour(page, "hovered current row", "#pane-sidebar nav .row[aria-current=page]", "background-color", pressed)).toBeNull();
    // The twisty's hit area is a touch target.
    expect(await rect(page, "[role=treeitem] .tw-hit").then((r) => [r?.width, r?.height])).toEqual([32, 44]);
    await sidebar.getByRole("button", { name: "Notes" }).click();
    await expect.poll(pane).toBe("list");
  });

  // The compact layout's colour rows, in each of the gallery's setups.
  const compactRows: { label: string; selector: string; property: string; before: () => Promise<void>; after: () => Promise<void>; expected: (s: Setup) => string | Rgba }[] = [
    {
      label: "hovered current sidebar row",
      selector: "#pane-sidebar nav .row[aria-current=page]",
      property: "background-color",
      before: async () => {
        await page.getByRole("button", { name: "Back to library" }).click();
        await expect.poll(pane).toBe("sidebar");
        await page.locator("#pane-sidebar nav .row[aria-current=page]").hover();
      },
      after: async () => {
        await page.locator("#pane-sidebar").getByRole("button", { name: "Notes" }).click();
        await expect.poll(pane).toBe("list");
      },
      expected: (s) => roles(s).sidebar.current,
    },
    {
      label: "Settings sheet's back button",
      selector: ".swin .pane > header .back",
      property: "color",
      before: async () => {
        await page.getByRole("button", { name: "Back to library" }).click();
        await page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Settings" }).click();
        await page.getByRole("dialog", { name: "Settings" }).getByRole("navigation").getByRole("button", { name: "Appearance" }).click();
        await page.getByRole("button", { name: "Back to all settings" }).waitFor();
      },
      after: async () => {
        const sheet = page.getByRole("dialog", { name: "Settings" });
        await sheet.getByRole("button", { name: "Close settings" }).last().click();
        await sheet.waitFor({ state: "detached" });
        await page.locator("#pane-sidebar").getByRole("button", { name: "Notes" }).click();
        await expect.poll(pane).toBe("list");
      },
      expected: (s) => (s.chrome ? s.chrome.base.accent : designTokens.semantic[s.params.appearance as "light" | "dark"].text.accent),
    },
  ];
  for (const setup of setups) {
    it(`colour rows: ${setup.name}`, async () => {
      await applySetup(page, setup);
      const failures: string[] = [];
      for (const row of compactRows) {
        await page.mouse.move(389, 843);
        await row.before();
        const failure = await checkColour(page, `compact, ${setup.name}: ${row.label}`, row.selector, row.property, row.expected(setup));
        if (failure) failures.push(failure);
        await row.after();
      }
      await applySetup(page, setups[0]);
      expect(failures).toEqual([]);
    });
  }

  it("a bottom-sheet dialog's wrapping footer puts its status line first", async () => {
    await page.locator("#pane-list [role=option]", { hasText: "Kitchen" }).click();
    await expect.poll(pane).toBe("editor");
    await page.locator("#pane-editor").getByRole("button", { name: "Share" }).click();
    const footer = page.locator(".dialog > footer");
    await footer.waitFor();
    const tops = await footer.evaluate((el) => [...el.children].map((child) => [child.getAttribute("role") ?? child.textContent!.trim(), Math.round(child.getBoundingClientRect().top)] as const));
    const status = tops.find(([name]) => name === "status")![1];
    expect(tops.filter(([name]) => name !== "status").every(([, top]) => top >= status)).toBe(true);
    await page.keyboard.press("Escape");
    await footer.waitFor({ state: "detached" });
    await page.goBack();
    await expect.poll(pane).toBe("list");
  });

  it("Settings: the sheet's title, the close button, an accent back button, 44 px segments", async () => {
    await page.getByRole("button", { name: "Back to library" }).click();
    await page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Settings" }).click();
    const sheet = page.getByRole("dialog", { name: "Settings" });
    await sheet.locator(".sheet-title", { hasText: "Settings" }).waitFor();
    expect(await css(page, ".swin .sheet-title", "font-size")).toBe("20px");
    expect(await sheet.locator(".sb-top").getByRole("button", { name: "Close settings" }).count()).toBe(1);
    await sheet.getByRole("navigation").getByRole("button", { name: "Appearance" }).click();
    const back = sheet.getByRole("button", { name: "Back to all settings" });
    await back.waitFor();
    const accentText = await customProperty(page, ".swin .pane > header", "--text-accent");
    expect(await checkColour(page, "back button", ".swin .pane > header .back", "color", accentText)).toBeNull();
    const segments = await sheet.locator(".seg button").evaluateAll((all) => all.map((b) => b.getBoundingClientRect().height));
    expect(segments.length).toBeGreaterThan(1);
    expect(segments.every((h) => h >= 44)).toBe(true);
    await sheet.getByRole("button", { name: "Close settings" }).last().click();
    await sheet.waitFor({ state: "detached" });
  });
});

describe("the sidebar footer", () => {
  // The main window shows its footer only while signed in: a refusal of the session's own token
  // signs the page out to the sign-in screen. What reaches the footer is the refusal of a token
  // the page held before; the session stands, and so must the sync.
  it("a refusal of the token the page held before keeps syncing with the session's own: no \"Signed out\"", async () => {
    // A session of its own: the first token is ended at the server.
    const context = await plainContext({ width: 1200, height: 780 }, "dev-session-looks-footer");
    try {
      const page = await openApp(context);
      const first = await page.evaluate(() => localStorage.getItem("orvu.dev-session")!);
      // The next request sent with the first token waits here.
      let held: import("playwright-core").Route | null = null;
      await page.route(/^http:\/\/127\.0\.0\.1:3000\//, async (route) => {
        if (held === null && route.request().headers().authorization === `Bearer ${first}`) held = route;
        else await route.fallback();
      });
      await page.locator("#pane-list .tb").getByRole("button", { name: "New note" }).click();
      await page.locator("#pane-editor .cm-content").waitFor();
      await page.keyboard.type("Footer words");
      await expect.poll(() => held !== null, { timeout: 30_000 }).toBe(true);
      // Meanwhile another tab signed in again: this page takes up the session stored there.
      await page.evaluate(() => {
        localStorage.setItem("orvu.dev-session", "dev-session-looks-second");
        window.dispatchEvent(new Event("focus"));
      });
      // The first token ends at the server, and the request sent with it is refused.
      peer.control.expire({ token: first });
      const refused = page.waitForResponse((response) => response.status() === 401);
      await held!.fallback();
      await refused;
      const status = page.locator("#pane-sidebar .sb-foot").getByRole("status");
      await expect.poll(() => peer.control.notes().notes.some((n: { body: string }) => n.body.includes("Footer words")), { timeout: 30_000 }).toBe(true);
      await expect.poll(() => status.innerText(), { timeout: 30_000 }).toBe("Synced just now");
      expect(await page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Sign in" }).count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

/** A custom property as an element resolves it, as a colour. */
async function customProperty(page: Page, selector: string, name: string): Promise<Rgba> {
  const text = await page.evaluate(([sel, prop]) => {
    const probe = document.createElement("span");
    probe.style.color = `var(${prop})`;
    document.querySelector(sel)!.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, [selector, name] as const);
  return parseColour(text);
}
