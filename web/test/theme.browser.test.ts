// The token stylesheet in real Chromium: every token path has its custom property with the
// object's value, the layers select by system setting and root attributes, and two pages of
// one origin follow each other's preferences.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { designTokens } from "../src/theme/tokens";
import type { EditorTheme } from "../src/theme/editor-themes";
import { lightThemeIds, darkThemeIds } from "../src/theme/catalogue";
import { startBrowser, webRoot, type BrowserHarness } from "./browser";

type Expected = Map<string, string>;

// An independent reading of the naming and unit rules, so the generator is checked, not echoed.
const kebab = (s: string) => s.replace(/_/g, "-").replace(/([a-z0-9])([A-Z])/g, "$1-$2").toLowerCase();
const bare = new Set(["system-ui", "-apple-system", "serif", "sans-serif", "monospace"]);
const families = (list: readonly string[]) => list.map((f) => (bare.has(f) ? f : `"${f}"`)).join(", ");
const units: Record<string, string> = { space: "px", radius: "px", border: "px", layout: "px", icon: "px", duration: "ms" };
const skipped = new Set(["semantic", "editorThemes", "editorTypography", "presenceOrder", "reducedMotion", "type"]);

function walk(value: unknown, path: string[], out: [string[], unknown][]) {
  if (typeof value === "object" && value !== null && !Array.isArray(value)) {
    for (const [k, v] of Object.entries(value)) walk(v, [...path, k], out);
  } else out.push([path, value]);
  return out;
}

function rootTokens(): Expected {
  const expected: Expected = new Map();
  for (const [path, value] of walk(designTokens, [], [])) {
    const [group] = path;
    if (skipped.has(group) || path.join(".") === "border.strong") continue;
    const name = `--${path.map(kebab).join("-")}`;
    if (group === "font" && path[1] === "family") expected.set(name, families(value as string[]));
    else if (group === "easing") expected.set(name, `cubic-bezier(${(value as number[]).join(", ")})`);
    else if (typeof value === "number") expected.set(name, `${value}${units[group] ?? ""}`);
    else expected.set(name, String(value));
  }
  for (const [scale, styles] of Object.entries(designTokens.type)) {
    for (const [style, s] of Object.entries(styles)) {
      const name = `--type-${kebab(scale)}-${kebab(style)}`;
      expected.set(`${name}-font-family`, families(s.fontFamily));
      expected.set(`${name}-font-size`, `${s.fontSize}px`);
      expected.set(`${name}-font-weight`, `${s.fontWeight}`);
      expected.set(`${name}-line-height`, `${s.lineHeight}`);
      expected.set(`${name}-letter-spacing`, `${s.letterSpacing}px`);
      expected.set(name, `${s.fontWeight} ${s.fontSize}px/${s.lineHeight} ${families(s.fontFamily)}`);
    }
  }
  return expected;
}

function semantic(appearance: "light" | "dark"): Expected {
  const expected: Expected = new Map();
  for (const [group, roles] of Object.entries(designTokens.semantic[appearance])) {
    for (const [role, value] of Object.entries(roles)) {
      const text =
        typeof value === "string"
          ? value
          : (value as { x: number; y: number; blur: number; spread: number; color: string; inset?: boolean }[])
              .map((l) => `${l.inset ? "inset " : ""}${l.x}px ${l.y}px ${l.blur}px ${l.spread}px ${l.color}`)
              .join(", ");
      expected.set(`--${kebab(group)}-${kebab(role)}`, text);
    }
  }
  return new Map([...expected, ...presenceAliases(appearance)]);
}

// Every presence alias resolves to the colour of its appearance.
function presenceAliases(appearance: "light" | "dark"): Expected {
  const dark = appearance === "dark";
  const expected: Expected = new Map();
  for (const [key, value] of Object.entries(designTokens.presence)) {
    if (typeof value === "object") expected.set(`--presence-${kebab(key)}`, dark ? value.onDark : value.onLight);
  }
  expected.set("--presence-label", dark ? designTokens.presence.labelOnDark : designTokens.presence.labelOnLight);
  return expected;
}

function themeRoles(id: string): Expected {
  const theme = designTokens.editorThemes[id] as EditorTheme;
  const expected: Expected = new Map([["--editor-theme", `"${id}"`]]);
  for (const [path, value] of walk(theme.base, [], [])) expected.set(`--color-base-${path.join("-")}`, String(value));
  for (const [path, value] of walk(theme.editor, [], [])) expected.set(`--color-editor-${path.join("-")}`, String(value));
  return new Map([...expected, ...presenceAliases(theme.appearance)]);
}

// Every path of the typography record: family lists under `font`, sizes under `size` (the
// column in rem so it follows the root font size), the heading sizes in px.
function typographyProps(id: "serif" | "sans" | "mono"): Expected {
  const t = designTokens.editorTypography[id];
  const expected: Expected = new Map([["--editor-typography", `"${id}"`]]);
  for (const [path, value] of walk(t.font, [], [])) expected.set(`--font-${path.join("-")}`, families(value as string[]));
  for (const [path, value] of walk(t.size, [], [])) {
    const leaf = path[path.length - 1];
    const text = leaf === "column-max-width" ? `${(value as number) / 16}rem` : leaf === "text" || leaf === "gutter" ? `${value}px` : `${value}`;
    expected.set(`--size-${path.join("-")}`, text);
  }
  for (const [h, value] of Object.entries(t.headingSizes)) expected.set(`--size-editor-heading-${h}`, `${value}px`);
  return expected;
}

async function computed(page: Page, names: string[], selector = ":root"): Promise<Record<string, string>> {
  return page.evaluate(
    ([sel, list]) => {
      const style = getComputedStyle(document.querySelector(sel as string)!);
      return Object.fromEntries((list as string[]).map((n) => [n, style.getPropertyValue(n).trim()]));
    },
    [selector, names] as const,
  );
}

async function expectProps(page: Page, expected: Expected, selector = ":root") {
  const actual = await computed(page, [...expected.keys()], selector);
  const mismatches = [...expected].filter(([name, value]) => actual[name] !== value).map(([n, v]) => `${n}: ${actual[n]} ≠ ${v}`);
  expect(mismatches).toEqual([]);
}

describe("token stylesheet in Chromium", () => {
  let harness: BrowserHarness;
  let context: BrowserContext;

  async function open(options: { colorScheme?: "dark" | "light"; reducedMotion?: "reduce" | "no-preference" } = {}) {
    context = await harness.browser.newContext({ colorScheme: options.colorScheme ?? "light", reducedMotion: options.reducedMotion });
    const page = await harness.open("/test/pages/theme.html", { context });
    await page.waitForFunction(() => window.themeReady === true);
    return page;
  }

  beforeAll(async () => {
    harness = await startBrowser();
  });
  afterAll(async () => {
    await harness?.close();
  });

  it("carries every token path as a custom property on the root, with the light set", async () => {
    const page = await open();
    const expected = rootTokens();
    expect(expected.size).toBeGreaterThan(250);
    await expectProps(page, new Map([...expected, ...semantic("light"), ...themeRoles("chalk"), ...typographyProps("serif")]));
    await context.close();
  });

  it("follows a dark system unless the light set is fixed, and shows each theme and typography in a subtree", async () => {
    const page = await open({ colorScheme: "dark" });
    await expectProps(page, new Map([...semantic("dark"), ...themeRoles("peat")]));
    await page.evaluate(() => {
      for (const id of Object.keys(window.theme.designTokens.editorThemes)) {
        const el = document.createElement("div");
        el.id = `theme-${id}`;
        el.dataset.editorTheme = id;
        document.body.append(el);
      }
      for (const id of ["serif", "sans", "mono"]) {
        const el = document.createElement("div");
        el.id = `type-${id}`;
        el.dataset.editorType = id;
        document.body.append(el);
      }
    });
    for (const id of Object.keys(designTokens.editorThemes)) await expectProps(page, themeRoles(id), `#theme-${id}`);
    for (const id of ["serif", "sans", "mono"] as const) {
      expect(typographyProps(id).size, id).toBe(20);
      await expectProps(page, typographyProps(id), `#type-${id}`);
    }
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
    await expectProps(page, new Map([...semantic("light"), ...themeRoles("chalk")]));
    await context.close();
  });

  it("applies the defaults on a dark system, the editor scale and a fixed light appearance", async () => {
    const page = await open({ colorScheme: "dark" });
    const state = () =>
      page.evaluate(() => {
        const root = document.documentElement;
        const style = getComputedStyle(root);
        return {
          theme: root.getAttribute("data-theme"),
          appearance: root.dataset.appearance,
          editorTheme: root.dataset.editorTheme,
          editorType: root.dataset.editorType,
          chrome: root.dataset.themeChrome,
          text: style.getPropertyValue("--size-editor-text").trim(),
          scale: root.style.getPropertyValue("--orvu-editor-scale"),
          windowColor: style.getPropertyValue("--surface-window").trim(),
          activeTheme: style.getPropertyValue("--editor-theme").trim(),
        };
      });
    await page.evaluate(() => {
      localStorage.clear();
      (window as unknown as { store: unknown }).store = new window.theme.PreferenceStore();
    });
    expect(await state()).toEqual({
      theme: null, appearance: "dark", editorTheme: "peat", editorType: "serif", chrome: "false",
      text: "17px", scale: "1", windowColor: "#141310", activeTheme: '"peat"',
    });
    await page.evaluate(() => (window as unknown as { store: { set(p: object): void } }).store.set({ textSize: 18 }));
    expect(await state()).toMatchObject({ text: "18px", scale: "1.0588235294117647" });
    await page.evaluate(() =>
      (window as unknown as { store: { set(p: object): void } }).store.set({ appearance: "light", lightTheme: "rime" }),
    );
    expect(await state()).toMatchObject({ theme: "light", appearance: "light", editorTheme: "rime", windowColor: "#F3F4F0", activeTheme: '"rime"' });
    await context.close();
  });

  it("caps durations under reduced motion, and data-motion overrides the system", async () => {
    const names = ["--duration-instant", "--duration-fast", "--duration-base", "--duration-slow", "--duration-gentle", "--duration-presence-fade", "--easing-emphasized", "--motion-scale"];
    // Computed values resolve var(): the capped easing reads as the standard curve.
    const reduced = ["80ms", "140ms", "140ms", "140ms", "140ms", "1600ms", "cubic-bezier(0.2, 0, 0, 1)", "0"];
    const full = ["80ms", "140ms", "220ms", "320ms", "480ms", "1600ms", "cubic-bezier(0.3, 0, 0, 1.12)", "1"];
    const values = async (page: Page) => Object.values(await computed(page, names));

    let page = await open({ reducedMotion: "reduce" });
    expect(await values(page)).toEqual(reduced);
    await page.evaluate(() => document.documentElement.setAttribute("data-motion", "full"));
    expect(await values(page)).toEqual(full);
    await context.close();

    page = await open({ reducedMotion: "no-preference" });
    expect(await values(page)).toEqual(full);
    await page.evaluate(() => document.documentElement.setAttribute("data-motion", "reduce"));
    expect(await values(page)).toEqual(reduced);
    await context.close();
  });

  it("loads the three editor typefaces from the embedded font files", async () => {
    const page = await open();
    const loaded = await page.evaluate(async () => {
      const faces = ["400 16px Literata", "italic 400 16px Literata", "700 16px \"Atkinson Hyperlegible Next\"", "400 16px \"JetBrains Mono\""];
      const results = await Promise.all(faces.map((f) => document.fonts.load(f)));
      return results.map((r) => r.length);
    });
    expect(loaded).toEqual([1, 1, 1, 1]);
    await context.close();
  });

  it("lets two pages of one origin follow each other through storage events", async () => {
    context = await harness.browser.newContext();
    const [a, b] = await Promise.all([harness.open("/test/pages/theme.html", { context }), harness.open("/test/pages/theme.html", { context })]);
    for (const page of [a, b]) {
      await page.waitForFunction(() => window.themeReady === true);
      await page.evaluate(() => {
        const store = new window.theme.PreferenceStore();
        const w = window as unknown as { store: typeof store; notified: number };
        w.store = store;
        w.notified = 0;
        store.subscribe(() => w.notified++);
      });
    }
    await a.evaluate(() => (window as unknown as { store: { set(p: object): void } }).store.set({ textSize: 20, darkTheme: "lapis" }));
    await b.waitForFunction(() => document.documentElement.style.getPropertyValue("--size-editor-text") === "20px");
    const seen = await b.evaluate(() => {
      const w = window as unknown as { store: { get(): { darkTheme: string } }; notified: number };
      return { darkTheme: w.store.get().darkTheme, notified: w.notified };
    });
    expect(seen).toEqual({ darkTheme: "lapis", notified: 1 });
    await context.close();
  });

  it("saves a screenshot of each theme group", async () => {
    const out = join(webRoot, "test", "output");
    mkdirSync(out, { recursive: true });
    for (const [group, ids] of [["light", lightThemeIds], ["dark", darkThemeIds]] as const) {
      const page = await open({ colorScheme: group });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.evaluate((list) => {
        document.body.style.cssText = "margin:0;display:grid;grid-template-columns:repeat(5,1fr);gap:8px;padding:8px;background:#888";
        for (const id of list) {
          const card = document.createElement("section");
          card.dataset.editorTheme = id;
          card.style.cssText =
            "display:flex;height:180px;border-radius:10px;overflow:hidden;font:14px/1.5 var(--font-editor-body);background:var(--color-base-bg);color:var(--color-base-text)";
          card.innerHTML = `
            <aside style="width:30%;padding:8px;background:var(--color-base-sidebar-bg);color:var(--color-base-sidebar-text)">
              <b>${id}</b><div style="color:var(--color-base-sidebar-text-secondary)">Notes</div>
              <div style="background:var(--color-base-sidebar-selection);color:var(--color-base-sidebar-accent)">#garden</div></aside>
            <div style="flex:1;padding:8px">
              <div style="font-weight:650;color:var(--color-editor-heading)">Heading</div>
              <div>Body <a style="color:var(--color-editor-link)">link</a> <mark style="background:var(--color-editor-highlight-yellow-bg);color:var(--color-editor-highlight-yellow-text)">mark</mark>
              <span style="background:var(--color-editor-tag-bg);color:var(--color-editor-tag-text)">#tag</span></div>
              <div style="color:var(--color-base-text-secondary)">Secondary · <span style="color:var(--color-base-text-tertiary)">tertiary</span></div>
              <pre style="margin:4px 0;padding:4px;background:var(--color-editor-code-bg);font:12px var(--font-editor-code)"><span style="color:var(--color-editor-code-syntax-keyword)">const</span> <span style="color:var(--color-editor-code-syntax-function)">f</span> = <span style="color:var(--color-editor-code-syntax-string)">"s"</span> <span style="color:var(--color-editor-code-syntax-comment)">// note</span></pre>
              <div style="border-left:3px solid var(--color-editor-callout-tip-bar);background:var(--color-editor-callout-tip-bg);color:var(--color-editor-callout-tip-title);padding:2px 6px">Tip</div>
            </div>`;
          document.body.append(card);
        }
      }, ids);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(out, `themes-${group}.png`), fullPage: true });
      await context.close();
    }
  });
});
