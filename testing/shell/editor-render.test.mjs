// The live preview's renderers in the real web view: the development build loads a test page
// from a Vite dev server of the web root (under the manifest's development policy, as
// `npm run dev` serves it) that draws formulas, a diagram and highlighted code, and the page
// meets no policy violation. KaTeX, Mermaid and the language list load on first use there.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { startDevPages } from "./dev-pages.mjs";
import { startShell } from "./webdriver.mjs";

const web = path.join(process.env.ORVU_SOURCE_DIR, "web");
const pagePath = "/test/pages/editor-render.html";

process.env.VITE_CONFIG_NATIVE_IGNORE_WARNING = "true";

let pages;
let shell;

before(async () => {
  pages = await startDevPages({ entries: [pagePath.slice(1)] });
  const origin = pages.origin;
  shell = await startShell({ binary: process.env.ORVU_DEV_BINARY, env: { ORVU_DEV_URL: `${origin}${pagePath}` } });
  await shell.waitFor("return typeof window.bench === 'object' && typeof window.bench.mount === 'function'", { timeoutMs: 120_000 });
});

after(async () => {
  await shell?.stop();
  await pages?.close();
});

test("formulas, a diagram and code are drawn with no policy violation", async () => {
  const before = await shell.execute("return window.bench.scripts().filter((p) => /katex|mermaid|language-data/.test(p))");
  assert.deepEqual(before, []);
  // The diagram package alone is a large load on a busy machine: the page waits nearly as long
  // as the script may run.
  await shell.setScriptTimeout(120_000);
  const drawn = await shell.executeAsync(`
    window.bench.mount("preview", "policy");
    window.bench.rendered(110000).then(done, (e) => done({ error: String(e) }));`);
  assert.equal(drawn.errors, 0, JSON.stringify(drawn));
  assert.equal(drawn.diagrams, 1, JSON.stringify(drawn));
  assert.ok(drawn.math >= 2, JSON.stringify(drawn));
  assert.ok(drawn.tokens >= 3, JSON.stringify(drawn));
  assert.deepEqual(drawn.violations, []);
  const loaded = await shell.execute("return window.bench.scripts().join(' ')");
  for (const name of ["katex", "mermaid", "language-data"]) assert.match(loaded, new RegExp(name));
});
