// Computed-style rows shared by the style gallery's test and the app's own screens: the setups
// (appearance, theme, theme chrome), the colours each role resolves to in a setup (the Parts'
// mixes computed here), and a reader that waits for a transition to settle on the wanted value.
import type { Page } from "playwright-core";
import { mix, parseColour, type Rgba } from "./contrast";
import { designTokens } from "../src/theme/tokens";
import type { EditorTheme } from "../src/theme/editor-themes";

export const near = (actual: Rgba, expected: Rgba) => actual.every((v, i) => Math.abs(v - expected[i]) <= (i === 3 ? 0.01 : 1.6));

export const fmt = (c: Rgba) => `rgba(${c.map((v, i) => (i === 3 ? v.toFixed(2) : Math.round(v))).join(", ")})`;

function colours(text: string): Rgba[] {
  return (text.match(/(rgba?\([^)]*\)|color\(srgb [^)]*\))/g) ?? []).map(parseColour);
}

/** The roles a setup's rules resolve to: the page's semantic colours and a theme's palette. */
export interface Setup {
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
    warning: s.status.warning, warningSubtle: s.status.warningSubtle,
    textPrimary: s.text.primary,
  };
};

export const themes = designTokens.editorThemes as unknown as Record<string, EditorTheme>;
export const setups: Setup[] = [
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
export function roles(setup: Setup) {
  const p = setup.page as Record<string, string>;
  const b = setup.chrome?.base;
  return {
    // The list keeps the page's status colours: theme chrome mixes them for the sidebar only.
    list: b
      ? { surface: b["bg-secondary"], selUnfocused: mix(b.accent, 0.12, b["bg-secondary"]), selFocused: b.accent, selFocusedText: b.bg, warn: p.warning }
      : { surface: p.surfaceList, selUnfocused: p.selUnfocused, selFocused: p.selFocused, selFocusedText: p.selFocusedText, warn: p.warning },
    sidebar: b
      ? { surface: b["sidebar-bg"], current: b["sidebar-selection"], ok: mix(p.success, 0.55, b["sidebar-text"]), warn: mix(p.warning, 0.55, b["sidebar-text"]) }
      : { surface: p.surfaceSidebar, current: p.overlayPressed, ok: p.success, warn: p.warning },
    settingsAccent: b ? b.accent : p.accent,
    settingsSubtle: b ? mix(b.accent, 0.12, b["bg-secondary"]) : p.accentSubtle,
  };
}

export type RowState = "none" | "hover" | "focus-list" | "menu" | "field";
export type Row = [label: string, selector: string, state: RowState, property: string, expected: (s: Setup) => string | Rgba];

/**
 * The sidebar's and the note list's rows, with the element each reads in the gallery and in the
 * app (the selected cell there is a pinned note with a change not yet synced).
 */
export const paneRows: [label: string, gallery: string, app: string, state: RowState, property: string, expected: (s: Setup) => string | Rgba][] = [
  ["sidebar surface (Linux: opaque)", "#pane-sidebar", "#pane-sidebar", "none", "background-color", (s) => roles(s).sidebar.surface],
  ["current sidebar row", "#row-current", "#pane-sidebar nav .row[aria-current=page]", "none", "background-color", (s) => roles(s).sidebar.current],
  ["sidebar ok icon", ".sb-foot .ok", "#pane-sidebar .sb-foot .ok", "none", "color", (s) => roles(s).sidebar.ok],
  ["list surface", "#pane-list", "#pane-list", "none", "background-color", (s) => roles(s).list.surface],
  ["selected cell, list unfocused", "#cell-2", "#pane-list [role=option][aria-selected=true]", "none", "background-color", (s) => roles(s).list.selUnfocused],
  ["selected cell, list focused", "#cell-2", "#pane-list [role=option][aria-selected=true]", "focus-list", "background-color", (s) => roles(s).list.selFocused],
  ["its title", "#cell-2 .cell-title", "#pane-list [role=option][aria-selected=true] .cell-title", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its excerpt", "#cell-2 .x", "#pane-list [role=option][aria-selected=true] .x", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its footer", "#cell-2 .ft", "#pane-list [role=option][aria-selected=true] .ft", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its unsynced badge", "#cell-2 .unsynced", "#pane-list [role=option][aria-selected=true] .unsynced", "focus-list", "color", (s) => roles(s).list.selFocusedText],
  ["its pin", "#cell-2 .pin", "#pane-list [role=option][aria-selected=true] .pin", "focus-list", "color", (s) => roles(s).list.selFocusedText],
];

/**
 * The editor screen's rows, with the element each reads in the gallery and in the app (there the
 * comments panel with its thread chosen, and the history panel with the current text chosen).
 */
export const editorRows: [label: string, gallery: string, app: string, property: string, expected: (s: Setup) => string | Rgba][] = [
  ["editor surface", "#pane-editor", "#pane-editor", "background-color", (s) => (s.chrome ?? themes[s.params.theme]).editor.bg],
  ["thread on", "#thread-on", "#pane-editor .rail .thread.on", "outline-color", (s) => mix(s.page.accent as string, 0.4)],
  ["selected version", "#ver-sel", "#pane-editor .hist .ver.sel", "background-color", (s) => s.page.accentSubtle],
];

/** Sets a setup's preferences as another window would, and waits until the page shows them. */
export async function applySetup(page: Page, setup: Setup): Promise<void> {
  const { appearance, theme, chrome } = setup.params;
  await page.evaluate(([appearance, theme, chrome]) => {
    const key = "orvu.preferences.v1";
    const prefs = JSON.parse(localStorage.getItem(key) ?? "{}");
    localStorage.setItem(key, JSON.stringify({ ...prefs, appearance, themeChrome: chrome === "1", [appearance === "dark" ? "darkTheme" : "lightTheme"]: theme }));
    // The page reads its preferences again when the window gets the focus.
    window.dispatchEvent(new Event("focus"));
  }, [appearance, theme, chrome] as const);
  await page.waitForFunction(
    ([appearance, theme, chrome]) => {
      const root = document.documentElement;
      return root.getAttribute("data-appearance") === appearance && root.getAttribute("data-editor-theme") === theme && root.getAttribute("data-theme-chrome") === (chrome === "1" ? "true" : "false");
    },
    [appearance, theme, chrome] as const,
  );
}

/**
 * Reads `property` of `selector` until one of its colours is near `want` (transitions are short:
 * it waits for the value to settle, not for a time); answers a failure line, or null.
 */
export async function checkColour(page: Page, label: string, selector: string, property: string, want: string | Rgba): Promise<string | null> {
  const read = () => page.evaluate(([sel, prop]) => {
    const element = document.querySelector(sel);
    return element ? getComputedStyle(element).getPropertyValue(prop) : null;
  }, [selector, property] as const);
  const wanted = typeof want === "string" ? parseColour(want) : want;
  let got: Rgba[] = [];
  for (let tries = 0; tries < 50; tries++) {
    const text = await read();
    if (text === null) return `${label} (${selector}): no element`;
    got = colours(text).concat(/^#|^transparent/.test(text) ? [parseColour(text)] : []);
    if (got.some((c) => near(c, wanted))) return null;
    await page.waitForTimeout(20);
  }
  return `${label} (${selector} ${property}): ${got.map(fmt).join(" | ")} ≠ ${fmt(wanted)}`;
}
