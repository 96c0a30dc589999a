// npm run screenshots: the style gallery and the app in Chromium, written as PNGs with an
// index page to test/output/screens/. Nothing is compared; the walk only has to run.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startBrowser, webRoot } from "../test/browser";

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
const shots: Shot[] = [
  { name: "app-sign-in", path: "/index.html" },
  { name: "chalk", path: gallery({ theme: "chalk", section: "app" }) },
  { name: "peat", path: gallery({ appearance: "dark", theme: "peat", section: "app" }) },
  { name: "chrome-indigo", path: gallery({ theme: "indigo", chrome: "1", section: "app" }) },
  { name: "chrome-walnut", path: gallery({ appearance: "dark", theme: "walnut", chrome: "1", section: "app" }) },
  ...["linux", "macos", "windows"].map((platform) => ({ name: `platform-${platform}`, path: gallery({ platform, section: "app" }) })),
  ...["sidebar", "list", "editor"].map((pane) => ({ name: `compact-${pane}`, path: gallery({ pane, section: "app" }), size: compact })),
  { name: "menu", path: gallery({ section: "controls" }), before: "window.gallery.openMenu('format')" },
  { name: "dialog", path: gallery({ section: "controls" }), before: "window.gallery.overlay(true)" },
  { name: "compact-dialog", path: gallery({ section: "controls" }), size: compact, before: "window.gallery.overlay(true)" },
  ...["controls", "panels", "signin"].flatMap((section) => [
    { name: `${section}-light`, path: gallery({ section }) },
    { name: `${section}-dark`, path: gallery({ section, appearance: "dark", theme: "peat" }) },
  ]),
];

const harness = await startBrowser({ pages: ["/test/pages/styles.html"] });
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
  await context.close();
  const figures = shots.map((s) => `<figure><img src="${s.name}.png" alt="" width="480"><figcaption>${s.name}</figcaption></figure>`);
  writeFileSync(
    join(out, "index.html"),
    `<!doctype html><meta charset="utf-8"><title>Orvu screens</title><style>body{font:14px system-ui;display:flex;flex-wrap:wrap;gap:16px}img{border:1px solid #ccc}</style>${figures.join("\n")}\n`,
  );
  console.log(`screens: ${shots.length} pictures and index.html in ${out}`);
} finally {
  await harness.close();
}
