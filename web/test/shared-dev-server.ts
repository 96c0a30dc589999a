// Vitest's global set-up: one dev server over the web root for every browser test file of the
// run, started on the first file's request. Each file starting its own pre-bundled the packages
// and transformed the app's modules again, which on a two-core machine was minutes of a run.
// The files ask a small loopback broker for its origin (test/browser.ts), so a run without
// browser tests starts no server at all.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { sharedDevServerVariable, startDevServer, type DevServer } from "./browser.ts";

export default async function setup(): Promise<() => Promise<void>> {
  let server: Promise<DevServer> | null = null;
  const broker = createServer((_request, response) => {
    server ??= startDevServer();
    server.then(
      ({ origin }) => response.end(origin),
      (error: unknown) => {
        response.statusCode = 500;
        response.end(error instanceof Error ? (error.stack ?? error.message) : String(error));
      },
    );
  });
  await new Promise<void>((resolve) => broker.listen(0, "127.0.0.1", resolve));
  const { port } = broker.address() as AddressInfo;
  // The workers are started after the global set-up and inherit the environment.
  process.env[sharedDevServerVariable] = `http://127.0.0.1:${port}/`;
  return async () => {
    delete process.env[sharedDevServerVariable];
    broker.closeAllConnections();
    await new Promise<void>((resolve) => broker.close(() => resolve()));
    if (server) await (await server.catch(() => null))?.close();
  };
}
