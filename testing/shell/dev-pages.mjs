// A Vite dev server over web/ in the shell's mode (the manifest's development policy), on a
// free port, for development-build tests whose windows load a test page (ORVU_DEV_URL).
//
//   const pages = await startDevPages();
//   const shell = await startShell({ binary: process.env.ORVU_DEV_BINARY,
//                                    env: { ORVU_DEV_URL: `${pages.origin}/test/pages/x.html` } });
//   … await pages.close();
//
// Under ctest the run shares one such server (dev-pages-server.mjs, started as a fixture and
// named by the file in ORVU_DEV_PAGES): a cold server pre-bundles the packages and transforms
// every module a page loads, tens of seconds of a core for each test. Its `close` leaves it
// running. A test that stops the server itself asks for one of its own (`own: true`).
import { existsSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { freePort } from "./webdriver.mjs";

const web = path.join(process.env.ORVU_SOURCE_DIR, "web");

/** The run's shared server, when there is one and it answers. */
async function sharedPages() {
  const file = process.env.ORVU_DEV_PAGES;
  if (!file || !existsSync(file)) return null;
  try {
    const { origin } = JSON.parse(readFileSync(file, "utf8"));
    const response = await fetch(`${origin}/`, { signal: AbortSignal.timeout(30_000) });
    if (!response.ok) return null;
    return { origin, shared: true, async close() {} };
  } catch {
    // Left behind by a run that was cut short: this test starts its own.
    return null;
  }
}

// `entries` names the pages whose packages are bundled before the first request: one found
// later would make the server bundle again and reload the page under the test.
export async function startDevPages({ entries, own = false } = {}) {
  if (!own) {
    const shared = await sharedPages();
    if (shared) return shared;
  }
  process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = "true";
  const { createServer } = await import(pathToFileURL(path.join(web, "node_modules", "vite", "dist", "node", "index.js")));
  const cacheDir = await mkdtemp(path.join(os.tmpdir(), "orvu-vite-"));
  // The port was free a moment before; a test running at the same time may take it first.
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const server = await createServer({
      root: web,
      configFile: path.join(web, "vite.config.ts"),
      mode: "shell",
      cacheDir,
      logLevel: "error",
      clearScreen: false,
      server: { port, hmr: false },
      ...(entries ? { optimizeDeps: { entries } } : {}),
    });
    try {
      await server.listen();
      return {
        origin: `http://localhost:${port}`,
        async close() {
          await server.close();
          // The dependency optimiser may still be writing its temporary folder as the server closes.
          await rm(cacheDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        },
      };
    } catch (error) {
      await server.close();
      if (attempt === 5) {
        await rm(cacheDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        throw error;
      }
    }
  }
}
