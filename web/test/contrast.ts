// The chief text-on-fill pairs of the stylesheet with theme chrome, measured in a gallery page
// (web/test/pages/styles.html?chrome=1) for every editor theme: used by the stylesheet test (each
// pair at least 3:1) and by the screenshot walk (the figures in its index).
import type { Page } from "playwright-core";
import type { EditorTheme } from "../src/theme/editor-themes";
import { designTokens } from "../src/theme/tokens";

export type Rgba = [number, number, number, number];

export function parseColour(text: string): Rgba {
  const t = text.trim();
  if (t === "transparent") return [0, 0, 0, 0];
  let m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(t);
  if (m) {
    const n = parseInt(m[1]!, 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) / 255 : 1];
  }
  m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(t);
  if (m) return [+m[1]!, +m[2]!, +m[3]!, m[4] === undefined ? 1 : +m[4]];
  m = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/.exec(t);
  if (m) return [+m[1]! * 255, +m[2]! * 255, +m[3]! * 255, m[4] === undefined ? 1 : +m[4]];
  throw new Error(`not a colour: ${text}`);
}

/** color-mix(in srgb, a p, b): premultiplied interpolation, as CSS does it. */
export function mix(a: string | Rgba, p: number, b: string | Rgba = "transparent"): Rgba {
  const x = typeof a === "string" ? parseColour(a) : a;
  const y = typeof b === "string" ? parseColour(b) : b;
  const alpha = x[3] * p + y[3] * (1 - p);
  if (alpha === 0) return [0, 0, 0, 0];
  const ch = (i: number) => (x[i]! * x[3] * p + y[i]! * y[3] * (1 - p)) / alpha;
  return [ch(0), ch(1), ch(2), alpha];
}

/** WCAG contrast of two opaque colours. */
export function contrast(a: Rgba, b: Rgba): number {
  const lum = (c: Rgba) => {
    const [r, g, bl] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    }) as [number, number, number];
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

export const editorThemes = designTokens.editorThemes as unknown as Record<string, EditorTheme>;

export interface ContrastFigure {
  theme: string;
  pair: string;
  ratio: number;
}

/** Every theme (sorted by id) × the chief pairs, read from a gallery page opened with chrome=1. */
export async function chiefContrasts(page: Page): Promise<ContrastFigure[]> {
  // Colours are read right after each change: no transition may stand between.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
  const figures: ContrastFigure[] = [];
  for (const id of Object.keys(editorThemes).sort()) {
    const dark = editorThemes[id]!.appearance === "dark";
    await page.evaluate(([theme, isDark]) => {
      window.gallery.store.set(isDark ? { appearance: "dark", darkTheme: theme } : { appearance: "light", lightTheme: theme });
    }, [id, dark] as const);
    const pairs = await page.evaluate(() => {
      // Any CSS colour (oklab, color(), rgb) as sRGB bytes, through a canvas.
      const ctx = document.createElement("canvas").getContext("2d", { willReadFrequently: true })!;
      const rgba = (text: string) => {
        ctx.clearRect(0, 0, 1, 1);
        ctx.fillStyle = text;
        ctx.fillRect(0, 0, 1, 1);
        const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
        return `rgba(${r}, ${g}, ${b}, ${a! / 255})`;
      };
      const style = (sel: string) => getComputedStyle(document.querySelector(sel)!);
      const cs = (sel: string) => {
        const s = style(sel);
        return { color: rgba(s.color), backgroundColor: rgba(s.backgroundColor) };
      };
      (document.getElementById("cells") as HTMLElement).focus();
      return {
        "cell title on the list": [cs("#cell-1 .cell-title").color, cs("#pane-list").backgroundColor],
        "selected cell on its fill": [cs("#cell-2 .cell-title").color, cs("#cell-2").backgroundColor],
        "sidebar row": [cs("#row-plain").color, cs("#pane-sidebar").backgroundColor],
        "current sidebar row": [cs("#row-current").color, cs("#pane-sidebar").backgroundColor, cs("#row-current").backgroundColor],
        // Inside a settings pane, where theme chrome recolours the accent and the text on it.
        "primary button": [cs("#pane-primary").color, cs("#pane-primary").backgroundColor],
      } as Record<string, string[]>;
    });
    for (const [pair, [fg, bg, over]] of Object.entries(pairs)) {
      const base = parseColour(bg!);
      const fill = over ? mix(parseColour(over), parseColour(over)[3], [base[0], base[1], base[2], 1]) : base;
      figures.push({ theme: id, pair, ratio: contrast(parseColour(fg!), [fill[0], fill[1], fill[2], 1]) });
    }
  }
  return figures;
}
