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
    await expect.poll(() => rootAttr(other, "data-editor-theme")).toBe("sage");
    expect(await rootAttr(other, "data-theme")).toBe("light");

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
