// The component stylesheet in real Chromium, on the style gallery: colours against the design
// tokens (the Parts' mixes computed here), custom properties, geometry, platforms, compact.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startBrowser, webRoot, type BrowserHarness } from "./browser";
import { chiefContrasts, mix, type ContrastFigure } from "./contrast";
import { checkColour, editorRows, paneRows, roles, setups, themes, type Row } from "./style-rows";
import { shellDevServer } from "../build/shell-dev-server";
import { designTokens } from "../src/theme/tokens";

const galleryPath = "/test/pages/styles.html";
let harness: BrowserHarness;
let context: BrowserContext;

beforeAll(async () => {
  harness = await startBrowser({ pages: [galleryPath] });
  context = await harness.browser.newContext({ viewport: { width: 1280, height: 800 } });
}, 120_000);
afterAll(async () => {
  await context?.close();
  await harness?.close();
});

async function gallery(params: Record<string, string>, size = { width: 1280, height: 800 }): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize(size);
  await page.goto(`${harness.origin}${galleryPath}?${new URLSearchParams(params)}`);
  await page.waitForFunction(() => window.gallery?.ready);
  return page;
}

const rows: Row[] = [
  ["app surface", "#app", "none", "background-color", (s) => s.page.surfaceEditor],
  ...paneRows.map(([label, selector, , state, property, expected]): Row => [label, selector, state, property, expected]),
  ["its untitled title", "#cell-2 .untitled", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its avatar ring", "#cell-2 .av.live", "focus-list", "box-shadow", (s) => roles(s).list.selFocused],
  ["sidebar warn icon", ".sb-foot .warn", "none", "color", (s) => roles(s).sidebar.warn],
  ["list status icon (unsynced, unselected cell)", "#cell-1 .unsynced", "none", "color", (s) => roles(s).list.warn],
  ...editorRows.map(([label, selector, , property, expected]): Row => [label, selector, "none", property, expected]),
  ["primary button", "#btn-primary", "none", "background-color", (s) => s.page.accent],
  ["primary button hovered", "#btn-primary", "hover", "background-color", (s) => s.page.accentHover],
  ["secondary button", "#btn-secondary", "none", "background-color", (s) => s.page.surfaceRaised],
  ["quiet button hovered", "#btn-quiet", "hover", "background-color", (s) => s.page.overlayHover],
  ["danger button", "#btn-danger", "none", "color", (s) => s.page.danger],
  ["danger button hovered", "#btn-danger", "hover", "background-color", (s) => s.page.dangerSubtle],
  ["aria-disabled primary looks secondary", "#btn-aria-disabled", "none", "background-color", (s) => s.page.surfaceRaised],
  ["chip on", "#chip-on", "none", "background-color", (s) => s.page.accentSubtle],
  ["chip on text", "#chip-on", "none", "color", (s) => s.page.accentOnSubtle],
  ["focused field ring", "#field", "field", "box-shadow", (s) => mix(s.page.focus as string, 0.35)],
  ["checked switch", "#switch-on", "none", "background-color", (s) => s.page.accent],
  ["checked segment", "#seg-on", "none", "background-color", (s) => s.page.surfaceRaised],
  ["focused menu entry", "#gallery-menu > button", "menu", "background-color", (s) => s.page.accent],
  ["focused menu entry text", "#gallery-menu > button", "menu", "color", (s) => s.page.onAccent],
  ["checked theme card", "#tcard-on", "none", "box-shadow", (s) => roles(s).settingsAccent],
  ["primary button in a settings pane", "#pane-primary", "none", "background-color", (s) => roles(s).settingsAccent],
  ["recording shortcut row", "#sc-recording", "none", "background-color", (s) => (s.chrome ? mix(s.chrome.base.accent, 0.12, s.chrome.base["bg-secondary"]) : s.page.accentSubtle)],
  ["checked type card", "#tycard-on", "none", "box-shadow", (s) => roles(s).settingsAccent],
  ["shown-once secret", "#secret-once", "none", "background-color", (s) => roles(s).settingsSubtle],
  ["shortcut alert", "#sc-alert", "none", "background-color", (s) => s.page.warningSubtle],
  ["selected palette item", "#pi-on", "none", "background-color", (s) => s.page.accent],
  ["highlighted mention", "#mention-on", "none", "background-color", (s) => s.page.accent],
  ["invitation token", "#tok", "none", "background-color", (s) => s.page.accentSubtle],
  ["refused invitation token", "#tok-bad", "none", "color", (s) => s.page.danger],
];

describe("computed styles: components × setups", () => {
  for (const setup of setups) {
    it(setup.name, async () => {
      const page = await gallery(setup.params);
      const failures: string[] = [];
      for (const [label, selector, state, property, expected] of rows) {
        await page.mouse.move(1279, 799);
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
        if (state === "hover") await page.hover(selector);
        if (state === "focus-list") await page.focus("#cells");
        if (state === "field") await page.focus("#field-input");
        if (state === "menu") {
          await page.evaluate(() => window.gallery.openMenu("short"));
          await page.waitForFunction(() => document.activeElement?.closest(".menu"));
        }
        const failure = await checkColour(page, label, selector, property, expected(setup));
        if (failure) failures.push(failure);
        if (state === "menu") await page.evaluate(() => window.gallery.closeMenu());
      }
      await page.close();
      expect(failures).toEqual([]);
    });
  }
});

describe("custom properties", () => {
  it("every property the stylesheet reads without a fallback is set on the root, .sb, .list and .pane in every setup", async () => {
    const missing: string[] = [];
    const page = await gallery({});
    for (const setup of [...setups, { name: "compact windows", params: { platform: "windows", appearance: "light" } }]) {
      await page.evaluate((params) => {
        const theme = params.theme;
        const dark = params.appearance === "dark";
        window.gallery.store.set({
          appearance: dark ? "dark" : "light",
          themeChrome: params.chrome === "1",
          ...(theme ? (dark ? { darkTheme: theme } : { lightTheme: theme }) : {}),
        });
        document.documentElement.setAttribute("data-platform", params.platform ?? "linux");
      }, setup.params as Record<string, string>);
      if (setup.name.startsWith("compact")) {
        await page.setViewportSize({ width: 390, height: 844 });
        await page.waitForFunction(() => document.documentElement.getAttribute("data-layout") === "compact");
      }
      const found = await page.evaluate(() => {
        const names = new Set<string>();
        for (const sheet of [...document.styleSheets]) {
          const walk = (rules: CSSRuleList) => {
            for (const rule of [...rules]) {
              if ("cssRules" in rule && (rule as CSSGroupingRule).cssRules) walk((rule as CSSGroupingRule).cssRules);
              for (const m of rule.cssText.matchAll(/var\(\s*(--[\w-]+)\s*\)/g)) names.add(m[1]);
            }
          };
          walk(sheet.cssRules);
        }
        const out: string[] = [];
        for (const selector of [":root", ".sb", ".list", ".pane"]) {
          const element = document.querySelector(selector);
          if (!element) {
            out.push(`${selector}: no element`);
            continue;
          }
          const style = getComputedStyle(element);
          for (const name of names) if (style.getPropertyValue(name).trim() === "") out.push(`${selector} ${name}`);
        }
        return { count: names.size, empty: out };
      });
      expect(found.count).toBeGreaterThan(80);
      missing.push(...found.empty.map((entry) => `${setup.name}: ${entry}`));
    }
    await page.close();
    expect(missing).toEqual([]);
  });
});

describe("geometry and state", () => {
  const box = (page: Page, selector: string) =>
    page.evaluate((sel) => {
      const r = document.querySelector(sel)!.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }, selector);
  const style = (page: Page, selector: string, property: string, pseudo?: string) =>
    page.evaluate(([sel, prop, ps]) => getComputedStyle(document.querySelector(sel)!, ps || null).getPropertyValue(prop), [selector, property, pseudo ?? ""] as const);

  it("pane widths follow --sb-w and --ls-w, else the layout tokens", async () => {
    const plain = await gallery({});
    expect((await box(plain, "#pane-sidebar")).width).toBe(designTokens.layout.sidebarWidth);
    expect((await box(plain, "#pane-list")).width).toBe(designTokens.layout.listWidth);
    await plain.close();
    const set = await gallery({ sbw: "300px", lsw: "400px" });
    expect((await box(set, "#pane-sidebar")).width).toBe(300);
    expect((await box(set, "#pane-list")).width).toBe(400);
    // A narrow window: the editor keeps 280 px, the list and sidebar give way to their minimums.
    await set.setViewportSize({ width: 760, height: 700 });
    expect((await box(set, "#pane-editor")).width).toBeGreaterThanOrEqual(280);
    expect((await box(set, "#pane-list")).width).toBeGreaterThanOrEqual(240);
    expect((await box(set, "#pane-sidebar")).width).toBeGreaterThanOrEqual(180);
    await set.close();
  });

  it("in a narrowing window the list gives way first, then the sidebar, each down to its minimum", async () => {
    // --sb-w 300, --ls-w 400; the editor keeps 280 px; the Linux sidebar card sits 8 px in. The
    // narrowest is 700 px: below it a browser takes the compact layout.
    const cases = [
      { name: "room for all", width: 1280, sidebar: 300, list: 400 },
      { name: "the list gives way", width: 900, sidebar: 300, list: 900 - 8 - 300 - 280 },
      { name: "the list at its minimum, the sidebar gives way", width: 760, sidebar: 760 - 8 - 240 - 280, list: 240 },
      { name: "both at their minimums", width: 700, sidebar: 180, list: 240 },
    ];
    const page = await gallery({ section: "app", sbw: "300px", lsw: "400px" });
    const seen: string[] = [];
    for (const c of cases) {
      await page.setViewportSize({ width: c.width, height: 700 });
      const [sidebar, list, editor] = await Promise.all(["#pane-sidebar", "#pane-list", "#pane-editor"].map((s) => box(page, s).then((b) => b.width)));
      const ok = Math.abs(sidebar - c.sidebar) < 0.5 && Math.abs(list - c.list) < 0.5 && (c.width < 8 + 180 + 240 + 280 || editor >= 280);
      if (!ok) seen.push(`${c.name} at ${c.width}: sidebar ${sidebar}, list ${list}, editor ${editor}; wanted ${c.sidebar}, ${c.list}`);
    }
    await page.close();
    expect(seen).toEqual([]);
  });

  it("hides the separators on both sides of the selected cell, and only there", async () => {
    const page = await gallery({});
    const shown = () => Promise.all(["#cell-2", "#cell-3"].map((cell) => style(page, cell, "visibility", "::before")));
    expect(await shown()).toEqual(["hidden", "hidden"]);
    await page.evaluate(() => {
      document.getElementById("cell-2")!.removeAttribute("aria-selected");
      document.getElementById("cell-1")!.setAttribute("aria-selected", "true");
    });
    expect(await shown()).toEqual(["hidden", "visible"]);
    await page.close();
  });

  it("scales h1–h3 with the text size and leaves h4; fades the top of the surface under the find bar", async () => {
    const page = await gallery({});
    const sizes = () => Promise.all(["#h1", "#h2", "#h3", "#h4"].map((s) => style(page, s, "font-size").then(parseFloat)));
    await page.evaluate(() => window.gallery.store.set({ textSize: 24 }));
    const at24 = await sizes();
    const serif = designTokens.editorTypography.serif.headingSizes;
    [serif.h1, serif.h2, serif.h3].forEach((h, i) => expect(at24[i]).toBeCloseTo((h * 24) / 17, 1));
    await page.evaluate(() => window.gallery.store.set({ textSize: 17 }));
    const at17 = await sizes();
    expect(at17[0]).toBeCloseTo(serif.h1, 1);
    expect(at24[3]).toBe(at17[3]);
    const mask = await style(page, "#surface", "mask-image");
    expect(mask).toMatch(/^linear-gradient\(rgba\(0, 0, 0, 0\), rgb\(0, 0, 0\) 16px/);
    await page.close();
  });

  it("stacks menus over scrims over tooltips, by hit testing", async () => {
    const page = await gallery({});
    await page.evaluate(() => {
      document.getElementById("gated")!.classList.add("shown");
      window.gallery.overlay(true);
      window.gallery.openMenu("short");
    });
    await page.waitForSelector("#gallery-menu");
    await page.waitForSelector("#scrim");
    const hits = await page.evaluate(() => {
      const at = (el: Element) => {
        const r = el.getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      };
      const tip = document.getElementById("gated-tip")!;
      tip.scrollIntoView();
      const entry = document.querySelector("#gallery-menu > button")!;
      return { menu: at(entry)?.closest(".menu") !== null, tipUnderScrim: at(tip)?.closest(".scrim") !== null };
    });
    expect(hits).toEqual({ menu: true, tipUnderScrim: true });
    await page.close();
  });

  it("reduced motion forces 0.01 ms unless motion is full; data-motion=reduce forces it anyway", async () => {
    const cases: Array<[media: "reduce" | "no-preference", motion: string | undefined, duration: string]> = [
      ["no-preference", undefined, "0.22s"],
      ["reduce", undefined, "1e-05s"],
      ["reduce", "full", "0.22s"],
      ["no-preference", "reduce", "1e-05s"],
    ];
    const page = await gallery({});
    for (const [media, motion, duration] of cases) {
      await page.emulateMedia({ reducedMotion: media });
      await page.evaluate((value) => {
        if (value) document.documentElement.setAttribute("data-motion", value);
        else document.documentElement.removeAttribute("data-motion");
        window.gallery.overlay(false);
      }, motion);
      await page.waitForFunction(() => !document.getElementById("scrim"));
      await page.evaluate(() => window.gallery.overlay(true));
      await page.waitForSelector("#scrim");
      expect(await style(page, "#scrim", "animation-duration"), `${media} ${motion}`).toBe(duration);
    }
    await page.close();
  });

  it("shows the gated tip on hover, on keyboard focus and with .shown", async () => {
    const page = await gallery({ section: "controls" });
    const shown = () => page.waitForFunction(() => getComputedStyle(document.getElementById("gated-tip")!).opacity === "1");
    const hidden = () => page.waitForFunction(() => getComputedStyle(document.getElementById("gated-tip")!).visibility === "hidden");
    await hidden();
    await page.hover("#gated-btn");
    await shown();
    await page.mouse.move(1, 799);
    await hidden();
    await page.focus("#gated-btn");
    await shown();
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await hidden();
    await page.evaluate(() => document.getElementById("gated")!.classList.add("shown"));
    await shown();
    await page.close();
  });

  it("breaks at 1100 px (history banner) and 860 px (sign-in art)", async () => {
    const page = await gallery({ section: "panels" });
    await page.setViewportSize({ width: 1099, height: 700 });
    expect(await style(page, "#hist-banner", "flex-wrap")).toBe("wrap");
    await page.setViewportSize({ width: 1100, height: 700 });
    expect(await style(page, "#hist-banner", "flex-wrap")).toBe("nowrap");
    await page.close();
    const signin = await gallery({ section: "signin" });
    await signin.setViewportSize({ width: 859, height: 700 });
    expect(await style(signin, "#onb .onb-wrap > .left", "display")).toBe("none");
    await signin.setViewportSize({ width: 860, height: 700 });
    expect(await style(signin, "#onb .onb-wrap > .left", "display")).toBe("flex");
    await signin.close();
  });

  it("a Format-sized menu in a 480 px window stays inside it and scrolls to its last entry", async () => {
    const page = await gallery({ section: "controls" }, { width: 800, height: 480 });
    await page.evaluate(() => window.gallery.openMenu("format"));
    await page.waitForFunction(() => document.activeElement?.closest("#gallery-menu"));
    const menu = await box(page, "#gallery-menu");
    expect(menu.y).toBeGreaterThanOrEqual(8);
    expect(menu.y + menu.height).toBeLessThanOrEqual(480 - 8);
    const last = await page.evaluate(() => {
      const m = document.getElementById("gallery-menu")!;
      const entry = m.querySelector("button:last-of-type")!;
      const scrolls = m.scrollHeight > m.clientHeight;
      entry.scrollIntoView({ block: "nearest" });
      const r = entry.getBoundingClientRect();
      return { scrolls, hit: document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest("button") === entry };
    });
    expect(last).toEqual({ scrolls: true, hit: true });
    await page.close();
  });
});

describe("platforms", () => {
  it("Windows alone draws the selection bar, a flat sidebar and Segoe UI; macOS the dots and a blurred card; Linux an opaque one", async () => {
    const results: Record<string, unknown> = {};
    for (const platform of ["windows", "macos", "linux"]) {
      const page = await gallery({ platform });
      results[platform] = await page.evaluate(() => {
        const cs = (sel: string, pseudo?: string) => getComputedStyle(document.querySelector(sel)!, pseudo ?? null);
        const sb = cs("#pane-sidebar");
        // Every UI type style as a sample, and the title styles where families use them.
        const samples = [...document.querySelectorAll(".type-scale > [id^=type-]")].map((el) => `#${el.id}`);
        const fonts = ["body", "#btn-primary", ".tb .title", ".count", ".kbd", ".cell-title", ".btn.lg", ".onb-wrap main h2", ".pane > header h2", ".dialog > header h2", ...samples].map(
          (sel) => cs(sel).fontFamily.startsWith('"Segoe UI Variable Text"'),
        );
        return {
          rowBar: cs("#row-current", "::before").width,
          cellBar: cs("#cell-2", "::after").width,
          blur: sb.backdropFilter,
          translucent: !/^rgb\(/.test(sb.backgroundColor),
          margin: sb.marginTop,
          dots: cs(".lights").display,
          padding: cs(".sb-top").paddingLeft,
          segoe: fonts.every(Boolean),
          typeStyles: samples.length,
        };
      });
      await page.close();
    }
    expect(results).toEqual({
      windows: { rowBar: "3px", cellBar: "3px", blur: "blur(30px) saturate(1.8)", translucent: true, margin: "0px", dots: "none", padding: "14px", segoe: true, typeStyles: 9 },
      macos: { rowBar: "auto", cellBar: "auto", blur: "blur(30px) saturate(1.8)", translucent: true, margin: "8px", dots: "flex", padding: "78px", segoe: false, typeStyles: 9 },
      linux: { rowBar: "auto", cellBar: "auto", blur: "none", translucent: false, margin: "8px", dots: "none", padding: "14px", segoe: false, typeStyles: 9 },
    });
  });
});

describe("compact layout", () => {
  it("at 390 × 844: one pane, touch sizes, 16 px inputs, no hover backgrounds, tips on tap, --vvh, sheets", async () => {
    const page = await gallery({ pane: "list" }, { width: 390, height: 844 });
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-layout"))).toBe("compact");
    const state = await page.evaluate(() => {
      // Sizes at rest: an entrance still scaling a panel shrinks the boxes of the buttons in it.
      for (const animation of document.getAnimations()) if (animation.effect?.getTiming().iterations !== Infinity) animation.finish();
      const cs = (el: Element) => getComputedStyle(el);
      const shown = (sel: string) => cs(document.querySelector(sel)!).display !== "none";
      const small = [...document.querySelectorAll(".icon-btn, .btn, .chip, .field, .seg")]
        .filter((el) => cs(el).display !== "none" && el.getBoundingClientRect().height > 0 && el.getBoundingClientRect().height < 44)
        .map((el) => el.className);
      const inputs = [...document.querySelectorAll("input, textarea")].filter((el) => cs(el).fontSize !== "16px").length;
      return {
        panes: [shown("#pane-sidebar"), shown("#pane-list"), shown("#pane-editor")],
        splitters: [...document.querySelectorAll(".splitter")].every((el) => cs(el).display === "none"),
        small,
        inputs,
      };
    });
    expect(state).toEqual({ panes: [false, true, false], splitters: true, small: [], inputs: 0 });
    // No hover backgrounds on cells and quiet buttons.
    await page.hover("#cell-1");
    expect(await page.evaluate(() => getComputedStyle(document.getElementById("cell-1")!).backgroundColor)).toBe("rgba(0, 0, 0, 0)");
    // The tip only with .shown.
    await page.hover("#gated-btn");
    expect(await page.evaluate(() => getComputedStyle(document.getElementById("gated-tip")!).visibility)).toBe("hidden");
    await page.evaluate(() => document.getElementById("gated")!.classList.add("shown"));
    await page.waitForFunction(() => getComputedStyle(document.getElementById("gated-tip")!).opacity === "1");
    // The app follows --vvh.
    await page.evaluate(() => document.documentElement.style.setProperty("--vvh", "500px"));
    expect((await page.evaluate(() => document.getElementById("app")!.getBoundingClientRect().height))).toBe(500);
    // Menu entries are 44 px; dialogs are bottom sheets.
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.evaluate(() => {
      window.gallery.openMenu("short");
      window.gallery.overlay(true);
    });
    await page.waitForSelector("#gallery-menu");
    const sheet = await page.evaluate(() => {
      const d = document.querySelector("#scrim .dialog")!.getBoundingClientRect();
      const entry = document.querySelector("#gallery-menu > button")!.getBoundingClientRect();
      return { width: d.width, bottom: Math.round(d.bottom), entry: entry.height };
    });
    expect(sheet).toEqual({ width: 390, bottom: 500, entry: 44 });
    await page.close();
  });

  it("draws no hover background on rows, cells, icon and quiet buttons, or backlink rows", async () => {
    // One section at a time: the other sections' bottom sheets would lie over them.
    const cases = [
      { name: "sidebar row", section: "app", pane: "sidebar", selector: "#row-plain" },
      { name: "note cell", section: "app", pane: "list", selector: "#cell-3" },
      { name: "icon button", section: "app", pane: "list", selector: "#pane-list .tb .icon-btn" },
      { name: "quiet button", section: "controls", selector: "#btn-quiet" },
      { name: "backlink row", section: "editor", selector: ".backlinks .bl-row" },
    ];
    const hovered: string[] = [];
    for (const c of cases) {
      const page = await gallery({ section: c.section, pane: c.pane ?? "list" }, { width: 390, height: 844 });
      await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
      if (c.section === "editor") await page.click(".backlinks .bl-toggle");
      await page.hover(c.selector);
      const background = await page.evaluate((sel) => getComputedStyle(document.querySelector(sel)!).backgroundColor, c.selector);
      if (background !== "rgba(0, 0, 0, 0)") hovered.push(`${c.name}: ${background}`);
      await page.close();
    }
    expect(hovered).toEqual([]);
  });

  it("shows the comments and history panels as bottom sheets over the editor", async () => {
    const page = await gallery({ section: "app", pane: "editor" }, { width: 390, height: 844 });
    // Measured where "sheet-up" ends.
    await page.emulateMedia({ reducedMotion: "reduce" });
    const sheets: Record<string, unknown> = {};
    for (const panel of ["rail", "hist"]) {
      sheets[panel] = await page.evaluate((name) => {
        const aside = document.querySelector("#pane-editor .ed-body > aside")!;
        aside.className = name;
        // A new class starts the sheet's entrance: read it where it ends, not at its first frame.
        for (const animation of aside.getAnimations()) animation.finish();
        const r = aside.getBoundingClientRect();
        const ed = document.getElementById("pane-editor")!.getBoundingClientRect();
        const s = getComputedStyle(aside);
        return {
          fullWidth: r.left === ed.left && r.width === ed.width,
          atTheBottom: Math.round(r.bottom) === Math.round(ed.bottom),
          height: Math.round(r.height) === Math.round(Math.min(0.62 * ed.height, 560)),
          radius: [s.borderTopLeftRadius, s.borderTopRightRadius, s.borderBottomLeftRadius],
          zIndex: s.zIndex,
        };
      }, panel);
    }
    await page.close();
    const sheet = { fullWidth: true, atTheBottom: true, height: true, radius: ["16px", "16px", "0px"], zIndex: "6" };
    expect(sheets).toEqual({ rail: sheet, hist: sheet });
  });

  it("takes effect below 700 px only; Settings by data-view; the toolbar's edges fade by data-more-*", async () => {
    const page = await gallery({ section: "panels" }, { width: 700, height: 700 });
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-layout"))).toBeNull();
    await page.setViewportSize({ width: 699, height: 700 });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-layout") === "compact");
    const view = (v: string) =>
      page.evaluate((value) => {
        const swin = document.getElementById("swin")!;
        swin.setAttribute("data-view", value);
        return [getComputedStyle(swin.querySelector(".sb")!).display, getComputedStyle(swin.querySelector(".pane")!).display];
      }, v);
    expect(await view("sections")).toEqual(["flex", "none"]);
    expect(await view("pane")).toEqual(["none", "flex"]);
    await page.close();
    const editor = await gallery({ pane: "editor" }, { width: 390, height: 844 });
    const masks = await editor.evaluate(() => {
      const s = document.getElementById("fmt-scroll")!;
      const read = () => getComputedStyle(s).maskImage;
      const out = [read()];
      s.setAttribute("data-more-end", "");
      out.push(read());
      s.setAttribute("data-more-start", "");
      out.push(read());
      return out;
    });
    expect(masks[0]).toBe("none");
    expect(masks[1]).toMatch(/^linear-gradient\(to left/);
    expect(masks[2]).toMatch(/^linear-gradient\(to right, rgba\(0, 0, 0, 0\), .* 36px, .* calc\(100% - 36px\), rgba\(0, 0, 0, 0\)\)$/);
    await editor.close();
  });
});

describe("contrast with theme chrome", () => {
  it("in all 22 themes the chief text-on-fill pairs reach 3:1", async () => {
    expect(Object.keys(themes)).toHaveLength(22);
    const page = await gallery({ chrome: "1" });
    const figures = await chiefContrasts(page);
    await page.close();
    const line = (f: ContrastFigure) => `${f.theme} ${f.pair}: ${f.ratio.toFixed(2)}`;
    const below45 = figures.filter((f) => f.ratio >= 3 && f.ratio < 4.5).map(line);
    console.log(`contrast pairs below 4.5:1 (${below45.length}):\n${below45.join("\n")}`);
    expect(figures.filter((f) => f.ratio < 3).map(line)).toEqual([]);
  });
});

describe("policy", () => {
  it("gallery and app load under the development policy without a violation; its style, font and image sources are the release ones", async () => {
    const manifest = JSON.parse(readFileSync(join(webRoot, "../manifest/orvu.manifest.json"), "utf8"));
    for (const directive of ["style-src", "font-src", "img-src"]) {
      expect(manifest.security.devCsp[directive], directive).toBe(manifest.security.csp[directive]);
    }
    const policy = String(shellDevServer().headers?.["Content-Security-Policy"]);
    const own = await harness.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await own.route(/\.html(\?|$)|\/$/, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), "content-security-policy": policy } });
    });
    await own.addInitScript(() => {
      const seen: string[] = ((window as unknown as { violations: string[] }).violations = []);
      document.addEventListener("securitypolicyviolation", (e) => seen.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    for (const path of [`${galleryPath}?chrome=1&theme=walnut&appearance=dark`, "/index.html"]) {
      const page = await own.newPage();
      await page.goto(`${harness.origin}${path}`);
      await page.waitForFunction(() => document.fonts.status === "loaded" && document.getElementById("root")!.childElementCount > 0);
      if (path !== "/index.html") {
        await page.evaluate(() => window.gallery.openMenu("short"));
        await page.waitForSelector("#gallery-menu");
      }
      expect(await page.evaluate(() => (window as unknown as { violations: string[] }).violations), path).toEqual([]);
      await page.close();
    }
    await own.close();
  });
});
