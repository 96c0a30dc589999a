// The development shell's server settings as Vite resolves them from the real config: only
// `--mode shell` serves the manifest's development policy on the manifest's strict port; the
// tests' own servers (test/browser.ts) stay as they were.
import { resolveConfig } from "vite";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const configFile = fileURLToPath(new URL("../vite.config.ts", import.meta.url));

describe("the development shell's server", () => {
  it("listens on the manifest's address and sends its development policy", async () => {
    const config = await resolveConfig({ configFile, mode: "shell", logLevel: "silent" }, "serve");
    expect([config.server.host, config.server.port, config.server.strictPort]).toEqual(["localhost", 1420, true]);
    const policy = String(config.server.headers?.["Content-Security-Policy"]);
    const directives = Object.fromEntries(policy.split("; ").map((d) => [d.split(" ")[0], d.slice(d.indexOf(" ") + 1)]));
    expect(Object.keys(directives).sort()).toEqual(
      ["base-uri", "connect-src", "default-src", "font-src", "frame-ancestors", "img-src", "object-src", "script-src", "style-src"],
    );
    expect(directives["script-src"]).toBe("'self' 'unsafe-inline'");
    expect(directives["style-src"]).toBe("'self' 'unsafe-inline'");
  });

  it("is not what the default mode serves", async () => {
    const config = await resolveConfig({ configFile, logLevel: "silent" }, "serve");
    expect(config.server.headers?.["Content-Security-Policy"]).toBeUndefined();
  });
});
