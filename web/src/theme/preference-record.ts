// The preference record's shape, its defaults and how it is applied to the root element, with
// nothing to validate it: the page's first script applies the stored look with these before the
// window is shown, ahead of the full reader and its schemas.

export const preferencesKey = "orvu.preferences.v1";

export interface Preferences {
  appearance: "light" | "dark" | "auto";
  lightTheme: string;
  darkTheme: string;
  typography: "serif" | "sans" | "mono";
  textSize: number;
  hideMarkdown: boolean;
  typewriter: boolean;
  formatToolbar: boolean;
  themeChrome: boolean;
  sidebarVisible: boolean;
  listVisible: boolean;
  sidebarWidth: number;
  listWidth: number;
  noteSort: "modified" | "created" | "title";
  tagSort: "name" | "count";
}

export const defaultPreferences: Readonly<Preferences> = Object.freeze({
  appearance: "auto",
  lightTheme: "chalk",
  darkTheme: "peat",
  typography: "serif",
  textSize: 17,
  hideMarkdown: true,
  typewriter: false,
  formatToolbar: true,
  themeChrome: false,
  sidebarVisible: true,
  listVisible: true,
  sidebarWidth: 236,
  listWidth: 312,
  noteSort: "modified",
  tagSort: "name",
});

export function resolvedAppearance(prefs: Preferences, systemDark: boolean): "light" | "dark" {
  if (prefs.appearance !== "auto") return prefs.appearance;
  return systemDark ? "dark" : "light";
}

/** Sets the root attributes and the two inline sizes the stylesheet keys on. */
export function applyPreferences(
  prefs: Preferences,
  systemDark: boolean,
  root: HTMLElement | undefined = globalThis.document?.documentElement,
): void {
  if (!root) return;
  const resolved = resolvedAppearance(prefs, systemDark);
  if (prefs.appearance === "auto") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", prefs.appearance);
  root.setAttribute("data-appearance", resolved);
  root.setAttribute("data-editor-theme", resolved === "dark" ? prefs.darkTheme : prefs.lightTheme);
  root.setAttribute("data-editor-type", prefs.typography);
  root.setAttribute("data-theme-chrome", prefs.themeChrome ? "true" : "false");
  root.style.setProperty("--size-editor-text", `${prefs.textSize}px`);
  root.style.setProperty("--orvu-editor-scale", String(prefs.textSize / 17));
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;
const themeId = (value: unknown, fallback: string) => (typeof value === "string" && /^[a-z][a-z0-9-]{0,39}$/.test(value) ? value : fallback);

/**
 * The look fields of the stored record (appearance, themes, typeface, text size, themed chrome)
 * read with plain checks, for the first frame; every other field and an unreadable record give
 * the defaults. The full reader replaces it moments later and corrects what these checks let by.
 */
export function earlyPreferences(storage: Pick<Storage, "getItem"> | null): Preferences {
  const prefs: Preferences = { ...defaultPreferences };
  let stored: unknown;
  try {
    const text = storage?.getItem(preferencesKey);
    stored = text ? JSON.parse(text) : null;
  } catch {
    return prefs;
  }
  if (!isRecord(stored)) return prefs;
  if (stored.appearance === "light" || stored.appearance === "dark" || stored.appearance === "auto") prefs.appearance = stored.appearance;
  prefs.lightTheme = themeId(stored.lightTheme, prefs.lightTheme);
  prefs.darkTheme = themeId(stored.darkTheme, prefs.darkTheme);
  if (stored.typography === "serif" || stored.typography === "sans" || stored.typography === "mono") prefs.typography = stored.typography;
  if (typeof stored.textSize === "number" && Number.isInteger(stored.textSize) && stored.textSize >= 13 && stored.textSize <= 24) prefs.textSize = stored.textSize;
  if (typeof stored.themeChrome === "boolean") prefs.themeChrome = stored.themeChrome;
  return prefs;
}

/** Applies the stored look to the document now, before the first frame. */
export function applyStoredLookEarly(win: Window = window): void {
  let storage: Storage | null = null;
  try {
    storage = win.localStorage;
  } catch {
    storage = null;
  }
  const systemDark = typeof win.matchMedia === "function" && win.matchMedia("(prefers-color-scheme: dark)").matches;
  applyPreferences(earlyPreferences(storage), systemDark, win.document.documentElement);
}
