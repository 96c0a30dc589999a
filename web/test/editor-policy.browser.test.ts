// The production build of the editor bench page under the manifest's release policy: formulas,
// a diagram and code are drawn with no policy violation, and KaTeX, Mermaid and the language
// list are chunks of their own that the page fetches only when first needed.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildBenchPage, servePolicy } from "../bench/build-bench";
import { launchChromium } from "./browser";

// What identifies each heavy package's code in a built chunk.
const markers: Record<string, RegExp> = {
  katex: /katex-mathml/,
  mermaid: /sequenceDiagram/,
  languages: /[`"']Objective-C[`"']/,
};

describe("the editor under the release policy", () => {
  let outDir: string;
  let served: Awaited<ReturnType<typeof servePolicy>>;
  let browser: Browser;
  let page: Page;
  let heavyChunks: Record<string, string[]>;
  let pagePath: string;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), "orvu-bench-"));
    pagePath = await buildBenchPage(outDir);
    const assets = readdirSync(join(outDir, "assets")).filter((f) => f.endsWith(".js"));
    heavyChunks = Object.fromEntries(
      Object.entries(markers).map(([name, marker]) => [
        name,
        assets.filter((f) => marker.test(readFileSync(join(outDir, "assets", f), "utf8"))).map((f) => `/assets/${f}`),
      ]),
    );
    served = await servePolicy(outDir);
    browser = await launchChromium();
    page = await browser.newPage();
    page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
    await page.goto(`${served.origin}${pagePath}`);
    await page.waitForFunction(() => typeof window.bench?.mount === "function");
  });
  afterAll(async () => {
    await browser?.close();
    await served?.close();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  it("keeps the heavy packages out of the entry chunk and its preloads", () => {
    for (const [name, files] of Object.entries(heavyChunks)) expect(files.length, name).toBeGreaterThan(0);
    const html = readFileSync(join(outDir, pagePath), "utf8");
    const linked = [...html.matchAll(/(?:src|href)="([^"]+\.js)"/g)].map((m) => m[1]);
    expect(linked.length).toBeGreaterThan(0);
    for (const files of Object.values(heavyChunks)) for (const file of files) expect(linked).not.toContain(file);
  });

  it("draws formulas, a diagram and code with no policy violation, fetching the packages then", async () => {
    const loadedBefore = await page.evaluate(() => window.bench.scripts());
    for (const files of Object.values(heavyChunks)) for (const file of files) expect(loadedBefore).not.toContain(file);
    await page.evaluate(() => window.bench.mount("preview", "policy"));
    const drawn = await page.evaluate(() => window.bench.rendered());
    expect(drawn).toMatchObject({ diagrams: 1, errors: 0, violations: [] });
    expect(drawn.math).toBeGreaterThanOrEqual(2);
    expect(drawn.tokens).toBeGreaterThanOrEqual(3);
    const loaded = await page.evaluate(() => window.bench.scripts());
    for (const [name, files] of Object.entries(heavyChunks)) {
      expect(files.some((file) => loaded.includes(file)), name).toBe(true);
    }
  });
});
