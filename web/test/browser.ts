// Shared harness for tests that run in real Chromium: one Vite dev server over the web
// root (so a test page can import any source module) and Debian's Chromium driven by
// playwright-core. Tests never download a browser.
import { chromium, type Browser, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { cpSync, existsSync, mkdtempSync, rmSync } from "node:fs";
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

/** A dev server over the web root, its pre-bundled packages kept in `cacheDir`. */
function devServer(cacheDir: string): Promise<ViteDevServer> {
  return createServer({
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
}

/**
 * Pre-bundles the packages into a new cache folder and returns it: a server started later over
 * a copy of it finds them ready instead of scanning the pages and bundling them again.
 */
export async function prebundleDevDependencies(): Promise<string> {
  const cacheDir = mkdtempSync(join(tmpdir(), "orvu-vite-"));
  const server = await devServer(cacheDir);
  try {
    await server.listen();
    // The optimizer bundles into a folder of its own and renames it to `deps` when done.
    const metadata = join(cacheDir, "deps", "_metadata.json");
    const deadline = Date.now() + 170_000;
    while (!existsSync(metadata)) {
      if (Date.now() > deadline) throw new Error("the dev server did not pre-bundle the packages within 170 s");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } catch (error) {
    await server.close();
    rmSync(cacheDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    throw error;
  }
  await server.close();
  return cacheDir;
}

/** Where the run's pre-bundled packages are asked for, when there is a broker (test/prebundle.ts). */
export const prebundleVariable = "ORVU_TEST_PREBUNDLE";

async function copyPrebundled(cacheDir: string): Promise<void> {
  const broker = process.env[prebundleVariable];
  if (!broker) return;
  const response = await fetch(broker);
  const folder = await response.text();
  if (!response.ok) throw new Error(`the packages were not pre-bundled: ${folder}`);
  // A copy: a server bundles again into its own folder when a page reaches a package found late,
  // and must not replace files under another file's loading page.
  cpSync(join(folder, "deps"), join(cacheDir, "deps"), { recursive: true });
}

/**
 * Starts the dev server and Chromium; call `close` in `afterAll`. The `pages` a test file
 * uses are loaded once here, so the slow first load happens in the hook and not in a test.
 */
export async function startBrowser(options: { pages?: string[] } = {}): Promise<BrowserHarness> {
  // A cache of its own: test files run side by side, and two servers writing the pre-bundled
  // packages into one folder replace each other's files under a loading page.
  const cacheDir = mkdtempSync(join(tmpdir(), "orvu-vite-"));
  await copyPrebundled(cacheDir);
  const server = await devServer(cacheDir);
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("dev server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  // playwright gives every launch a fresh temporary profile of its own.
  const browser = await launchChromium();
  // Every page of the run waits as long as a first load may take, also one a test opens in a
  // context of its own: Playwright's own 30 s is less than a cold page needs on a busy machine.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.setDefaultTimeout(loadTimeoutMs);
    return context;
  };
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
    // The app's signed-in modules load after its page: have the server transform them here too.
    // (A string: the test runner would rewrite an `import()` written in a function.)
    if (new URL(path, origin).pathname === "/") await page.evaluate(`import("/src/signed-in.ts").then(() => undefined)`);
    await page.context().close();
  }
  return {
    browser,
    origin,
    open,
    async close() {
      await browser.close();
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}
