// Shared harness for tests that run in real Chromium: one Vite dev server over the web
// root (so a test page can import any source module) and Debian's Chromium driven by
// playwright-core. Tests never download a browser.
import { chromium, type Browser, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

export const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Debian's Chromium, headless, with a fresh profile of its own. */
export function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: [...chromiumArgs, ...extraArgs] });
}

export interface BrowserHarness {
  browser: Browser;
  /** Base URL of the dev server, ending without a slash. */
  origin: string;
  /** Opens a fresh page (own context unless `shared` is given) at `path` under the web root. */
  open(path: string, options?: { context?: import("playwright-core").BrowserContext }): Promise<Page>;
  close(): Promise<void>;
}

// On a busy two-core machine a page's first load (every module transformed on demand) can
// take tens of seconds; later loads are served from the server's cache.
const loadTimeoutMs = 80_000;

export interface DevServer {
  /** Base URL, ending without a slash. */
  origin: string;
  close(): Promise<void>;
}

/**
 * A dev server over the web root for test pages. Vitest's global set-up starts one for the whole
 * run (`shared-dev-server.ts`): the packages are pre-bundled and every module transformed once,
 * not again for each test file.
 */
export async function startDevServer(): Promise<DevServer> {
  // A cache of its own: two servers writing the pre-bundled packages into one folder replace
  // each other's files under a loading page.
  const cacheDir = mkdtempSync(join(tmpdir(), "orvu-vite-"));
  const server: ViteDevServer = await createServer({
    root: webRoot,
    configFile: join(webRoot, "vite.config.ts"),
    cacheDir,
    logLevel: "error",
    server: { port: 0, strictPort: false, host: "127.0.0.1", hmr: false },
    optimizeDeps: {
      // Every package the test pages reach is found before the first request: one found
      // later makes the server bundle again and refuse the modules a page already holds.
      entries: ["test/pages/*.html"],
      // CommonJS packages (React) must be pre-bundled before a page imports them.
      include: ["react", "react-dom", "react-dom/client", "react/jsx-runtime", "react/jsx-dev-runtime"],
    },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("dev server has no port");
  return {
    origin: `http://127.0.0.1:${address.port}`,
    async close() {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

/** Where the run's shared dev server is asked for, when there is one (see shared-dev-server.ts). */
export const sharedDevServerVariable = "ORVU_TEST_DEV_SERVER";

async function devServer(): Promise<DevServer> {
  const broker = process.env[sharedDevServerVariable];
  if (!broker) return startDevServer();
  const response = await fetch(broker);
  const text = await response.text();
  if (!response.ok) throw new Error(`the shared dev server did not start: ${text}`);
  // Shared by the whole run: the global set-up closes it.
  return { origin: text, close: async () => undefined };
}

/**
 * Starts Chromium over the dev server; call `close` in `afterAll`. The `pages` a test file
 * uses are loaded once here, so the slow first load happens in the hook and not in a test.
 */
export async function startBrowser(options: { pages?: string[] } = {}): Promise<BrowserHarness> {
  const server = await devServer();
  const origin = server.origin;
  // playwright gives every launch a fresh temporary profile of its own.
  const browser = await launchChromium();
  const open = async (path: string, options?: { context?: import("playwright-core").BrowserContext }) => {
    const context = options?.context ?? (await browser.newContext());
    const page = await context.newPage();
    page.setDefaultTimeout(loadTimeoutMs);
    page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
    await page.goto(`${origin}${path.startsWith("/") ? path : `/${path}`}`);
    return page;
  };
  for (const path of options.pages ?? []) {
    const page = await open(path);
    await page.context().close();
  }
  return {
    browser,
    origin,
    open,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
