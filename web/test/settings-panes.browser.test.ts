// The Settings panes as a person meets them, in Chromium: the Settings window's root on a test
// page with the development sign-in against the peer, real preference and shortcut stores; a
// second page in the same context stands for the other window.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { darkThemeIds, lightThemeIds } from "../src/theme/catalogue.ts";
import { designTokens } from "../src/theme/tokens.ts";

let harness: BrowserHarness;
let peer: Peer;
let context: BrowserContext;

const pagePath = "/test/pages/settings-panes.html";

beforeAll(async () => {
  harness = await startBrowser({ pages: [pagePath] });
  peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
});
afterAll(async () => {
  await context?.close();
  await harness?.close();
  await peer?.close();
});
beforeEach(async () => {
  peer.control.reset();
  await context?.close();
  context = await harness.browser.newContext();
});

/** A Settings window open at `section`; `query` adds to the page's address. */
async function settingsAt(section: string, query = ""): Promise<Page> {
  await context.addInitScript((s) => {
    if (!sessionStorage.getItem("settings-panes.seeded")) {
      sessionStorage.setItem("settings-panes.seeded", "1");
      localStorage.setItem("orvu.settings-section", s);
    }
  }, section);
  const page = await harness.open(`${pagePath}?api=${encodeURIComponent(peer.url)}${query}`, { context });
  await page.getByRole("main", { name: "Settings" }).waitFor();
  return page;
}

const prefs = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("orvu.preferences.v1") ?? "{}"));
const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? "");
const rootAttr = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);

function rgb(hex: string): string {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}

describe("the frame", () => {
  it("at 400 px shows the list or one pane, with Back to all settings and Close settings", async () => {
    const page = await settingsAt("general");
    await page.setViewportSize({ width: 400, height: 700 });
    const frame = page.getByRole("main", { name: "Settings" });
    await expect.poll(() => frame.getAttribute("data-view")).toBe("sections");
    expect(await frame.getByRole("heading", { name: "Settings", exact: true }).isVisible()).toBe(true);
    expect(await frame.locator(".sb").getByRole("button", { name: "Close settings" }).isVisible()).toBe(true);
    await frame.getByRole("button", { name: "Appearance" }).click();
    expect(await frame.getAttribute("data-view")).toBe("pane");
    await frame.getByRole("button", { name: "Back to all settings" }).click();
    expect(await frame.getAttribute("data-view")).toBe("sections");
    await page.setViewportSize({ width: 900, height: 700 });
    await expect.poll(() => frame.getAttribute("data-view")).toBeNull();
  });
});

describe("Appearance and Editor", () => {
  it("arrow keys, Home and End move the focus and the choice in all three groups, each with one tab stop", async () => {
    const page = await settingsAt("appearance");
    const groups = {
      appearance: page.getByRole("radiogroup", { name: "Appearance" }),
      light: page.getByRole("radiogroup", { name: /^Light theme/ }),
      dark: page.getByRole("radiogroup", { name: /^Dark theme/ }),
      typeface: page.getByRole("radiogroup", { name: "Typeface" }),
    };
    const firstLight = designTokens.editorThemes[lightThemeIds[0]!].name;
    const lastLight = designTokens.editorThemes[lightThemeIds.at(-1)!].name;
    const lastDark = designTokens.editorThemes[darkThemeIds.at(-1)!].name;
    const cases: { name: string; group: keyof typeof groups; start: string; key: string; checked: string; field: [string, unknown] }[] = [
      { name: "Home in the appearance switch", group: "appearance", start: "Automatic", key: "Home", checked: "Light", field: ["appearance", "light"] },
      { name: "End in the appearance switch", group: "appearance", start: "Light", key: "End", checked: "Automatic", field: ["appearance", "auto"] },
      { name: "Left wraps to the last", group: "appearance", start: "Light", key: "ArrowLeft", checked: "Automatic", field: ["appearance", "auto"] },
      { name: "Down from Light", group: "appearance", start: "Light", key: "ArrowDown", checked: "Dark", field: ["appearance", "dark"] },
      { name: "End among light themes", group: "light", start: firstLight, key: "End", checked: lastLight, field: ["lightTheme", lightThemeIds.at(-1)] },
      { name: "Right on the last light theme wraps to the first", group: "light", start: lastLight, key: "ArrowRight", checked: firstLight, field: ["lightTheme", lightThemeIds[0]] },
      { name: "Up on the first dark theme wraps to the last", group: "dark", start: designTokens.editorThemes[darkThemeIds[0]!].name, key: "ArrowUp", checked: lastDark, field: ["darkTheme", darkThemeIds.at(-1)] },
      { name: "Home among dark themes", group: "dark", start: lastDark, key: "Home", checked: "Peat", field: ["darkTheme", "peat"] },
      { name: "Right over typefaces", group: "typeface", start: "Aa Literata", key: "ArrowRight", checked: "Aa Atkinson", field: ["typography", "sans"] },
      { name: "End over typefaces", group: "typeface", start: "Aa Atkinson", key: "End", checked: "Aa Mono", field: ["typography", "mono"] },
      { name: "Home over typefaces", group: "typeface", start: "Aa Mono", key: "Home", checked: "Aa Literata", field: ["typography", "serif"] },
    ];
    for (const c of cases) {
      const group = groups[c.group];
      await group.getByRole("radio", { name: c.start }).click();
      await group.getByRole("radio", { name: c.start }).focus();
      await page.keyboard.press(c.key);
      const checked = group.getByRole("radio", { checked: true });
      expect(await checked.count(), c.name).toBe(1);
      expect(await checked.innerText(), c.name).toContain(c.checked);
      expect(await focusedText(page), c.name).toContain(c.checked);
      expect((await prefs(page))[c.field[0]], c.name).toBe(c.field[1]);
      // One tab stop per group, on the checked radio.
      const stops = await group.getByRole("radio").evaluateAll((all) => all.filter((r) => (r as HTMLElement).tabIndex === 0).map((r) => r.getAttribute("aria-checked")));
      expect(stops, c.name).toEqual(["true"]);
    }
  });

  it("every control writes its own field, both Hide Markdown switches are one preference, and the other window follows", async () => {
    const page = await settingsAt("appearance");
    const other = await settingsAt("general");
    const slider = page.getByRole("slider", { name: "Text size" });
    await slider.focus();
    await page.keyboard.press("End");
    expect((await prefs(page)).textSize).toBe(24);
    await page.keyboard.press("ArrowRight");
    expect((await prefs(page)).textSize).toBe(24);
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    expect((await prefs(page)).textSize).toBe(14);
    expect(await slider.getAttribute("aria-valuetext")).toBe("14 points");
    await page.getByText("14 pt").waitFor();
    await expect.poll(() => other.evaluate(() => document.documentElement.style.getPropertyValue("--size-editor-text"))).toBe("14px");

    await page.getByRole("switch", { name: "Apply the theme to the sidebar and note list" }).click();
    expect((await prefs(page)).themeChrome).toBe(true);
    await expect.poll(() => rootAttr(other, "data-theme-chrome")).toBe("true");

    await page.getByRole("switch", { name: "Hide Markdown until the cursor touches it" }).click();
    expect((await prefs(page)).hideMarkdown).toBe(false);
    await page.getByRole("radiogroup", { name: /^Light theme/ }).getByRole("radio", { name: "Sage" }).click();
    await page.getByRole("radio", { name: "Light" }).click();
    // Two choices, two writes: the other window may take in the first before the second.
    await expect.poll(() => rootAttr(other, "data-editor-theme")).toBe("sage");
    await expect.poll(() => rootAttr(other, "data-theme")).toBe("light");

    await page.getByRole("button", { name: "Editor" }).click();
    const hide = page.getByRole("switch", { name: "Hide Markdown until the cursor touches it" });
    expect(await hide.isChecked()).toBe(false);
    await hide.click();
    expect((await prefs(page)).hideMarkdown).toBe(true);
    for (const [name, field] of [
      ["Show formatting toolbar", "formatToolbar"],
      ["Typewriter mode", "typewriter"],
    ] as const) {
      const before = (await prefs(page))[field] ?? (field === "formatToolbar");
      await page.getByRole("switch", { name }).click();
      expect((await prefs(page))[field], name).toBe(!before);
    }
    // The other window's Editor pane shows what this one chose.
    await other.getByRole("button", { name: "Editor" }).click();
    await expect.poll(() => other.getByRole("switch", { name: "Typewriter mode" }).isChecked()).toBe(true);
  });

  it("the Editor pane's hint follows the hideMarkdown shortcut", async () => {
    const page = await settingsAt("editor");
    const row = page.locator(".gr", { has: page.locator("#hide-md-2") });
    expect(await row.innerText()).toContain("Toggle anywhere with");
    expect(await row.locator("kbd").allInnerTexts()).toEqual(["Alt", "Shift", "Ctrl", "M"]);
    await page.evaluate(() => (window as any).settingsPage.shortcuts.set({ hideMarkdown: null }));
    await expect.poll(() => row.innerText()).not.toContain("Toggle anywhere with");
  });

  it("marks the high-contrast themes and draws each sample in its own theme's background", async () => {
    const page = await settingsAt("appearance");
    for (const appearance of ["Dark", "Light"]) {
      await page.getByRole("radio", { name: appearance }).click();
      const cards = await page.locator(".tcard").evaluateAll((all) =>
        all.map((card) => ({
          id: card.getAttribute("data-theme-id"),
          aaa: card.querySelector(".aaa")?.textContent ?? null,
          note: card.querySelector(".note")?.textContent ?? "",
          bg: getComputedStyle(card.querySelector(".pv")!).backgroundColor,
        })),
      );
      expect(cards.map((c) => c.id)).toEqual([...lightThemeIds, ...darkThemeIds]);
      for (const card of cards) {
        const theme = designTokens.editorThemes[card.id as keyof typeof designTokens.editorThemes];
        const high = theme.contrast === "high";
        expect(card.aaa, card.id!).toBe(high ? "AAA" : null);
        expect(card.note, card.id!).toBe(theme.note + (high ? " (WCAG AAA)" : ""));
        expect(card.bg, `${card.id} on a ${appearance} page`).toBe(rgb(theme.base.bg));
      }
    }
  });
});

describe("Keyboard shortcuts", () => {
  const escaped = (label: string) => label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const row = (page: Page, label: string) => page.locator("tr", { has: page.getByRole("rowheader", { name: new RegExp(`^${escaped(label)}( In the menu bar)?$`) }) });
  const keysOf = async (page: Page, label: string) => (await row(page, label).locator(".sc-keys .sr-only").allInnerTexts())[0] ?? (await row(page, label).locator(".sc-none").innerText());
  const status = (page: Page) => page.getByRole("status").filter({ hasText: /./ }).last().innerText();
  const stored = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("orvu.shortcuts") ?? "null")?.bindings ?? null);
  const change = (page: Page, label: string) => row(page, label).getByRole("button", { name: new RegExp(`^Change shortcut for ${escaped(label)},`) });

  it("records chords from real key presses, explains refusals and warnings, and never lets Escape close Settings", async () => {
    const page = await settingsAt("shortcuts");
    expect(await page.getByRole("button", { name: "Reset all…" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: /^Reset .* to / }).count()).toBe(0);
    const cases: {
      name: string;
      label: string;
      keys: string[];
      alert?: string;
      replace?: boolean;
      keys_after?: string;
      announce?: string;
      note?: string;
    }[] = [
      { name: "an undo key is fixed", label: "Pin or unpin", keys: ["Control+z"], alert: "Reserved for Undo.", replace: false },
      { name: "a system key", label: "Pin or unpin", keys: ["Control+Alt+t"], alert: "Your system uses this shortcut.", replace: false },
      { name: "a key without Ctrl", label: "Pin or unpin", keys: ["Shift+a"], alert: "Add Ctrl to the shortcut.", replace: false },
      { name: "another app command's key", label: "Pin or unpin", keys: ["Control+k"], alert: "Already used by “Command palette”.", replace: true },
      { name: "an editor key is taken with a note on both rows", label: "Pin or unpin", keys: ["Control+b"], keys_after: "Control B", announce: "Pin or unpin is now Control B.", note: "In the editor, this key runs “Bold” instead." },
      { name: "a key that can't be part of a shortcut", label: "Share", keys: ["Backspace", "Escape"], keys_after: "Shift Control S", announce: "Kept Shift Control S for Share." },
      { name: "Return in a menu command", label: "Search notes", keys: ["Control+Enter"], alert: "Menu shortcuts can’t use Return or the arrow keys.", replace: false },
      { name: "a function key alone", label: "Version history", keys: ["F6"], keys_after: "F6", announce: "Version history is now F6." },
    ];
    for (const c of cases) {
      await change(page, c.label).click();
      expect(await status(page), c.name).toBe(`Press the new shortcut for ${c.label}, or Escape to cancel.`);
      for (const key of c.keys) await page.keyboard.press(key);
      if (c.alert) {
        const alert = row(page, c.label).locator("xpath=following-sibling::tr[1]").getByRole("alert");
        expect(await alert.innerText(), c.name).toContain(c.alert);
        expect(await alert.getByRole("button", { name: /^Replace/ }).count(), c.name).toBe(c.replace ? 1 : 0);
        await alert.getByRole("button", { name: "Cancel" }).click();
        expect(await page.getByRole("alert").count(), c.name).toBe(0);
      } else {
        expect(await keysOf(page, c.label), c.name).toBe(c.keys_after);
        expect(await status(page), c.name).toBe(c.announce);
        expect(await page.evaluate(() => document.activeElement?.getAttribute("data-change")), c.name).not.toBeNull();
        if (c.note) expect(await row(page, c.label).locator(".sc-note").allInnerTexts(), c.name).toContain(c.note);
      }
      expect(await page.getByRole("main", { name: "Settings" }).count(), c.name).toBe(1);
    }
    expect(await row(page, "Bold").locator(".sc-note").allInnerTexts()).toContain("Outside the editor, this key runs “Pin or unpin”.");
    // The untypable key was announced before Escape ended the recording.
    expect(await page.getByRole("button", { name: "Reset all…" }).isDisabled()).toBe(false);
    expect(await stored(page)).toEqual({ pin: "Mod-B", history: "F6" });
  });

  it("shows held modifiers, stops on Tab, ignores composition, takes a held chord over with Replace", async () => {
    const page = await settingsAt("shortcuts");
    await change(page, "Pin or unpin").click();
    await page.keyboard.down("Shift");
    expect(await change(page, "Pin or unpin").innerText()).toBe("Shift…");
    await page.keyboard.up("Shift");
    expect(await change(page, "Pin or unpin").getAttribute("aria-pressed")).toBe("true");
    // A key typed while an input method composes is not a chord.
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", code: "KeyK", ctrlKey: true, isComposing: true, bubbles: true })));
    expect(await change(page, "Pin or unpin").getAttribute("aria-pressed")).toBe("true");
    await page.keyboard.press("Tab");
    expect(await status(page)).toBe("Kept Shift Control P for Pin or unpin.");
    expect(await page.locator("tr.recording").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-change"))).toBeNull();

    await change(page, "Pin or unpin").click();
    await page.keyboard.press("Control+Shift+s");
    const alert = page.getByRole("alert");
    expect(await alert.innerText()).toContain("Already used by “Share”.");
    await alert.getByRole("button", { name: "Replace: use Shift Control S for Pin or unpin and remove it from Share" }).click();
    expect(await keysOf(page, "Pin or unpin")).toBe("Shift Control S");
    expect(await keysOf(page, "Share")).toBe("None");
    expect(await status(page)).toBe("Pin or unpin is now Shift Control S. Share has no shortcut.");

    await row(page, "Pin or unpin").getByRole("button", { name: "Reset Pin or unpin to Shift Control P" }).click();
    expect(await status(page)).toBe("Pin or unpin is back to Shift Control P.");
    await row(page, "Bold").getByRole("button", { name: "Remove shortcut for Bold" }).click();
    expect(await status(page)).toBe("Bold has no shortcut.");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-change"))).toBe("editor.bold");
  });

  it("on Windows warns about Ctrl+Alt, which types characters there", async () => {
    await context.addInitScript(() => Object.defineProperty(Navigator.prototype, "platform", { get: () => "Win32" }));
    const page = await settingsAt("shortcuts");
    await change(page, "Pin or unpin").click();
    await page.keyboard.press("Control+Alt+e");
    expect(await keysOf(page, "Pin or unpin")).toBe("Alt Control E");
    expect(await row(page, "Pin or unpin").locator(".sc-note.warn").allInnerTexts()).toEqual(["On many keyboards Ctrl+Alt types characters (AltGr)."]);
  });

  it("a change is kept over a reload and seen by the other window; Reset all asks first and resets both", async () => {
    const page = await settingsAt("shortcuts");
    const other = await settingsAt("shortcuts");
    await change(page, "New note").click();
    await page.keyboard.press("Control+Alt+Shift+n");
    await expect.poll(() => keysOf(other, "New note")).toBe("Alt Shift Control N");
    await page.reload();
    await page.getByRole("main", { name: "Settings" }).waitFor();
    expect(await keysOf(page, "New note")).toBe("Alt Shift Control N");

    await page.getByRole("searchbox", { name: "Search shortcuts" }).fill("built");
    expect((await page.locator("table caption").allInnerTexts()).map((t) => t.replace(/\s+/g, " "))).toEqual(["Built in These keys can’t be changed"]);
    await page.getByRole("searchbox", { name: "Search shortcuts" }).fill("zebra");
    await page.getByText("No shortcuts match “zebra”.").waitFor();
    await page.getByRole("searchbox", { name: "Search shortcuts" }).fill("");

    await page.getByRole("button", { name: "Reset all…" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Reset all shortcuts?" });
    expect(await dialog.innerText()).toContain("Every shortcut goes back to its default, in every window.");
    // It renders the dialog's header and footer, which the stylesheet frames.
    const frame = await dialog.evaluate((d) => ["header", "footer"].map((part) => {
      const el = d.querySelector(`:scope > ${part}`);
      return el ? [getComputedStyle(el).paddingTop, getComputedStyle(el).borderTopStyle] : null;
    }));
    expect(frame).toEqual([["18px", "none"], ["12px", "solid"]]);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Cancel");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await page.getByRole("main", { name: "Settings" }).count()).toBe(1);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Reset all…");
    await page.getByRole("button", { name: "Reset all…" }).click();
    await dialog.getByRole("button", { name: "Reset all" }).click();
    expect(await status(page)).toBe("Every shortcut is back to its default.");
    // "Reset all…" is disabled now: the focus goes to the first row, not to the page.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-change") ?? document.activeElement?.tagName)).toBe("newNote");
    expect(await stored(page)).toBeNull();
    await expect.poll(() => keysOf(other, "New note")).toBe("Control N");
  });
});

describe("Agents and API, with the development sign-in", () => {
  const requests = (method: string, path: string) => peer.control.requests().requests.filter((r) => r.method === method && r.path.startsWith(path));

  it("gates the form, sends one request per double click with the scopes in checked order, shows the key once and never stores it", async () => {
    const page = await settingsAt("agents");
    expect(await page.locator(".mcp-address code").innerText()).toBe(`${new URL(peer.url).origin}/mcp`);
    await page.getByText("No API keys. Create one for a script that can’t sign in itself.").waitFor();
    await page.getByRole("button", { name: "Create API key" }).click();
    const form = page.getByRole("form", { name: "New API key" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("placeholder"))).toBe("Weekly review script");
    const create = form.getByRole("button", { name: "Create key" });
    const gates: { name: string; act: () => Promise<void>; reason: string }[] = [
      { name: "no name", act: async () => {}, reason: "Name the key first." },
      { name: "a blank name", act: () => form.getByRole("textbox", { name: "Name" }).fill("   "), reason: "Name the key first." },
      {
        name: "no scope",
        act: async () => {
          await form.getByRole("textbox", { name: "Name" }).fill("  Nightly export ");
          await form.getByRole("checkbox", { name: /^Read/ }).uncheck();
        },
        reason: "Choose at least one permission first.",
      },
    ];
    for (const gate of gates) {
      await gate.act();
      // Playwright waits for aria-disabled controls to enable; a person can press them anyway.
      await create.click({ force: true });
      expect(await form.locator(".gated.shown .tip").textContent(), gate.name).toBe(gate.reason);
      expect(requests("POST", "/api-keys"), gate.name).toHaveLength(0);
    }
    await form.getByRole("checkbox", { name: /^Sharing/ }).check();
    await form.getByRole("checkbox", { name: /^Read/ }).check();
    await form.getByRole("combobox").selectOption({ label: "30 days" });
    await create.dblclick();
    const secret = page.locator(".secret-once");
    await secret.waitFor();
    expect(requests("POST", "/api-keys").map((r) => r.body)).toEqual([{ name: "Nightly export", scopes: ["sharing:manage", "notes:read"], expiresInDays: 30 }]);
    const key = await secret.locator(".new-key").innerText();
    expect(key).toMatch(/^orvu_/);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Copy API key");
    const row = page.getByRole("list", { name: "API keys" }).getByRole("listitem").filter({ hasText: "Nightly export" });
    await row.waitFor();
    expect(await row.locator(".chip").allInnerTexts()).toEqual(["Read", "No delete", "Sharing"]);
    expect(await row.innerText()).toContain("Never used.");
    expect(await page.getByRole("heading", { name: /^API keys/ }).innerText()).toContain("1 active");

    const kept = await page.evaluate(async (secretKey) => {
      const places: string[] = [];
      for (const [name, store] of [["local", localStorage], ["session", sessionStorage]] as const)
        for (let i = 0; i < store.length; i++) if ((store.getItem(store.key(i)!) ?? "").includes(secretKey)) places.push(`${name}:${store.key(i)}`);
      for (const info of await indexedDB.databases()) {
        const db = await new Promise<IDBDatabase>((resolve, reject) => {
          const open = indexedDB.open(info.name!);
          open.onsuccess = () => resolve(open.result);
          open.onerror = () => reject(open.error);
        });
        for (const storeName of db.objectStoreNames) {
          const all = await new Promise<unknown[]>((resolve) => {
            const request = db.transaction(storeName).objectStore(storeName).getAll();
            request.onsuccess = () => resolve(request.result);
          });
          if (JSON.stringify(all).includes(secretKey)) places.push(`indexeddb:${info.name}/${storeName}`);
        }
        db.close();
      }
      return places;
    }, key);
    expect(kept).toEqual([]);

    // The key works at the peer within its scopes only.
    const read = await fetch(`${peer.url}/api/v1/notes`, { headers: { "x-api-key": key } });
    expect(read.status).toBe(200);
    const write = await fetch(`${peer.url}/api/v1/notes`, { method: "POST", headers: { "x-api-key": key, "content-type": "application/json" }, body: '{"body":"x"}' });
    expect(write.status).toBe(403);

    await secret.getByRole("button", { name: "Done" }).click();
    expect(await page.locator(".secret-once").count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-focus"))).toBe("create-key");
    // Coming back to the pane lists the key as used.
    await page.getByRole("button", { name: "General" }).click();
    await page.getByRole("button", { name: "Agents and API" }).click();
    await expect.poll(() => row.innerText()).toContain("Last used");
    expect(await page.locator(".secret-once").count()).toBe(0);

    // Revoking takes two steps; Keep gives the focus back.
    await row.getByRole("button", { name: "Revoke Nightly export" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Revoke now");
    await row.getByRole("button", { name: "Keep" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Revoke Nightly export");
    await row.getByRole("button", { name: "Revoke Nightly export" }).click();
    await row.getByRole("button", { name: "Revoke now" }).click();
    await page.getByText("No API keys. Create one for a script that can’t sign in itself.").waitFor();
    expect((await fetch(`${peer.url}/api/v1/notes`, { headers: { "x-api-key": key } })).status).toBe(401);
  });

  it("Revoke now sends one revocation however fast it is pressed, and a key named blank or nothing reads Unnamed key", async () => {
    const made = await fetch(`${peer.url}/api/v1/api-keys`, {
      method: "POST",
      headers: { authorization: "Bearer dev-session-keys", "content-type": "application/json" },
      body: JSON.stringify({ name: "Nightly", scopes: ["notes:read"], expiresInDays: 30 }),
    });
    expect(made.ok).toBe(true);
    const page = await settingsAt("agents");
    const keys = page.getByRole("list", { name: "API keys" });
    const row = keys.getByRole("listitem").filter({ hasText: "Nightly" });
    await row.getByRole("button", { name: "Revoke Nightly" }).click();
    await row.getByRole("button", { name: "Revoke now" }).dblclick();
    await page.getByText("No API keys. Create one for a script that can’t sign in itself.").waitFor();
    expect(requests("DELETE", "/api-keys")).toHaveLength(1);
    expect(await page.getByRole("alert").count()).toBe(0);

    // Keys made elsewhere may carry no name or a blank one.
    const key = (id: string, name: string | null) => ({ id, name, start: "orvu_abc", scopes: ["notes:read"], expiresAt: null, lastUsedAt: null, createdAt: "2026-03-01T09:00:00.000Z" });
    const listed = [key("5b1d7c0e-8a2f-4c3b-9e4d-6f7a8b9c0d1e", ""), key("6c2e8d1f-9b3a-4d4c-8f5e-7a8b9c0d1e2f", null), key("7d3f9e2a-8c4b-4e5d-9a6f-8b9c0d1e2f3a", "  ")];
    peer.control.faultRules({ rules: [{ method: "GET", path: "^/api-keys$", body: listed }] });
    await page.getByRole("button", { name: "General" }).click();
    await page.getByRole("button", { name: "Agents and API" }).click();
    await expect.poll(() => keys.getByRole("listitem").count()).toBe(3);
    expect(await keys.locator(".lbl > div:first-child").allInnerTexts()).toEqual(["Unnamed key", "Unnamed key", "Unnamed key"]);
    expect(await keys.getByRole("button", { name: "Revoke key", exact: true }).count()).toBe(3);
    peer.control.faultRules({ rules: [] });
  });

  it("lists connected apps with the Unverified rule and revokes one whose client id needs escaping", async () => {
    const dev = "7d3a8c4e-9f5b-4a0c-9d2e-3f4a5b6c7d8e";
    const apps = [
      { clientId: 'a"b]c', name: "  Desk agent ", verified: true, host: "desk.example", scopes: ["notes:read", "notes:write", "mcp:tools"] },
      { clientId: "no-host", name: "Quiet", verified: true, host: null, scopes: [] },
      { clientId: "unverified", name: "", verified: false, host: "looks.example", scopes: ["notes:read"] },
    ];
    for (const app of apps) peer.control.connectApp({ as: dev, approvedAt: "2026-03-01T09:00:00.000Z", lastUsedAt: null, ...app });
    const page = await settingsAt("agents");
    const list = page.getByRole("list", { name: "Connected apps" });
    const item = (name: string) => list.getByRole("listitem").filter({ hasText: name });
    await item("Desk agent").waitFor();
    expect(await page.getByRole("heading", { name: /^Connected apps/ }).innerText()).toContain("3 connected");
    const cases = [
      { name: "Desk agent", host: "desk.example", unverified: 0, chips: ["Read", "Create and edit"] },
      { name: "Quiet", host: null, unverified: 0, chips: [] },
      { name: "Unnamed app", host: null, unverified: 1, chips: ["Read"] },
    ];
    for (const c of cases) {
      const row = item(c.name);
      expect(await row.locator(".app-host").allInnerTexts(), c.name).toEqual(c.host ? [c.host] : []);
      expect(await row.getByText("Unverified", { exact: true }).count(), c.name).toBe(c.unverified);
      expect(await row.locator(".chip:not(.denied)").allInnerTexts(), c.name).toEqual(c.chips);
      expect(await row.innerText(), c.name).toContain("Never used.");
    }
    await item("Desk agent").getByRole("button", { name: "Revoke Desk agent" }).click();
    await item("Desk agent").getByRole("button", { name: "Keep" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Revoke Desk agent");
    await item("Desk agent").getByRole("button", { name: "Revoke Desk agent" }).click();
    await item("Desk agent").getByRole("button", { name: "Revoke now" }).click();
    await item("Desk agent").waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-focus"))).toBe("connected-apps");
    expect(peer.state.connections.map((a) => a.clientId)).toEqual(["no-host", "unverified"]);
  });
});
