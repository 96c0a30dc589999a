// Shared harness for tests that run in real Chromium: one Vite dev server over the web
// root (so a test page can import any source module) and Debian's Chromium driven by
// playwright-core. Tests never download a browser.
import { chromium, type Browser, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

export const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface BrowserHarness {
  browser: Browser;
  /** Base URL of the dev server, ending without a slash. */
  origin: string;
  /** Opens a fresh page (own context unless `shared` is given) at `path` under the web root. */
  open(path: string, options?: { context?: import("playwright-core").BrowserContext }): Promise<Page>;
  close(): Promise<void>;
}

/** Starts the dev server and Chromium; call `close` in `afterAll`. */
export async function startBrowser(): Promise<BrowserHarness> {
  const server: ViteDevServer = await createServer({
    root: webRoot,
    configFile: join(webRoot, "vite.config.ts"),
    logLevel: "error",
    server: { port: 0, strictPort: false, host: "127.0.0.1", hmr: false },
    // CommonJS packages (React) must be pre-bundled before a page imports them.
    optimizeDeps: { include: ["react", "react-dom", "react-dom/client", "react/jsx-runtime", "react/jsx-dev-runtime"] },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("dev server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // playwright gives every launch a fresh temporary profile of its own.
    args: chromiumArgs,
  });
  return {
    browser,
    origin,
    async open(path, options) {
      const context = options?.context ?? (await browser.newContext());
      const page = await context.newPage();
      page.on("pageerror", (error) => console.error(`[page error] ${error.message}`));
      await page.goto(`${origin}${path.startsWith("/") ? path : `/${path}`}`);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
