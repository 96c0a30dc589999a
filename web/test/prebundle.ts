// Vitest's global set-up: the packages the browser test pages import are pre-bundled once for
// the run, on the first browser test file's request, and every file's dev server starts over a
// copy. Each server scanning the pages and bundling the packages itself cost seconds of a core
// per file. A run without browser tests asks for nothing and bundles nothing.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { rmSync } from "node:fs";
import { prebundleDevDependencies, prebundleVariable } from "./browser.ts";

export default async function setup(): Promise<() => Promise<void>> {
  let folder: Promise<string> | null = null;
  const broker = createServer((_request, response) => {
    folder ??= prebundleDevDependencies();
    folder.then(
      (path) => response.end(path),
      (error: unknown) => {
        response.statusCode = 500;
        response.end(error instanceof Error ? (error.stack ?? error.message) : String(error));
      },
    );
  });
  await new Promise<void>((resolve) => broker.listen(0, "127.0.0.1", resolve));
  const { port } = broker.address() as AddressInfo;
  // The workers are started after the global set-up and inherit the environment.
  process.env[prebundleVariable] = `http://127.0.0.1:${port}/`;
  return async () => {
    delete process.env[prebundleVariable];
    broker.closeAllConnections();
    await new Promise<void>((resolve) => broker.close(() => resolve()));
    const path = await folder?.catch(() => null);
    if (path) rmSync(path, { recursive: true, force: true });
  };
}
