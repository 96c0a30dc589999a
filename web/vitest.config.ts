import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  resolve: {
    alias: { "@orvunotes/editor/model": fileURLToPath(new URL("./src/model/index.ts", import.meta.url)) },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
    environment: "node",
    // Generous: Chromium and the dev server start slowly on a busy two-core machine.
    testTimeout: 45000,
    hookTimeout: 90000,
    // Browser tests launch Chromium; two cores must not run many at once.
    maxWorkers: 2,
  },
});
