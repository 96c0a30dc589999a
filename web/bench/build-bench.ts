// Builds the editor bench page for production and serves a folder under the manifest's
// release content-security policy, as the shell serves the built app.
import { readFile, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { policyHeader } from "../build/shell-dev-server.ts";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

/** Builds bench/editor.html (and the surface page beside it) into `outDir`; the page's path under it.
 *  A profile wants the functions' own names: `minify` false keeps them. */
export async function buildBenchPage(outDir: string, options: { minify?: boolean } = {}): Promise<string> {
  await build({
    root: webRoot,
    configFile: join(webRoot, "vite.config.ts"),
    logLevel: "error",
    build: { outDir, emptyOutDir: true, minify: options.minify ?? true, rolldownOptions: { input: { editor: join(webRoot, "bench", "editor.html"), surface: join(webRoot, "bench", "surface.html") } } },
  });
  return "/bench/editor.html";
}

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** The release policy of the manifest, as the shell sends it. */
export function releasePolicy(): string {
  const manifest = JSON.parse(readFileSync(join(webRoot, "..", "manifest", "orvu.manifest.json"), "utf8")) as {
    security: { csp: Record<string, string> };
  };
  return policyHeader(manifest.security.csp);
}

/** Serves `dir` on a loopback port with the release policy on every answer. */
export async function servePolicy(dir: string): Promise<{ origin: string; close(): Promise<void> }> {
  const policy = releasePolicy();
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    readFile(join(dir, path), (error, body) => {
      if (error) {
        response.writeHead(404, { "Content-Security-Policy": policy }).end();
        return;
      }
      response.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream", "Content-Security-Policy": policy });
      response.end(body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no port");
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
