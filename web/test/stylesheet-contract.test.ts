// The stylesheet against the code that renders the page: every class a rule styles is named by
// the views (or drawn by the editor library), and every custom property a rule or the editor
// theme reads is defined by the token sheet, by a rule, or by a view that sets it.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { webRoot } from "./browser";
import { designTokensCss } from "../src/theme/tokens-css";

const stylesDir = join(webRoot, "src/theme/styles");
const sheets = readdirSync(stylesDir)
  .filter((f) => f.endsWith(".css"))
  .map((f) => ({ name: f, text: readFileSync(join(stylesDir, f), "utf8").replace(/\/\*[\s\S]*?\*\//g, "") }));
/** The editor theme and the pickers' theme, written in script with the same selectors. */
const scriptThemes = ["src/editor/editor-theme.ts", "src/editor/picker-base.ts"].map((f) => ({ name: f, text: readFileSync(join(webRoot, f), "utf8") }));
/** A script theme's selectors: its quoted keys and the template keys it builds per kind. */
const themeSelectors = (text: string) => [...text.matchAll(/(?:"([^"\n]*)"|`([^`\n]*)`)\s*\]?\s*[:=]\s*[{(]/g)].map((m) => m[1] ?? m[2]).join(" {}\n") + " {}";

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}
const sources = sourceFiles(join(webRoot, "src")).map((path) => readFileSync(path, "utf8"));

/** Every word of every string literal in the views, and the fixed heads of template literals. */
function namedWords(): { words: Set<string>; prefixes: string[] } {
  const words = new Set<string>();
  const prefixes: string[] = [];
  for (const text of sources) {
    for (const m of text.matchAll(/"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'|`([^`]*)`/g)) {
      const literal = m[1] ?? m[2] ?? m[3] ?? "";
      // A template's pieces: `cm-md-h${level}` names the family "cm-md-h…".
      const pieces = m[3] !== undefined ? literal.split(/\$\{[^}]*\}/) : [literal];
      pieces.forEach((piece, index) => {
        const parts = piece.split(/\s+/);
        for (const word of parts) if (word) words.add(word.replace(/^\./, ""));
        const last = parts.at(-1);
        if (index < pieces.length - 1 && last && /^[a-z][\w]*-[\w-]*$/i.test(last)) prefixes.push(last);
      });
    }
  }
  return { words, prefixes };
}

/** The class names in a sheet's selectors (quoted texts and declarations left out). */
function styledClasses(text: string): Set<string> {
  const classes = new Set<string>();
  const bare = text.replace(/"[^"]*"|'[^']*'/g, '""');
  for (const m of bare.matchAll(/([^{}]+)\{/g)) {
    const prelude = m[1].trim();
    if (prelude.startsWith("@") || /^(from|to|\d+%)/.test(prelude)) continue;
    for (const c of prelude.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) classes.add(c[1]);
  }
  return classes;
}

/** The editor library and the shared-editing binding draw these themselves. */
const libraryText = [
  "@codemirror/view/dist/index.js",
  "@codemirror/autocomplete/dist/index.js",
  "@codemirror/search/dist/index.js",
  "@codemirror/language/dist/index.js",
  "y-codemirror.next/dist/y-codemirror.cjs",
]
  .map((f) => {
    try {
      return readFileSync(join(webRoot, "node_modules", f), "utf8");
    } catch {
      return "";
    }
  })
  .join("\n");

/**
 * Rules kept on purpose for classes no view names, with why. Keep this short: a rule for a
 * class nothing renders is a look the user never gets.
 */
const keptClasses: Record<string, string> = {
  // Beside the HTML and entity roles in one rule; the live preview draws metadata comments as
  // comments (`cm-md-html`) for now, and a decoration that names them needs no new rule.
  "cm-md-meta": "metadata comments in the editor's light text",
};

describe("stylesheet and views", () => {
  it("every class the stylesheet and the editor theme style is rendered by a view or the editor library", () => {
    const { words, prefixes } = namedWords();
    const unrendered: string[] = [];
    let count = 0;
    for (const sheet of [...sheets, ...scriptThemes.map((t) => ({ name: t.name, text: themeSelectors(t.text) }))]) {
      for (const name of styledClasses(sheet.text)) {
        count++;
        if (words.has(name) || prefixes.some((p) => name.startsWith(p)) || name in keptClasses) continue;
        if (new RegExp(`["'\\s.]${name.replace(/-/g, "\\-")}["'\\s]`).test(libraryText)) continue;
        unrendered.push(`${sheet.name}: .${name}`);
      }
    }
    expect(count).toBeGreaterThan(300);
    expect([...new Set(unrendered)]).toEqual([]);
  });

  it("every custom property the rules and the editor theme read is defined", () => {
    const declared = (text: string) => new Set([...text.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    const tokenSheet = declared(designTokensCss());
    const byRules = new Set(sheets.flatMap((s) => [...declared(s.text)]));
    // Set by the views at run time (pane widths, an avatar's colour, the visual viewport, …).
    const byViews = new Set(sources.flatMap((text) => [...text.matchAll(/["'`](--[\w-]+)["'`]/g)].map((m) => m[1])));
    const byScriptThemes = new Set(scriptThemes.flatMap((t) => [...t.text.matchAll(/["'](--[\w-]+)["']\s*:/g)].map((m) => m[1])));
    const read = new Map<string, string>();
    for (const sheet of sheets) for (const m of sheet.text.matchAll(/var\(\s*(--[\w-]+)/g)) read.set(m[1], sheet.name);
    for (const theme of scriptThemes) {
      for (const m of theme.text.matchAll(/cssVar\(\s*"([\w-]+)"/g)) read.set(`--${m[1]}`, theme.name);
      for (const m of theme.text.matchAll(/var\(\s*(--[\w-]+)/g)) read.set(m[1], theme.name);
    }
    expect(read.size).toBeGreaterThan(150);
    const undefinedProperties = [...read]
      .filter(([name]) => !tokenSheet.has(name) && !byRules.has(name) && !byViews.has(name) && !byScriptThemes.has(name))
      .map(([name, where]) => `${where}: ${name}`);
    expect(undefinedProperties).toEqual([]);
  });
});
