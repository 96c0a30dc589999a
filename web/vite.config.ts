import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { designTokensPlugin } from "./build/design-tokens-plugin";
import { preloadBootPlugin } from "./build/preload-boot-plugin.ts";
import { shellDevServer } from "./build/shell-dev-server";

// The built app is embedded in the shell and served from its own scheme, so every
// asset lives under /assets/ with a content hash and nothing is inlined as eval.
// `vite --mode shell` (npm run dev) is the development shell's server; tests start their own.
export default defineConfig(({ mode }) => ({
  plugins: [react(), designTokensPlugin(), preloadBootPlugin()],
  resolve: {
    alias: { "@orvunotes/editor/model": fileURLToPath(new URL("./src/model/index.ts", import.meta.url)) },
  },
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    assetsInlineLimit: 0,
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
  },
  server: mode === "shell" ? shellDevServer() : { port: 1420, strictPort: true, host: "127.0.0.1" },
}));
