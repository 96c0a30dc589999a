// The component stylesheet in real Chromium, on the style gallery: colours against the design
// tokens (the Parts' mixes computed here), custom properties, geometry, platforms, compact.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startBrowser, type BrowserHarness } from "./browser";
import { designTokens } from "../src/theme/tokens";
import type { EditorTheme } from "../src/theme/editor-themes";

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

type Rgba = [number, number, number, number];

function parseColour(text: string): Rgba {
  const t = text.trim();
  if (t === "transparent") return [0, 0, 0, 0];
  let m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(t);
  if (m) {
    const n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) / 255 : 1];
  }
  m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(t);
  if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
  m = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/.exec(t);
  if (m) return [+m[1] * 255, +m[2] * 255, +m[3] * 255, m[4] === undefined ? 1 : +m[4]];
  throw new Error(`not a colour: ${text}`);
}

/** color-mix(in srgb, a p, b): premultiplied interpolation, as CSS does it. */
function mix(a: string | Rgba, p: number, b: string | Rgba = "transparent"): Rgba {
  const x = typeof a === "string" ? parseColour(a) : a;
  const y = typeof b === "string" ? parseColour(b) : b;
  const alpha = x[3] * p + y[3] * (1 - p);
  if (alpha === 0) return [0, 0, 0, 0];
  const ch = (i: number) => (x[i] * x[3] * p + y[i] * y[3] * (1 - p)) / alpha;
  return [ch(0), ch(1), ch(2), alpha];
}

const near = (actual: Rgba, expected: Rgba) =>
  actual.every((v, i) => Math.abs(v - expected[i]) <= (i === 3 ? 0.01 : 1.6));

const fmt = (c: Rgba) => `rgba(${c.map((v, i) => (i === 3 ? v.toFixed(2) : Math.round(v))).join(", ")})`;

function colours(text: string): Rgba[] {
  return (text.match(/(rgba?\([^)]*\)|color\(srgb [^)]*\))/g) ?? []).map(parseColour);
}

async function gallery(params: Record<string, string>, size = { width: 1280, height: 800 }): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize(size);
  await page.goto(`${harness.origin}${galleryPath}?${new URLSearchParams(params)}`);
  await page.waitForFunction(() => window.gallery?.ready);
  return page;
}

/** The roles a setup's rules resolve to: the page's semantic colours and a theme's palette. */
interface Setup {
  name: string;
  params: Record<string, string>;
  page: Record<string, string | Rgba>;
  chrome?: EditorTheme;
}

const semantic = (appearance: "light" | "dark") => {
  const s = designTokens.semantic[appearance];
  return {
    surfaceEditor: s.surface.editor, surfaceList: s.surface.list, surfaceSidebar: s.surface.sidebar,
    surfaceRaised: s.surface.raised, accent: s.accent.default, accentHover: s.accent.hover,
    accentSubtle: s.accent.subtle, accentOnSubtle: s.accent.onSubtle, onAccent: s.text.onAccent,
    selUnfocused: s.selection.listUnfocused, selFocused: s.selection.listFocused,
    selFocusedText: s.selection.listFocusedText, overlayHover: s.overlay.hover, overlayPressed: s.overlay.pressed,
    danger: s.status.danger, dangerSubtle: s.status.dangerSubtle, focus: s.focus.ring, success: s.status.success,
    textPrimary: s.text.primary,
  };
};

const themes = designTokens.editorThemes as unknown as Record<string, EditorTheme>;
const setups: Setup[] = [
  { name: "chalk", params: { appearance: "light", theme: "chalk" }, page: semantic("light") },
  { name: "peat", params: { appearance: "dark", theme: "peat" }, page: semantic("dark") },
  ...(["indigo", "walnut"] as const).map((id) => ({
    name: `${id} with theme chrome`,
    params: { appearance: themes[id].appearance, theme: id, chrome: "1" },
    page: semantic(themes[id].appearance),
    chrome: themes[id],
  })),
];

/** What the list, sidebar and settings pane resolve to in a setup. */
function roles(setup: Setup) {
  const p = setup.page as Record<string, string>;
  const b = setup.chrome?.base;
  return {
    list: b
      ? { surface: b["bg-secondary"], selUnfocused: mix(b.accent, 0.12, b["bg-secondary"]), selFocused: b.accent, selFocusedText: b.bg }
      : { surface: p.surfaceList, selUnfocused: p.selUnfocused, selFocused: p.selFocused, selFocusedText: p.selFocusedText },
    sidebar: b
      ? { surface: b["sidebar-bg"], current: b["sidebar-selection"], ok: mix(p.success, 0.55, b["sidebar-text"]) }
      : { surface: p.surfaceSidebar, current: p.overlayPressed, ok: p.success },
    settingsAccent: b ? b.accent : p.accent,
  };
}

type Row = [label: string, selector: string, state: "none" | "hover" | "focus-list" | "menu" | "field", property: string, expected: (s: Setup) => string | Rgba];

const rows: Row[] = [
  ["app surface", "#app", "none", "background-color", (s) => s.page.surfaceEditor],
  ["sidebar surface (Linux: opaque)", "#pane-sidebar", "none", "background-color", (s) => roles(s).sidebar.surface],
  ["current sidebar row", "#row-current", "none", "background-color", (s) => roles(s).sidebar.current],
  ["sidebar ok icon", ".sb-foot .ok", "none", "color", (s) => roles(s).sidebar.ok],
  ["list surface", "#pane-list", "none", "background-color", (s) => roles(s).list.surface],
  ["editor surface", "#pane-editor", "none", "background-color", (s) => (s.chrome ?? themes[s.params.theme]).editor.bg],
  ["selected cell, list unfocused", "#cell-2", "none", "background-color", (s) => roles(s).list.selUnfocused],
  ["selected cell, list focused", "#cell-2", "focus-list", "background-color", (s) => roles(s).list.selFocused],
  ["its title", "#cell-2 .cell-title", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its excerpt", "#cell-2 .x", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its footer", "#cell-2 .ft", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its unsynced badge", "#cell-2 .unsynced", "focus-list", "color", (s) => roles(s).list.selFocusedText],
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
  ["thread on", "#thread-on", "none", "outline-color", (s) => mix(s.page.accent as string, 0.4)],
  ["selected version", "#ver-sel", "none", "background-color", (s) => s.page.accentSubtle],
  ["checked theme card", "#tcard-on", "none", "box-shadow", (s) => roles(s).settingsAccent],
  ["recording shortcut row", "#sc-recording", "none", "background-color", (s) => (s.chrome ? mix(s.chrome.base.accent, 0.12, s.chrome.base["bg-secondary"]) : s.page.accentSubtle)],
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
        // Transitions are short; wait for the value to settle instead of a fixed time.
        const read = () =>
          page.evaluate(([sel, prop]) => getComputedStyle(document.querySelector(sel)!).getPropertyValue(prop), [selector, property] as const);
        const want = expected(setup);
        const wanted = typeof want === "string" ? parseColour(want) : want;
        let got: Rgba[] = [];
        for (let tries = 0; tries < 50; tries++) {
          got = colours(await read()).concat(/^#|^transparent/.test(await read()) ? [parseColour(await read())] : []);
          if (got.some((c) => near(c, wanted))) break;
          await page.waitForTimeout(20);
        }
        if (!got.some((c) => near(c, wanted))) failures.push(`${label} (${selector} ${property}): ${got.map(fmt).join(" | ")} ≠ ${fmt(wanted)}`);
        if (state === "menu") await page.evaluate(() => window.gallery.closeMenu());
      }
      await page.close();
      expect(failures).toEqual([]);
    });
  }
});
