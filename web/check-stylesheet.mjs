// The built page has one stylesheet: the design tokens, the font faces and every family of the
// component stylesheet in one asset, which index.html links. A second one (a view importing CSS
// of its own, a library's stylesheet pulled in by a lazy chunk) would be loaded late, in an order
// the cascade does not promise.
//
//   node check-stylesheet.mjs DIST
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";

const dist = process.argv[2];
if (!dist) throw new Error("usage: check-stylesheet.mjs DIST");
const sheets = readdirSync(path.join(dist, "assets")).filter((f) => f.endsWith(".css"));
const html = readFileSync(path.join(dist, "index.html"), "utf8");
const linked = [...html.matchAll(/<link\b[^>]*\brel="stylesheet"[^>]*>/g)].map((m) => /\bhref="\/(assets\/[^"]+)"/.exec(m[0])?.[1]);
const failures = [];
if (sheets.length !== 1) failures.push(`the build has ${sheets.length} stylesheets: ${sheets.join(", ") || "none"}`);
if (linked.length !== 1 || linked[0] !== `assets/${sheets[0]}`) failures.push(`index.html links ${linked.join(", ") || "no stylesheet"}`);
// The sheet holds the tokens and the last layer too, so nothing was split off at either end.
const css = sheets.length === 1 ? readFileSync(path.join(dist, "assets", sheets[0]), "utf8") : "";
for (const marker of ["--surface-editor:", ".nudge-sheet", "@font-face"]) {
  if (sheets.length === 1 && !css.includes(marker)) failures.push(`the stylesheet lacks "${marker}"`);
}
console.log(`stylesheets: ${sheets.join(", ")}`);
if (failures.length > 0) {
  for (const f of failures) console.error(f);
  process.exit(1);
}
