// Node 20 cannot run TypeScript by itself: this load hook strips the types of every .ts
// module with the transformer that ships with the web app's toolchain (no extra package).
import { readFile } from "node:fs/promises";

const utils = await import(new URL("../../web/node_modules/rolldown/dist/utils-index.mjs", import.meta.url).href);

export async function load(url, context, nextLoad) {
  if (!url.startsWith("file:") || !url.endsWith(".ts")) return nextLoad(url, context);
  const path = new URL(url).pathname;
  const result = utils.transformSync(path, await readFile(path, "utf8"), { sourcemap: false });
  if (result.errors?.length) throw new Error(`${path}: ${result.errors.map((e) => e.message).join("; ")}`);
  return { format: "module", source: result.code, shortCircuit: true };
}

// Some web modules import siblings without an extension, as the bundler allows: try ".ts".
export async function resolve(specifier, context, nextResolve) {
  try {
    return await nextResolve(specifier, context);
  } catch (error) {
    const relative = specifier.startsWith("./") || specifier.startsWith("../");
    if (!relative || error?.code !== "ERR_MODULE_NOT_FOUND" || /\.[cm]?[jt]sx?$/.test(specifier)) throw error;
    return nextResolve(`${specifier}.ts`, context);
  }
}
