import { describe, expect, it } from "vitest";
import { contrast, over } from "./color";
import { darkThemeIds, editorThemeCatalogue, getEditorTheme, lightThemeIds, presenceColor } from "./catalogue";
import type { EditorTheme } from "./editor-themes";
import { designTokens } from "./tokens";
import { designTokensCss, linuxFamiliesCss, notOnLinux, tokenDeclarations, typographyDeclarations } from "./tokens-css";

const themes = Object.values(designTokens.editorThemes) as EditorTheme[];

// The five roles that define each theme, as the design gives them.
const defining: [id: string, text: string, bg: string, accent: string, sidebarBg: string, selection: string][] = [
  ["chalk", "#191B17", "#FFFFFF", "#4E7030", "#F3F4F0", "rgba(102, 139, 60, 0.24)"],
  ["weld", "#2B261C", "#F6F1E4", "#7A4E00", "#EDE6D4", "rgba(201, 154, 46, 0.3)"],
  ["graphite", "#000000", "#FFFFFF", "#1A2FC8", "#F2F2F2", "rgba(26, 47, 200, 0.25)"],
  ["kaolin", "#141414", "#FCFCFB", "#2B2B2B", "#F3F3F2", "rgba(90, 90, 90, 0.2)"],
  ["ochre", "#1E1D1A", "#FFFFFE", "#8C5C00", "#F6F5F1", "rgba(242, 191, 31, 0.34)"],
  ["rime", "#1F2833", "#F2F4F7", "#3B5F84", "#E8ECF1", "rgba(110, 143, 181, 0.26)"],
  ["woad", "#232A4A", "#F7F8FD", "#B0226F", "#EEF0FA", "rgba(142, 164, 242, 0.3)"],
  ["indigo", "#1B1F3B", "#FFFFFF", "#B0352A", "#1F2550", "rgba(88, 102, 201, 0.22)"],
  ["sage", "#22291E", "#EFF2E8", "#2C6A4E", "#E6EADC", "rgba(110, 154, 90, 0.26)"],
  ["peat", "#ECE9E1", "#161511", "#A3C873", "#1B1A16", "rgba(141, 191, 90, 0.3)"],
  ["tarn", "#DCE6E6", "#141B1D", "#86CFC5", "#192124", "rgba(95, 179, 168, 0.3)"],
  ["cochineal", "#F1E5EA", "#1C1418", "#FF93B8", "#22181D", "rgba(224, 106, 149, 0.32)"],
  ["lampblack", "#FFFFFF", "#000000", "#6FD8FF", "#111111", "rgba(58, 168, 224, 0.38)"],
  ["basalt", "#D4D6DA", "#212225", "#7EAAE8", "#1B1C1F", "rgba(91, 135, 201, 0.32)"],
  ["jet", "#DEDEDE", "#000000", "#FF6A3D", "#000000", "rgba(255, 106, 61, 0.3)"],
  ["saffron", "#DEDDD8", "#1C1C1B", "#F5C02C", "#222221", "rgba(245, 192, 44, 0.24)"],
  ["shale", "#D7DDE6", "#20262E", "#A6B8DA", "#1B2028", "rgba(127, 149, 194, 0.32)"],
  ["verdigris", "#93C2AE", "#163033", "#E2996B", "#12292C", "rgba(79, 165, 147, 0.26)"],
  ["lapis", "#E4E8F2", "#101B36", "#FF8F4A", "#0C1630", "rgba(79, 111, 208, 0.4)"],
  ["heather", "#E6E1F2", "#1D1A2B", "#D6A6E0", "#191726", "rgba(156, 127, 216, 0.34)"],
  ["spruce", "#D9DFC8", "#14201A", "#EF8E7D", "#111B15", "rgba(94, 154, 110, 0.34)"],
  ["walnut", "#DDBF91", "#2B1A15", "#E6B54A", "#24150F", "rgba(181, 113, 63, 0.38)"],
];

/** Every role that is read as text, with the background it is read on. */
function textPairs(t: EditorTheme): [role: string, fg: string, bg: string][] {
  const { base, editor } = t;
  const codeBg = editor.code.bg;
  const pairs: [string, string, string][] = [
    ["base.text", base.text, base.bg],
    ["base.text-secondary", base["text-secondary"], base.bg],
    ["base.text-tertiary", base["text-tertiary"], base.bg],
    ["base.placeholder", base.placeholder, base.bg],
    ["base.sidebar-text", base["sidebar-text"], base["sidebar-bg"]],
    ["base.sidebar-text-secondary", base["sidebar-text-secondary"], base["sidebar-bg"]],
    ["editor.link", editor.link, editor.bg],
    ["editor.heading", editor.heading, editor.bg],
    ["editor.marker", editor.marker, editor.bg],
    ["editor.code.text", editor.code.text, codeBg],
    ["editor.tag.text", editor.tag.text, editor.tag.bg],
  ];
  for (const [name, color] of Object.entries(editor.code.syntax)) pairs.push([`editor.code.syntax.${name}`, color, codeBg]);
  for (const [name, swatch] of Object.entries(editor.highlight)) pairs.push([`editor.highlight.${name}.text`, swatch.text, swatch.bg]);
  for (const [name, callout] of Object.entries(editor.callout)) pairs.push([`editor.callout.${name}.title`, callout.title, callout.bg]);
  return pairs;
}

describe("editor themes", () => {
  it("lists the 22 themes alphabetically in the catalogue and by order per appearance", () => {
    expect(editorThemeCatalogue.map((t) => t.id)).toEqual(defining.map(([id]) => id).sort());
    expect(lightThemeIds).toEqual(["chalk", "weld", "graphite", "kaolin", "ochre", "rime", "woad", "indigo", "sage"]);
    expect(darkThemeIds).toEqual([
      "peat", "tarn", "cochineal", "lampblack", "basalt", "jet", "saffron", "shale", "verdigris", "lapis", "heather", "spruce", "walnut",
    ]);
    expect(getEditorTheme("walnut")).toMatchObject({ name: "Walnut", appearance: "dark", order: 13, note: "Mahogany and lamplight" });
    expect(() => getEditorTheme("x")).toThrow("Unknown editor theme: x");
    expect(editorThemeCatalogue.filter((t) => t.contrast === "high").map((t) => t.id)).toEqual(["graphite", "lampblack"]);
  });

  it.each(defining)("%s keeps its defining roles and the shared equalities", (id, text, bg, accent, sidebarBg, selection) => {
    const t = designTokens.editorThemes[id] as EditorTheme;
    const { base, editor } = t;
    expect([base.text, base.bg, base.accent, base["sidebar-bg"], base.selection]).toEqual([text, bg, accent, sidebarBg, selection]);
    expect(Object.keys(base)).toHaveLength(18);
    const equal: [string, string[]][] = [
      [base.text, [editor.text]],
      [base["text-secondary"], [editor["text-light"], editor.task["completed-text"]]],
      [base["text-tertiary"], [base.placeholder, editor.marker, editor["list-marker"]]],
      [base.bg, [editor.bg, editor.task.check, editor.table["cell-bg"]]],
      [base["bg-secondary"], [editor.table["cell-alt-bg"]]],
      [base["bg-tertiary"], [editor.code.bg]],
      [base.stroke, [editor.separator, editor.code.border, editor.table.border]],
      [base.accent, [editor.accent]],
      [base.selection, [editor.selection]],
      [editor.code.text, [editor.code.syntax.variable]],
      [editor.code.syntax.constant, [editor.code.syntax.number]],
      [editor.code.syntax.entity, [editor.code.syntax.function]],
      [editor.highlight.default.text, [editor.highlight.yellow.text]],
      [editor.tag.text, [editor.tag.marker]],
    ];
    for (const [value, others] of equal) for (const other of others) expect(other).toBe(value);
    const light = t.appearance === "light";
    expect(base["search-secondary"]).toBe(light ? "#FBE7A1" : "#3E3418");
    if (light) expect(base["search-primary"]).toBe("#F2B826");
  });

  it("counts 65 editor roles in every theme", () => {
    const leaves = (o: object): number =>
      Object.values(o).reduce((n: number, v) => n + (typeof v === "string" ? 1 : leaves(v as object)), 0);
    for (const t of themes) expect(leaves(t.editor), t.id).toBe(65);
  });

  it("gives every text role 7:1 in the high-contrast themes and readable ratios elsewhere", () => {
    const failures: string[] = [];
    for (const t of themes) {
      for (const [role, fg, bg] of textPairs(t)) {
        const ratio = contrast(over(fg, bg), bg);
        const floor = t.contrast === "high" ? 7 : role.endsWith("text") || role.endsWith("secondary") ? 4.5 : 3;
        if (ratio < floor) failures.push(`${t.id} ${role} ${fg} on ${bg}: ${ratio.toFixed(2)} < ${floor}`);
      }
    }
    expect(failures).toEqual([]);
  });

  it("builds chalk and peat from the ramps and the dark chrome", () => {
    const chalk = designTokens.editorThemes.chalk as EditorTheme;
    const r = designTokens.color;
    expect(chalk.base["text-secondary"]).toBe(r.ink[600]);
    expect(chalk.base.stroke).toBe(r.ink[200]);
    expect([chalk.editor.cursor, chalk.editor.link]).toEqual([r.moss[600], r.moss[600]]);
    expect(chalk.editor["quote-bar"]).toBe(r.moss[200]);
    expect(chalk.editor.tag.text).toBe(r.moss[700]);
    expect(chalk.editor.code.syntax.keyword).toBe(r.indigo[600]);
    expect(chalk.editor.code.syntax.entity).toBe(r.plum[600]);
    expect([chalk.editor.code.syntax.inserted, chalk.editor.code.syntax.deleted]).toEqual([r.green[700], r.red[700]]);
    expect(chalk.editor.highlight.yellow.bg).toBe(r.weld[200]);
    const bars = Object.values(chalk.editor.callout).map((c) => c.bar);
    expect(bars).toEqual([r.indigo[600], r.green[500], r.plum[600], r.weld[600], r.red[500]]);
    const peat = designTokens.editorThemes.peat as EditorTheme;
    expect([peat.editor.cursor, peat.editor.link, peat.editor.heading]).toEqual(["#B2D387", "#B2D387", "#F6F3EC"]);
  });
});

describe("design tokens", () => {
  it("is frozen all the way down", () => {
    expect(Object.isFrozen(designTokens.semantic.dark.elevation[1][0])).toBe(true);
    expect(Object.isFrozen(designTokens.editorThemes.walnut.editor.code.syntax)).toBe(true);
    expect(() => {
      (designTokens.radius as { md: number }).md = 1;
    }).toThrow();
  });

  it("derives heading sizes from the text size and scale", () => {
    const sizes = Object.fromEntries(
      Object.values(designTokens.editorTypography).map((t) => [t.id, Object.values(t.headingSizes)]),
    );
    expect(sizes).toEqual({
      serif: [27.9, 23.7, 20.1, 17, 17, 17],
      sans: [29.4, 24.5, 20.4, 17, 17, 17],
      mono: [21.8, 19.4, 17.4, 15.5, 15.5, 15.5],
    });
  });

  it("picks presence colours by index, wrapping both ways", () => {
    expect(presenceColor(-1)).toEqual({ key: "violet", color: "#6A3CCB", label: "#FFFFFF" });
    expect(presenceColor(8).key).toBe("cobalt");
    expect(presenceColor(3, "dark")).toEqual({ key: "amber", color: "#FFB547", label: "#111310" });
  });
});

describe("custom property names", () => {
  const root = new Map([...tokenDeclarations(), ...typographyDeclarations(designTokens.editorTypography.serif)]);
  const cases: [name: string, value: string][] = [
    ["--color-ink-50", "#F3F4F0"],
    ["--font-family-serif", '"Literata", "Literata Variable", "Iowan Old Style", "Georgia", serif'],
    ["--font-weight-book", "450"],
    ["--type-ui-mobile-large-title-font-size", "34px"],
    ["--type-ui-caption-letter-spacing", "0.06px"],
    ["--space-0-5", "2px"],
    ["--space-20", "80px"],
    ["--radius-pill", "999px"],
    ["--layout-hit-touch-apple", "44px"],
    ["--icon-stroke-lg", "1.75px"],
    ["--duration-presence-fade", "1600ms"],
    ["--easing-emphasized", "cubic-bezier(0.3, 0, 0, 1.12)"],
    ["--spring-snappy-stiffness", "520"],
    ["--motion-scale", "1"],
    ["--opacity-scrim", "0.32"],
    ["--presence-cobalt-on-light", "#1F5FD1"],
    ["--presence-label-on-dark", "#111310"],
    ["--size-editor-column-max-width", "42.5rem"],
    ["--editor-typography", '"serif"'],
  ];
  it.each(cases)("%s", (name, value) => expect(root.get(name)).toBe(value));

  it("writes the text-style shorthand and leaves out what has no property", () => {
    expect(root.get("--type-ui-caption")).toMatch(/^500 11px\/1\.27 system-ui, -apple-system, "BlinkMacSystemFont"/);
    const names = [...root.keys()];
    expect(names.some((n) => n.includes("line-height-px"))).toBe(false);
    expect(names).not.toContain("--border-strong");
    expect(names.some((n) => n.startsWith("--presence-order") || n.startsWith("--reduced-motion"))).toBe(false);
    expect(new Set(names).size).toBe(names.length);
    const css = designTokensCss();
    expect(css.indexOf("(prefers-color-scheme:dark)")).toBeLessThan(css.indexOf(":root[data-theme=dark]"));
    expect(css).toContain("--border-strong: #B9BDB3;");
  });
});

describe("the Linux shell's family lists", () => {
  const css = designTokensCss();
  const blocks = [...css.matchAll(/^(:root\[data-platform=linux\][^{]*)\{([^}]*)\}/gm)].map(([, selector, body]) => ({
    selector: selector.trim(),
    declarations: new Map(body.split(";").filter((d) => d.includes(":")).map((d) => d.trim().split(/:\s(.*)/s).slice(0, 2) as [string, string])),
  }));
  const quoted = (family: string) => (family.startsWith("-") ? family : `"${family}"`);

  it("leaves out every family only other systems ship and keeps the rest in order", () => {
    const root = blocks.find((b) => b.selector === ":root[data-platform=linux]")!;
    expect(root.declarations.get("--font-family-ui")).toBe('system-ui, "Roboto Flex", "Roboto", "Cantarell", "Noto Sans", sans-serif');
    expect(root.declarations.get("--font-family-serif")).toBe('"Literata", "Literata Variable", "Georgia", serif');
    expect(root.declarations.get("--type-ui-caption")).toBe('500 11px/1.27 system-ui, "Roboto Flex", "Roboto", "Cantarell", "Noto Sans", sans-serif');
    for (const { declarations } of blocks) {
      for (const value of declarations.values()) for (const family of notOnLinux) expect(value).not.toContain(quoted(family));
    }
  });

  it("names only what changes, and an editor type's lists win over the default ones", () => {
    const root = blocks.find((b) => b.selector === ":root[data-platform=linux]")!;
    expect(root.declarations.has("--font-weight-book")).toBe(false);
    expect(root.declarations.has("--type-ui-caption-font-size")).toBe(false);
    const sans = blocks.find((b) => b.selector.startsWith(":root[data-platform=linux][data-editor-type=sans]"))!;
    expect(sans.declarations.get("--font-editor-body")).toMatch(/^"Atkinson Hyperlegible Next", "Atkinson Hyperlegible Next Variable", system-ui, "Roboto Flex"/);
    // Later and more specific than the editor type's own block, and the root Linux block comes before it.
    expect(css.indexOf(":root[data-platform=linux][data-editor-type=sans]")).toBeGreaterThan(css.indexOf(":root[data-editor-type=sans]"));
    expect(css.indexOf(":root[data-platform=linux] {")).toBeLessThan(css.indexOf(":root[data-editor-type=mono]"));
  });
});

describe("the Linux lists written again in the page", () => {
  it("holds every list the token stylesheet's Linux block holds, with the same values when nothing more is missing", () => {
    const parse = (css: string, selector: string) =>
      new Map([...css.matchAll(/^([^{]+)\{([^}]*)\}/gm)].filter(([, s]) => s.trim() === selector).flatMap(([, , body]) =>
        body.split(";").filter((d) => d.includes(":")).map((d) => d.trim().split(/:\s(.*)/s).slice(0, 2) as [string, string])));
    const again = parse(linuxFamiliesCss(notOnLinux), ":root[data-platform=linux]");
    const built = parse(designTokensCss(), ":root[data-platform=linux]");
    expect(again).toEqual(built);
  });
});
