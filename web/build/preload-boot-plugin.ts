import type { Plugin } from "vite";

/**
 * Names the start-up script that the entry module imports dynamically (`src/boot.tsx`) in the
 * entry page as a module preload, so the engine fetches and reads it while the small entry
 * module runs, and the page's start-up scripts stay the ones the entry page names.
 */
export function preloadBootPlugin(entry = "/src/boot.tsx", page = "/index.html"): Plugin {
  return {
    name: "orvu-preload-boot",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        // Only the app's entry page boots; bench and test pages built with this config do not.
        if (context.path !== page) return html;
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) => output.type === "chunk" && output.facadeModuleId?.endsWith(entry) && output.isDynamicEntry,
        );
        if (!chunk) throw new Error(`no dynamic chunk for ${entry} in the build`);
        // Right after the entry module, as the entry page lists its scripts.
        const entryScript = /<script type="module"[^>]*><\/script>\n?/.exec(html);
        if (!entryScript) throw new Error("the entry page has no module script");
        const at = entryScript.index + entryScript[0].length;
        const link = `    <link rel="modulepreload" crossorigin href="/${chunk.fileName}">\n`;
        return html.slice(0, at) + link + html.slice(at);
      },
    },
  };
}
