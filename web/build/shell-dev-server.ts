// The app's development server as the development shell loads it: at the manifest's
// `build.devUrl` (loopback, port 1420, strict, so the shell never meets another server) and
// answering with the manifest's development content-security policy, so a page under
// development meets the rules it will meet in the shell. The manifest is the one source.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { ServerOptions } from "vite";

const manifestFile = fileURLToPath(new URL("../../manifest/orvu.manifest.json", import.meta.url));

interface Manifest {
  build?: { devUrl?: unknown };
  security?: { devCsp?: unknown };
}

/** "directive sources" joined by "; ", as the shell writes its own policy header. */
export function policyHeader(policy: Record<string, string>): string {
  return Object.entries(policy)
    .map(([directive, sources]) => (sources ? `${directive} ${sources}` : directive))
    .join("; ");
}

/** The dev-server settings for the manifest in `file`. */
export function shellDevServer(file = manifestFile): ServerOptions {
  const manifest = JSON.parse(readFileSync(file, "utf8")) as Manifest;
  const devUrl = manifest.build?.devUrl;
  const policy = manifest.security?.devCsp;
  if (typeof devUrl !== "string") throw new Error(`${file}: build.devUrl is missing`);
  if (typeof policy !== "object" || policy === null) throw new Error(`${file}: security.devCsp is missing`);
  const url = new URL(devUrl);
  return {
    host: url.hostname.replace(/^\[(.*)\]$/, "$1"),
    port: Number(url.port || (url.protocol === "https:" ? 443 : 80)),
    strictPort: true,
    headers: { "Content-Security-Policy": policyHeader(policy as Record<string, string>) },
  };
}
