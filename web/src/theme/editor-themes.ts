// The 22 editor themes. Each is written as a few seed colours (the five that define it and
// whatever else gives it its character); every other role is derived from them so that the
// roles that must be equal are equal by construction and text stays readable.
import { colorRamps as c } from "./palette";
import { contrast, ensureContrast, fade, mix } from "./color";
import { deepFreeze } from "./deep-freeze";

export type Appearance = "light" | "dark";
export type Contrast = "standard" | "high";

export interface BaseRoles {
  text: string;
  "text-secondary": string;
  "text-tertiary": string;
  bg: string;
  "bg-secondary": string;
  "bg-tertiary": string;
  stroke: string;
  accent: string;
  selection: string;
  "search-primary": string;
  "search-secondary": string;
  placeholder: string;
  "sidebar-bg": string;
  "sidebar-text": string;
  "sidebar-text-secondary": string;
  "sidebar-accent": string;
  "sidebar-selection": string;
  "sidebar-stroke": string;
}

export interface Swatch {
  bg: string;
  text: string;
}

export interface CalloutRoles {
  bg: string;
  bar: string;
  title: string;
}

export interface EditorRoles {
  text: string;
  "text-light": string;
  bg: string;
  accent: string;
  cursor: string;
  selection: string;
  "selection-inactive": string;
  link: string;
  marker: string;
  "list-marker": string;
  heading: string;
  separator: string;
  "quote-bar": string;
  code: {
    text: string;
    bg: string;
    border: string;
    syntax: {
      comment: string;
      punctuation: string;
      constant: string;
      number: string;
      string: string;
      entity: string;
      keyword: string;
      function: string;
      variable: string;
      meta: string;
      inserted: string;
      deleted: string;
    };
  };
  highlight: { default: Swatch; yellow: Swatch; red: Swatch; green: Swatch; blue: Swatch; purple: Swatch };
  tag: { bg: string; text: string; marker: string };
  task: { border: string; check: string; bg: string; "completed-text": string };
  table: { border: string; "cell-bg": string; "cell-alt-bg": string };
  callout: { note: CalloutRoles; tip: CalloutRoles; important: CalloutRoles; warning: CalloutRoles; caution: CalloutRoles };
}

export interface EditorTheme {
  id: string;
  name: string;
  appearance: Appearance;
  contrast: Contrast;
  order: number;
  note: string;
  base: BaseRoles;
  editor: EditorRoles;
}

interface Hues {
  keyword: string;
  entity: string;
  constant: string;
  string: string;
  inserted: string;
  deleted: string;
  note: string;
  tip: string;
  important: string;
  warning: string;
  caution: string;
  yellow: string;
  red: string;
  green: string;
  blue: string;
  purple: string;
}

const lightHues: Hues = {
  keyword: c.indigo[600], entity: c.plum[600], constant: "#9A5200", string: "#2E7A31",
  inserted: c.green[700], deleted: c.red[700],
  note: c.indigo[600], tip: c.green[500], important: c.plum[600], warning: c.weld[600], caution: c.red[500],
  yellow: c.weld[200], red: c.red[100], green: c.green[100], blue: c.indigo[100], purple: "#F0DDF4",
};

const darkHues: Hues = {
  keyword: c.indigo[300], entity: c.plum[300], constant: "#FFB547", string: "#86CF9C",
  inserted: c.green[300], deleted: c.red[300],
  note: c.indigo[300], tip: c.green[300], important: c.plum[300], warning: c.weld[300], caution: c.red[300],
  yellow: "#F5D25D", red: "#F09A9D", green: "#86CF9C", blue: "#9AA5E6", purple: "#D49BE0",
};

interface Seed {
  id: string;
  appearance: Appearance;
  contrast?: Contrast;
  order: number;
  note: string;
  text: string;
  bg: string;
  accent: string;
  sidebarBg: string;
  selection: string;
  // Optional character of a theme; derived when absent.
  textSecondary?: string;
  textTertiary?: string;
  bgSecondary?: string;
  bgTertiary?: string;
  stroke?: string;
  cursor?: string;
  link?: string;
  heading?: string;
  quoteBar?: string;
  tagText?: string;
  sidebarText?: string;
  hues?: Partial<Hues>;
  /** How much of the syntax hues survives blending toward the text colour (1: pure hues). */
  hueBlend?: number;
}

const capitalise = (id: string) => id.charAt(0).toUpperCase() + id.slice(1);

function deriveTheme(seed: Seed): EditorTheme {
  const light = seed.appearance === "light";
  const high = seed.contrast === "high";
  const hues: Hues = { ...(light ? lightHues : darkHues), ...seed.hues };
  const { text, bg, accent, selection } = seed;
  // Readability floors: high-contrast themes keep every text role at 7:1 or better.
  const strong = high ? 7 : 4.5;
  const soft = high ? 7 : 3.2;

  const textSecondary = ensureContrast(seed.textSecondary ?? mix(text, bg, 0.72), bg, strong);
  const textTertiary = ensureContrast(seed.textTertiary ?? mix(text, bg, 0.58), bg, high ? 7 : 4.5);
  const bgSecondary = seed.bgSecondary ?? mix(text, bg, light ? 0.035 : 0.045);
  const bgTertiary = seed.bgTertiary ?? mix(text, bg, light ? 0.055 : 0.075);
  const stroke = seed.stroke ?? mix(text, bg, light ? 0.15 : 0.17);

  const sidebarBg = seed.sidebarBg;
  const sidebarText =
    seed.sidebarText ?? (contrast(text, sidebarBg) >= 7 ? text : ensureContrast(light ? "#F4F5FB" : text, sidebarBg, 7));
  const sidebarTextSecondary = ensureContrast(mix(sidebarText, sidebarBg, 0.72), sidebarBg, strong);
  const sidebarAccent = ensureContrast(accent, sidebarBg, 3);
  const sidebarDark = contrast("#FFFFFF", sidebarBg) > contrast("#000000", sidebarBg);
  const sidebarSelection = light && sidebarDark ? "rgba(255, 255, 255, 0.16)" : selection;
  const sidebarStroke = mix(sidebarText, sidebarBg, 0.14);

  const link = ensureContrast(seed.link ?? accent, bg, strong);
  const cursor = seed.cursor ?? accent;
  const heading = seed.heading ?? text;
  const quoteBar = seed.quoteBar ?? mix(accent, bg, 0.4);

  const codeText = text;
  const hue = (color: string, amount = seed.hueBlend ?? 0.85) => ensureContrast(mix(color, text, amount), bgTertiary, strong);
  const constant = hue(hues.constant);
  const entity = hue(hues.entity);

  const swatch = (color: string, amount: number): Swatch => {
    const back = mix(color, bg, amount);
    return { bg: back, text: ensureContrast(text, back, strong) };
  };
  const yellow = swatch(hues.yellow, light ? 1 : 0.3);
  const highlightDefault: Swatch = { bg: mix(hues.yellow, bg, light ? 0.6 : 0.2), text: yellow.text };

  const tagBg = mix(accent, bg, light ? 0.12 : 0.16);
  const tagText = ensureContrast(seed.tagText ?? accent, tagBg, strong);

  const callout = (color: string): CalloutRoles => {
    const back = mix(color, bg, light ? 0.08 : 0.12);
    return { bg: back, bar: color, title: ensureContrast(color, back, strong) };
  };

  const base: BaseRoles = {
    text,
    "text-secondary": textSecondary,
    "text-tertiary": textTertiary,
    bg,
    "bg-secondary": bgSecondary,
    "bg-tertiary": bgTertiary,
    stroke,
    accent,
    selection,
    "search-primary": light ? "#F2B826" : "#8F6D12",
    "search-secondary": light ? "#FBE7A1" : "#3E3418",
    placeholder: textTertiary,
    "sidebar-bg": sidebarBg,
    "sidebar-text": sidebarText,
    "sidebar-text-secondary": sidebarTextSecondary,
    "sidebar-accent": sidebarAccent,
    "sidebar-selection": sidebarSelection,
    "sidebar-stroke": sidebarStroke,
  };

  const editor: EditorRoles = {
    text,
    "text-light": textSecondary,
    bg,
    accent,
    cursor,
    selection,
    "selection-inactive": fade(selection, 0.55),
    link,
    marker: textTertiary,
    "list-marker": textTertiary,
    heading,
    separator: stroke,
    "quote-bar": quoteBar,
    code: {
      text: codeText,
      bg: bgTertiary,
      border: stroke,
      syntax: {
        comment: ensureContrast(textTertiary, bgTertiary, soft),
        punctuation: ensureContrast(textSecondary, bgTertiary, soft),
        constant,
        number: constant,
        string: hue(hues.string),
        entity,
        keyword: hue(hues.keyword),
        function: entity,
        variable: codeText,
        meta: ensureContrast(mix(accent, textSecondary, 0.5), bgTertiary, soft),
        inserted: hue(hues.inserted, 1),
        deleted: hue(hues.deleted, 1),
      },
    },
    highlight: {
      default: highlightDefault,
      yellow,
      red: swatch(hues.red, light ? 1 : 0.3),
      green: swatch(hues.green, light ? 1 : 0.3),
      blue: swatch(hues.blue, light ? 1 : 0.3),
      purple: swatch(hues.purple, light ? 1 : 0.3),
    },
    tag: { bg: tagBg, text: tagText, marker: tagText },
    task: { border: ensureContrast(textTertiary, bg, 3), check: bg, bg: accent, "completed-text": textSecondary },
    table: { border: stroke, "cell-bg": bg, "cell-alt-bg": bgSecondary },
    callout: {
      note: callout(hues.note),
      tip: callout(hues.tip),
      important: callout(hues.important),
      warning: callout(hues.warning),
      caution: callout(hues.caution),
    },
  };
  return { ...entryOf(seed), base, editor };
}

/** What a theme is called and where pickers list it, read without deriving its colours. */
function entryOf(seed: Seed) {
  return {
    id: seed.id,
    name: capitalise(seed.id),
    appearance: seed.appearance,
    contrast: seed.contrast ?? "standard",
    order: seed.order,
    note: seed.note,
  };
}

const seeds: Seed[] = [
  {
    id: "chalk", appearance: "light", order: 1, note: "Default, moss on white",
    text: c.ink[900], bg: c.ink[0], accent: c.moss[600], sidebarBg: c.ink[50], selection: "rgba(102, 139, 60, 0.24)",
    textSecondary: c.ink[600], textTertiary: c.ink[500], bgSecondary: c.ink[50], bgTertiary: c.ink[50],
    stroke: c.ink[200], cursor: c.moss[600], link: c.moss[600], quoteBar: c.moss[200], tagText: c.moss[700], hueBlend: 1,
  },
  {
    id: "weld", appearance: "light", order: 2, note: "Warm, for long reading",
    text: "#2B261C", bg: "#F6F1E4", accent: "#7A4E00", sidebarBg: "#EDE6D4", selection: "rgba(201, 154, 46, 0.3)",
    quoteBar: "#D9C08A",
  },
  {
    id: "graphite", appearance: "light", contrast: "high", order: 3, note: "High contrast",
    text: "#000000", bg: "#FFFFFF", accent: "#1A2FC8", sidebarBg: "#F2F2F2", selection: "rgba(26, 47, 200, 0.25)",
    textSecondary: "#2E2E2E", textTertiary: "#4A4A4A", stroke: "#8A8A8A",
    hues: { keyword: "#1A2FC8", entity: "#7A1F8C", constant: "#7A3F00", string: "#1B5E20", inserted: "#1B5E20", deleted: "#8E1B1B" },
  },
  {
    id: "kaolin", appearance: "light", order: 4, note: "Black ink, plain page",
    text: "#141414", bg: "#FCFCFB", accent: "#2B2B2B", sidebarBg: "#F3F3F2", selection: "rgba(90, 90, 90, 0.2)",
    quoteBar: "#C8C8C6",
  },
  {
    id: "ochre", appearance: "light", order: 5, note: "White with a golden accent",
    text: "#1E1D1A", bg: "#FFFFFE", accent: "#8C5C00", sidebarBg: "#F6F5F1", selection: "rgba(242, 191, 31, 0.34)",
    quoteBar: "#F2BF1F",
  },
  {
    id: "rime", appearance: "light", order: 6, note: "Muted cool grey",
    text: "#1F2833", bg: "#F2F4F7", accent: "#3B5F84", sidebarBg: "#E8ECF1", selection: "rgba(110, 143, 181, 0.26)",
  },
  {
    id: "woad", appearance: "light", order: 7, note: "Soft pastel blue",
    text: "#232A4A", bg: "#F7F8FD", accent: "#B0226F", sidebarBg: "#EEF0FA", selection: "rgba(142, 164, 242, 0.3)",
    quoteBar: "#A9B8F2",
  },
  {
    id: "indigo", appearance: "light", order: 8, note: "White page, indigo sidebar",
    text: "#1B1F3B", bg: "#FFFFFF", accent: "#B0352A", sidebarBg: "#1F2550", selection: "rgba(88, 102, 201, 0.22)",
    sidebarText: "#E9EBF8", quoteBar: "#9AA5E6",
  },
  {
    id: "sage", appearance: "light", order: 9, note: "Sage paper, forest green",
    text: "#22291E", bg: "#EFF2E8", accent: "#2C6A4E", sidebarBg: "#E6EADC", selection: "rgba(110, 154, 90, 0.26)",
  },
  {
    id: "peat", appearance: "dark", order: 1, note: "Default, warm soil black",
    text: "#ECE9E1", bg: "#161511", accent: "#A3C873", sidebarBg: "#1B1A16", selection: "rgba(141, 191, 90, 0.3)",
    textSecondary: "#ADA99D", textTertiary: "#928E82", bgSecondary: "#1B1A16", bgTertiary: "#211F1A", stroke: "#322F28",
    cursor: "#B2D387", link: "#B2D387", heading: "#F6F3EC", quoteBar: "#4E7030",
  },
  {
    id: "tarn", appearance: "dark", order: 2, note: "Cool blue-green",
    text: "#DCE6E6", bg: "#141B1D", accent: "#86CFC5", sidebarBg: "#192124", selection: "rgba(95, 179, 168, 0.3)",
  },
  {
    id: "cochineal", appearance: "dark", order: 3, note: "Plum and rose",
    text: "#F1E5EA", bg: "#1C1418", accent: "#FF93B8", sidebarBg: "#22181D", selection: "rgba(224, 106, 149, 0.32)",
    hues: { keyword: "#FF93B8", entity: "#D9A6F0" },
  },
  {
    id: "lampblack", appearance: "dark", contrast: "high", order: 4, note: "High contrast dark",
    text: "#FFFFFF", bg: "#000000", accent: "#6FD8FF", sidebarBg: "#111111", selection: "rgba(58, 168, 224, 0.38)",
    textSecondary: "#D6D6D6", textTertiary: "#BDBDBD", stroke: "#7A7A7A",
    hues: { keyword: "#8FE3FF", entity: "#F0B3FF", constant: "#FFD27A", string: "#A6F0A6", inserted: "#A6F0A6", deleted: "#FFB0B0" },
  },
  {
    id: "basalt", appearance: "dark", order: 5, note: "Neutral grey, soft",
    text: "#D4D6DA", bg: "#212225", accent: "#7EAAE8", sidebarBg: "#1B1C1F", selection: "rgba(91, 135, 201, 0.32)",
  },
  {
    id: "jet", appearance: "dark", order: 6, note: "True black for OLED",
    text: "#DEDEDE", bg: "#000000", accent: "#FF6A3D", sidebarBg: "#000000", selection: "rgba(255, 106, 61, 0.3)",
    bgSecondary: "#0A0A0A", bgTertiary: "#121212", stroke: "#2A2A2A",
  },
  {
    id: "saffron", appearance: "dark", order: 7, note: "Black with a golden accent",
    text: "#DEDDD8", bg: "#1C1C1B", accent: "#F5C02C", sidebarBg: "#222221", selection: "rgba(245, 192, 44, 0.24)",
  },
  {
    id: "shale", appearance: "dark", order: 8, note: "Muted blue-grey",
    text: "#D7DDE6", bg: "#20262E", accent: "#A6B8DA", sidebarBg: "#1B2028", selection: "rgba(127, 149, 194, 0.32)",
  },
  {
    id: "verdigris", appearance: "dark", order: 9, note: "Soft teal, minty text",
    text: "#93C2AE", bg: "#163033", accent: "#E2996B", sidebarBg: "#12292C", selection: "rgba(79, 165, 147, 0.26)",
    heading: "#B5DCCB",
  },
  {
    id: "lapis", appearance: "dark", order: 10, note: "Midnight blue, warm accents",
    text: "#E4E8F2", bg: "#101B36", accent: "#FF8F4A", sidebarBg: "#0C1630", selection: "rgba(79, 111, 208, 0.4)",
    hues: { constant: "#FFB27A" },
  },
  {
    id: "heather", appearance: "dark", order: 11, note: "Pastel violet",
    text: "#E6E1F2", bg: "#1D1A2B", accent: "#D6A6E0", sidebarBg: "#191726", selection: "rgba(156, 127, 216, 0.34)",
  },
  {
    id: "spruce", appearance: "dark", order: 12, note: "Deep forest green",
    text: "#D9DFC8", bg: "#14201A", accent: "#EF8E7D", sidebarBg: "#111B15", selection: "rgba(94, 154, 110, 0.34)",
  },
  {
    id: "walnut", appearance: "dark", order: 13, note: "Mahogany and lamplight",
    text: "#DDBF91", bg: "#2B1A15", accent: "#E6B54A", sidebarBg: "#24150F", selection: "rgba(181, 113, 63, 0.38)",
    heading: "#EBD3AB",
  },
];

const byId = [...seeds].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));

/** Every theme's names and place, in alphabetical order of id. */
export const editorThemeEntries: readonly Readonly<ReturnType<typeof entryOf>>[] = Object.freeze(byId.map((seed) => Object.freeze(entryOf(seed))));

/** The themes keyed by id, in alphabetical order of id. Each is derived, and frozen, when first
 *  read: the page reads none of their colours at run time (the stylesheet has them from the
 *  build), and deriving every theme took some 40 ms of each start. */
export const editorThemes: Record<string, EditorTheme> = {};
for (const seed of byId) {
  let theme: EditorTheme | null = null;
  Object.defineProperty(editorThemes, seed.id, { enumerable: true, get: () => (theme ??= deepFreeze(deriveTheme(seed))) });
}
