import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  resolve: {
    alias: { "@orvunotes/editor/model": fileURLToPath(new URL("./src/model/index.ts", import.meta.url)) },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
    environment: "node",
    // Generous: Chromium and the dev server start slowly on a busy two-core machine, and a
    // page's module graph loads slowly there (browser pages wait up to 80 s).
    testTimeout: 120_000,
    hookTimeout: 180_000,
    // A poll waits for what a busy machine may take seconds to show; one second (Vitest's own
    // default) failed tests whose condition came a moment later. A poll still fails if it never holds.
    expect: { poll: { timeout: 30_000 } },
    // Browser tests launch Chromium; two cores must not run many at once.
    maxWorkers: 2,
    // The browser test files' packages are pre-bundled once for the run.
    globalSetup: ["test/prebundle.ts"],
  },
});
