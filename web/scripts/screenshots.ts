// npm run screenshots: the style gallery and the app in Chromium, written as PNGs with an
// index page to test/output/screens/. Nothing is compared; the walk only has to run.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext } from "playwright-core";
import { WebSocket } from "ws";
import { startBrowser, webRoot, type BrowserHarness } from "../test/browser";
import { startTestPeer, type Peer } from "../test/peer-harness.ts";
import { chiefContrasts, type ContrastFigure } from "../test/contrast.ts";
import { galleryOverlays, gallerySections } from "../test/pages/gallery-sections.ts";
import { preferencesKey, defaultPreferences } from "../src/theme/preferences.ts";
import { developmentApiBaseUrl } from "../src/shell/app-info.ts";

const out = join(webRoot, "test/output/screens");
mkdirSync(out, { recursive: true });

interface Shot {
  name: string;
  path: string;
  size?: { width: number; height: number };
  /** Run in the page before the picture. */
  before?: string;
}

const gallery = (params: Record<string, string>) => `/test/pages/styles.html?${new URLSearchParams(params)}`;
const compact = { width: 390, height: 844 };
const tall = { width: 1280, height: 1240 };
const shots: Shot[] = [
  { name: "app-sign-in", path: "/index.html" },
  { name: "chalk", path: gallery({ theme: "chalk", section: "app" }) },
  { name: "peat", path: gallery({ appearance: "dark", theme: "peat", section: "app" }) },
  { name: "chrome-indigo", path: gallery({ theme: "indigo", chrome: "1", section: "app" }) },
  { name: "chrome-walnut", path: gallery({ appearance: "dark", theme: "walnut", chrome: "1", section: "app" }) },
  ...["linux", "macos", "windows"].map((platform) => ({ name: `platform-${platform}`, path: gallery({ platform, section: "app" }) })),
  ...["sidebar", "list", "editor"].map((pane) => ({ name: `compact-${pane}`, path: gallery({ pane, section: "app" }), size: compact })),
  { name: "menu", path: gallery({ section: "controls" }), before: "window.gallery.openMenu('format')" },
  ...galleryOverlays.flatMap((overlay) => [
    { name: `overlay-${overlay}`, path: gallery({ section: "controls", overlay }) },
    { name: `compact-overlay-${overlay}`, path: gallery({ section: "controls", overlay }), size: compact },
  ]),
  // Tall enough for the longest section, the Settings pieces.
  ...gallerySections.filter((section) => section !== "app").flatMap((section) => [
    { name: `${section}-light`, path: gallery({ section }), size: tall },
    { name: `${section}-dark`, path: gallery({ section, appearance: "dark", theme: "peat" }), size: tall },
    { name: `${section}-chrome-walnut`, path: gallery({ section, appearance: "dark", theme: "walnut", chrome: "1" }), size: tall },
  ]),
  { name: "editor-backlinks-open", path: gallery({ section: "editor" }), before: "document.querySelector('.bl-toggle').click()" },
  { name: "compact-settings", path: gallery({ section: "settings" }), size: compact },
  ...["error", "awaiting", "opened"].map((signin) => ({ name: `signin-${signin}`, path: gallery({ section: "signin", signin }) })),
  { name: "compact-signin", path: gallery({ section: "signin" }), size: compact },
];

/** The contrast figures as a table: one row per theme, one column per pair, below 4.5:1 marked. */
function contrastTable(figures: ContrastFigure[]): string {
  const pairs = [...new Set(figures.map((f) => f.pair))];
  const themes = [...new Set(figures.map((f) => f.theme))];
  const cell = (f: ContrastFigure | undefined) =>
    f ? `<td${f.ratio < 4.5 ? ' class="low"' : ""}>${f.ratio.toFixed(2)}</td>` : "<td></td>";
  const rows = themes.map((t) => `<tr><th>${t}</th>${pairs.map((p) => cell(figures.find((f) => f.theme === t && f.pair === p))).join("")}</tr>`);
  const low = figures.filter((f) => f.ratio < 4.5).length;
  return `<section class="contrast"><h2>Contrast with theme chrome (WCAG ratio; ${low} of ${figures.length} below 4.5:1, marked)</h2>` +
    `<table><thead><tr><th>theme</th>${pairs.map((p) => `<th>${p}</th>`).join("")}</tr></thead><tbody>${rows.join("")}</tbody></table></section>`;
}

// The app itself, signed in against the peer with a fixed set of notes: the preferences go in
// through the stored preferences before each load, as a returning user has them.
interface AppShot {
  name: string;
  prefs?: Record<string, unknown>;
  platform?: string;
  size?: { width: number; height: number };
  /** Opens the first note row's context menu before the picture. */
  rowMenu?: boolean;
  /** Opens the first note before the picture (in the compact layout: the editor pane). */
  openNote?: boolean;
  /** Opens Settings from the sidebar footer at this section before the picture. */
  settings?: string;
  /** In the compact layout: goes back to the library (the sidebar pane) before the picture. */
  library?: boolean;
  /** Typed into the list's search field (which keeps the focus) before the picture. */
  query?: string;
}
const appShots: AppShot[] = [
  { name: "app-chalk", prefs: { appearance: "light", lightTheme: "chalk" } },
  { name: "app-peat", prefs: { appearance: "dark", darkTheme: "peat" } },
  { name: "app-chrome-indigo", prefs: { appearance: "light", lightTheme: "indigo", themeChrome: true } },
  { name: "app-chrome-walnut", prefs: { appearance: "dark", darkTheme: "walnut", themeChrome: true } },
  ...["linux", "macos", "windows"].map((platform) => ({ name: `app-platform-${platform}`, platform })),
  { name: "app-compact", size: compact },
  { name: "app-compact-editor", size: compact, openNote: true },
  { name: "app-note-menu", rowMenu: true },
  { name: "app-settings-chalk", prefs: { appearance: "light", lightTheme: "chalk" }, settings: "General" },
  { name: "app-settings-peat", prefs: { appearance: "dark", darkTheme: "peat" }, settings: "Keyboard shortcuts" },
  { name: "app-settings-chrome-walnut", prefs: { appearance: "dark", darkTheme: "walnut", themeChrome: true }, settings: "Appearance" },
  { name: "app-search", query: "recipe" },
  { name: "app-compact-sidebar", size: compact, library: true },
  { name: "app-compact-settings", size: compact, library: true, settings: "Appearance" },
];

// The development build talks to the peer's default address; this peer listens elsewhere: its
// requests and its collaboration socket are carried over to it.
async function toPeer(context: BrowserContext, peer: Peer, pageOrigin: string): Promise<void> {
  const from = new URL(developmentApiBaseUrl).origin;
  const to = new URL(peer.url).origin;
  await context.route((url) => url.origin === from, async (route) => {
    await route.fulfill({ response: await route.fetch({ url: route.request().url().replace(from, to) }) });
  });
  await context.routeWebSocket((url) => url.host === new URL(from).host, (page) => {
    const upstream = new WebSocket(page.url().replace(new URL(from).host, new URL(to).host), { origin: pageOrigin });
    const early: (string | Buffer)[] = [];
    upstream.on("open", () => early.splice(0).forEach((m) => upstream.send(m)));
    // Binary frames (the collaboration protocol's) arrive as Buffers, the socket's default.
    upstream.on("message", (data, binary) => page.send(binary ? (data as Buffer) : String(data)));
    upstream.on("close", () => void page.close().catch(() => undefined));
    upstream.on("error", () => void page.close().catch(() => undefined));
    page.onMessage((m) => (upstream.readyState === WebSocket.OPEN ? upstream.send(m) : early.push(m)));
    page.onClose(() => upstream.close());
  });
}

// The app in a plain browser, signed in with the development sign-in (the peer's demo account),
// with a fixed set of notes: the preferences go in through the stored preferences before each
// load, as a returning user has them; the platform through the address, as a browser gives it.
async function walkApp(harness: BrowserHarness, peer: Peer, context: BrowserContext): Promise<string[]> {
  await toPeer(context, peer, harness.origin);
  const page = await context.newPage();
  await page.goto(`${harness.origin}/`);
  await page.getByRole("button", { name: "Continue in your browser" }).click();
  await page.locator("#pane-sidebar").waitFor();
  const names: string[] = [];
  for (const shot of appShots) {
    await page.setViewportSize(shot.size ?? { width: 1280, height: 800 });
    await page.evaluate(([key, prefs]) => localStorage.setItem(key, JSON.stringify(prefs)), [preferencesKey, { ...defaultPreferences, ...shot.prefs }] as const);
    await page.goto(`${harness.origin}/${shot.platform ? `?platform=${shot.platform}` : ""}`);
    await page.locator("#pane-list [role=option]").first().waitFor();
    await page.waitForFunction(() => document.fonts.status === "loaded");
    // The pictures show what they are named for, or the walk stops.
    const root = await page.evaluate(() => ({ platform: document.documentElement.dataset.platform, layout: document.documentElement.dataset.layout ?? null }));
    const wanted = { platform: shot.platform ?? "other", layout: shot.size && shot.size.width < 700 ? "compact" : null };
    if (root.platform !== wanted.platform || root.layout !== wanted.layout) throw new Error(`${shot.name}: the page is ${JSON.stringify(root)}, not ${JSON.stringify(wanted)}`);
    if (shot.openNote) {
      await page.locator("#pane-list [role=option]").first().click();
      await page.locator("#pane-editor .cm-content").waitFor();
    }
    if (shot.query) {
      await page.getByRole("searchbox").fill(shot.query);
      await page.getByRole("searchbox").hover();
    }
    if (shot.library) {
      await page.getByRole("button", { name: "Back to library" }).click();
      await page.locator("#pane-sidebar").waitFor();
    }
    if (shot.settings) {
      await page.locator("#pane-sidebar .sb-foot").getByRole("button", { name: "Settings" }).click();
      const sheet = page.getByRole("dialog", { name: "Settings" });
      await sheet.getByRole("navigation").getByRole("button", { name: shot.settings }).click();
      await sheet.locator("#settings-title", { hasText: shot.settings }).waitFor();
    }
    if (shot.rowMenu) {
      await page.locator("#pane-list [role=option]").first().click({ button: "right" });
      await page.getByRole("menu", { name: "Note actions" }).waitFor();
    }
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: join(out, `${shot.name}.png`) });
    names.push(shot.name);
    console.log(`screens: ${shot.name}.png`);
  }
  await page.close();
  return names;
}

const harness = await startBrowser({ pages: ["/test/pages/styles.html", "/"] });
const peer = await startTestPeer({ devMode: true, allowedOrigins: [harness.origin] });
peer.control.seed({ count: 12, seed: 22, user: "dev" });
try {
  const context = await harness.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
  for (const shot of shots) {
    const page = await context.newPage();
    if (shot.size) await page.setViewportSize(shot.size);
    await page.goto(`${harness.origin}${shot.path}`);
    await page.waitForFunction(() => document.getElementById("root")!.childElementCount > 0 && document.fonts.status === "loaded");
    if (shot.before) await page.evaluate(shot.before);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: join(out, `${shot.name}.png`) });
    await page.close();
    console.log(`screens: ${shot.name}.png`);
  }
  const contrastPage = await context.newPage();
  await contrastPage.goto(`${harness.origin}${gallery({ chrome: "1" })}`);
  await contrastPage.waitForFunction(() => document.getElementById("root")!.childElementCount > 0);
  const figures = await chiefContrasts(contrastPage);
  await contrastPage.close();
  console.log(`screens: contrast figures for ${new Set(figures.map((f) => f.theme)).size} themes`);
  const appContext = await harness.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
  const appNames = await walkApp(harness, peer, appContext);
  await appContext.close();
  await context.close();
  // The shell test's WebKitGTK pictures, when it ran before the walk.
  const webkit = ["webkitgtk-theme-chrome-off", "webkitgtk-theme-chrome-on", "webkitgtk-light", "webkitgtk-dark", "webkitgtk-settings-general", "webkitgtk-settings-shortcuts"].filter((name) => existsSync(join(out, `${name}.png`)));
  const pictures = [...appNames, ...webkit, ...shots.map((s) => s.name)].map((name) => `<figure><img src="${name}.png" alt="" width="480"><figcaption>${name}</figcaption></figure>`);
  writeFileSync(
    join(out, "index.html"),
    `<!doctype html><meta charset="utf-8"><title>Orvu screens</title><style>body{font:14px system-ui}.shots{display:flex;flex-wrap:wrap;gap:16px}img{border:1px solid #ccc}` +
      `table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}th{text-align:left}td.low{background:#fde2c8}</style>` +
      `<div class="shots">${pictures.join("\n")}</div>\n${contrastTable(figures)}\n`,
  );
  console.log(`screens: ${pictures.length} pictures, the contrast figures and index.html in ${out}`);
} finally {
  await harness.close();
  await peer.close();
}
