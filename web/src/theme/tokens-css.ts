// Writes the design tokens as the stylesheet's custom properties, in their seven layers
// (the font faces, the last layer, are a static stylesheet beside this: fonts.css).
// Used at build time by the Vite plugin; the page writes the Linux family lists again with what
// this device lacks left out (family-check.ts).
import type { EditorTheme } from "./editor-themes";
import type { ShadowLayer } from "./palette";
import type { TextStyle } from "./type-scale";
import type { EditorTypography } from "./typography";
import { designTokens, type DesignTokens } from "./tokens";

export type Declarations = [property: string, value: string][];

/** `bodyStrong` → `body-strong`, `0_5` → `0-5`. */
export function kebab(part: string): string {
  return part.replace(/_/g, "-").replace(/([a-z0-9])([A-Z])/g, "$1-$2").toLowerCase();
}

/** The generic families every list ends with; never left out. */
export const genericFamilies: ReadonlySet<string> = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy"]);

const unquoted = new Set([...genericFamilies, "system-ui", "-apple-system"]);

/** A family as a list names it: keywords bare, names quoted. */
export function familyName(family: string): string {
  return unquoted.has(family) ? family : `"${family}"`;
}

export function familyList(families: readonly string[], leaveOut: ReadonlySet<string> = none): string {
  return families
    .filter((family) => !leaveOut.has(family))
    .map(familyName)
    .join(", ");
}

const none: ReadonlySet<string> = new Set();

/**
 * Families only macOS or Windows ship. WebKitGTK asks fontconfig for each family of a list, for
 * every size and weight a page uses, until one is installed, so each family that is never there
 * slows the first layout. None of these is ever on Linux: the Linux shell's lists leave them out,
 * which draws the same text.
 */
export const notOnLinux: ReadonlySet<string> = new Set([
  "-apple-system",
  "BlinkMacSystemFont",
  "Segoe UI Variable Text",
  "Segoe UI",
  "Iowan Old Style",
  "SF Mono",
  "Menlo",
  "Consolas",
]);

const px = (value: number) => `${value}px`;

export function shadowList(layers: readonly ShadowLayer[]): string {
  return layers
    .map((l) => `${l.inset ? "inset " : ""}${px(l.x)} ${px(l.y)} ${px(l.blur)} ${px(l.spread)} ${l.color}`)
    .join(", ");
}

const bezier = (points: readonly number[]) => `cubic-bezier(${points.join(", ")})`;

function textStyle(name: string, style: TextStyle, leaveOut: ReadonlySet<string>): Declarations {
  const family = familyList(style.fontFamily, leaveOut);
  return [
    [`${name}-font-family`, family],
    [`${name}-font-size`, px(style.fontSize)],
    [`${name}-font-weight`, String(style.fontWeight)],
    [`${name}-line-height`, String(style.lineHeight)],
    [`${name}-letter-spacing`, px(style.letterSpacing)],
    [name, `${style.fontWeight} ${px(style.fontSize)}/${style.lineHeight} ${family}`],
  ];
}

function each<T>(group: Record<string, T>, prefix: string, format: (value: T) => string): Declarations {
  return Object.entries(group).map(([key, value]) => [`${prefix}-${kebab(key)}`, format(value)]);
}

/** Walks a nested record of strings into `--prefix-path` properties. */
function nested(record: object, prefix: string): Declarations {
  const out: Declarations = [];
  for (const [key, value] of Object.entries(record)) {
    const name = `${prefix}-${kebab(key)}`;
    if (typeof value === "string") out.push([name, value]);
    else out.push(...nested(value as object, name));
  }
  return out;
}

/** Every appearance-independent token property (layer 1's first part). */
export function tokenDeclarations(t: DesignTokens = designTokens): Declarations {
  const out: Declarations = [];
  out.push(...each(t.font.family, "--font-family", (families) => familyList(families)));
  out.push(...each(t.font.weight, "--font-weight", String));
  for (const [scale, styles] of Object.entries(t.type)) {
    for (const [style, value] of Object.entries(styles as Record<string, TextStyle>)) {
      out.push(...textStyle(`--type-${kebab(scale)}-${kebab(style)}`, value, none));
    }
  }
  out.push(...each(t.space, "--space", px));
  out.push(...each(t.radius, "--radius", px));
  // The width border.strong shares its name with the colour and gives way to it.
  out.push(...each(t.border, "--border", px).filter(([name]) => name !== "--border-strong"));
  out.push(...each(t.layout, "--layout", px));
  out.push(...each(t.icon, "--icon", px));
  out.push(...each(t.duration, "--duration", (ms) => `${ms}ms`));
  out.push(...each(t.easing, "--easing", bezier));
  for (const [name, spring] of Object.entries(t.spring)) out.push(...each(spring, `--spring-${kebab(name)}`, String));
  out.push(...each(t.motion, "--motion", String));
  out.push(...each(t.opacity, "--opacity", String));
  for (const [ramp, steps] of Object.entries(t.color)) out.push(...each(steps as Record<string, string>, `--color-${kebab(ramp)}`, String));
  for (const [key, value] of Object.entries(t.presence)) {
    if (typeof value === "string") out.push([`--presence-${kebab(key)}`, value]);
    else out.push(...each(value, `--presence-${kebab(key)}`, String));
  }
  return out;
}

/** The semantic colours of one appearance, without their prefix. */
export function semanticDeclarations(appearance: "light" | "dark", t: DesignTokens = designTokens): Declarations {
  const out: Declarations = [];
  for (const [group, roles] of Object.entries(t.semantic[appearance])) {
    for (const [role, value] of Object.entries(roles)) {
      const name = `--${kebab(group)}-${kebab(role)}`;
      out.push([name, typeof value === "string" ? value : shadowList(value as ShadowLayer[])]);
    }
  }
  return out;
}

export function presenceAliases(appearance: "light" | "dark", t: DesignTokens = designTokens): Declarations {
  const suffix = appearance === "dark" ? "on-dark" : "on-light";
  const out: Declarations = Object.keys(t.presence)
    .filter((key) => !key.startsWith("label"))
    .map((key) => [`--presence-${kebab(key)}`, `var(--presence-${kebab(key)}-${suffix})`]);
  out.push(["--presence-label", `var(--presence-label-${suffix})`]);
  return out;
}

/** A theme's 83 roles and its id. */
export function themeDeclarations(theme: EditorTheme): Declarations {
  return [
    ...nested(theme.base, "--color-base"),
    ...nested(theme.editor, "--color-editor"),
    ["--editor-theme", `"${theme.id}"`],
  ];
}

function editorLists(typography: EditorTypography, leaveOut: ReadonlySet<string>): Declarations {
  return [
    ["--font-editor-body", familyList(typography.font.editor.body, leaveOut)],
    ["--font-editor-heading", familyList(typography.font.editor.heading, leaveOut)],
    ["--font-editor-code", familyList(typography.font.editor.code, leaveOut)],
  ];
}

export function typographyDeclarations(typography: EditorTypography): Declarations {
  const size = typography.size.editor;
  return [
    ...editorLists(typography, none),
    ["--size-editor-text", px(size.text)],
    ["--size-editor-line-height", String(size["line-height"])],
    ["--size-editor-heading-modular-scale", String(size.heading["modular-scale"])],
    ["--size-editor-heading-line-height", String(size.heading["line-height"])],
    ["--size-editor-heading-padding-top", String(size.heading["padding-top"])],
    ["--size-editor-heading-padding-bottom", String(size.heading["padding-bottom"])],
    ["--size-editor-heading-weight", String(size.heading.weight)],
    ["--size-editor-code-size-multiplier", String(size.code["size-multiplier"])],
    // In rem so the reading column follows the root font size.
    ["--size-editor-column-max-width", `${size["column-max-width"] / 16}rem`],
    ["--size-editor-gutter", px(size.gutter)],
    ...Object.entries(typography.headingSizes).map(([h, value]): [string, string] => [`--size-editor-heading-${h}`, px(value)]),
    ["--editor-typography", `"${typography.id}"`],
  ];
}

function appearanceSet(appearance: "light" | "dark", t: DesignTokens): Declarations {
  const theme = t.editorThemes[appearance === "dark" ? "peat" : "chalk"];
  return [
    ...semanticDeclarations(appearance, t),
    ...themeDeclarations(theme),
    ...presenceAliases(appearance, t),
    ["color-scheme", appearance],
  ];
}

/** The declarations of `linux` whose values differ from the same place in `all`. */
function changed(all: Declarations, linux: Declarations): Declarations {
  return linux.filter(([, value], i) => value !== all[i][1]);
}

function block(selector: string, declarations: Declarations, indent = ""): string {
  const body = declarations.map(([name, value]) => `${indent}  ${name}: ${value};`).join("\n");
  return `${indent}${selector} {\n${body}\n${indent}}\n`;
}

/** Every family the tokens' lists name, in the order first named. */
export function tokenFamilies(t: DesignTokens = designTokens): string[] {
  const lists: (readonly string[])[] = [...Object.values(t.font.family)];
  for (const styles of Object.values(t.type)) for (const style of Object.values(styles as Record<string, TextStyle>)) lists.push(style.fontFamily);
  for (const typography of Object.values(t.editorTypography)) lists.push(...Object.values(typography.font.editor));
  return [...new Set(lists.flat())];
}

/**
 * The Linux shell's family lists again without `leaveOut`, for a stylesheet placed after the
 * token stylesheet: the root's lists where they change, then each editor type's three lists
 * whole, so an editor type still wins over the root's editor lists placed just before it.
 */
export function linuxFamiliesCss(leaveOut: ReadonlySet<string>, t: DesignTokens = designTokens): string {
  const parts = [linuxRootBlock(leaveOut, t)];
  for (const id of ["mono", "sans", "serif"] as const) {
    parts.push(block(`:root[data-platform=linux][data-editor-type=${id}],:root[data-platform=linux] [data-editor-type=${id}]`, editorLists(t.editorTypography[id], leaveOut)));
  }
  return parts.join("\n");
}

/** Only the declarations that hold a family list (the page writes them during start-up): the
 *  font families, each text style's family and shorthand, the default editor type's lists. */
function familyDeclarations(t: DesignTokens, leaveOut: ReadonlySet<string>): Declarations {
  const out = each(t.font.family, "--font-family", (families) => familyList(families, leaveOut));
  for (const [scale, styles] of Object.entries(t.type)) {
    for (const [style, value] of Object.entries(styles as Record<string, TextStyle>)) {
      const name = `--type-${kebab(scale)}-${kebab(style)}`;
      out.push(...textStyle(name, value, leaveOut).filter(([property]) => property === name || property === `${name}-font-family`));
    }
  }
  return [...out, ...editorLists(t.editorTypography.serif, leaveOut)];
}

/** The root's Linux block: the lists that change without `leaveOut`. */
function linuxRootBlock(leaveOut: ReadonlySet<string>, t: DesignTokens): string {
  return block(":root[data-platform=linux]", changed(familyDeclarations(t, none), familyDeclarations(t, leaveOut)));
}

/** The whole custom-property section of the stylesheet, layers 1 to 6. */
export function designTokensCss(t: DesignTokens = designTokens): string {
  const parts: string[] = [];
  parts.push(
    block(":root", [
      ...tokenDeclarations(t),
      ...appearanceSet("light", t),
      ...typographyDeclarations(t.editorTypography.serif),
    ]),
  );
  // Every family list again for the Linux shell, without the families Linux never has. An
  // editor type's lists follow in their own blocks below, which this one must not override.
  parts.push(linuxRootBlock(notOnLinux, t));
  parts.push(`@media (prefers-color-scheme:dark) {\n${block(":root:not([data-theme=light])", appearanceSet("dark", t), "  ")}}\n`);
  parts.push(block(":root[data-theme=dark],[data-theme=dark]", appearanceSet("dark", t)));
  parts.push(block(":root[data-theme=light],[data-theme=light]", appearanceSet("light", t)));
  for (const id of Object.keys(t.editorThemes).sort()) {
    const theme = t.editorThemes[id];
    parts.push(
      block(`:root[data-editor-theme=${id}],[data-editor-theme=${id}]`, [
        ...themeDeclarations(theme),
        ...presenceAliases(theme.appearance, t),
      ]),
    );
  }
  for (const id of ["mono", "sans", "serif"] as const) {
    parts.push(block(`:root[data-editor-type=${id}],[data-editor-type=${id}]`, typographyDeclarations(t.editorTypography[id])));
  }
  for (const id of ["mono", "sans", "serif"] as const) {
    const typography = t.editorTypography[id];
    const linux = changed(editorLists(typography, none), editorLists(typography, notOnLinux));
    parts.push(block(`:root[data-platform=linux][data-editor-type=${id}],:root[data-platform=linux] [data-editor-type=${id}]`, linux));
  }
  const reduced: Declarations = [
    ["--duration-base", `${t.reducedMotion.durationCap}ms`],
    ["--duration-slow", `${t.reducedMotion.durationCap}ms`],
    ["--duration-gentle", `${t.reducedMotion.durationCap}ms`],
    ["--easing-emphasized", "var(--easing-standard)"],
    ["--motion-scale", String(t.reducedMotion.motionScale)],
  ];
  parts.push(`@media (prefers-reduced-motion:reduce) {\n${block(":root:not([data-motion=full])", reduced, "  ")}}\n`);
  parts.push(block(":root[data-motion=reduce]", reduced));
  return parts.join("\n");
}
