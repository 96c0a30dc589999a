// Small sRGB helpers for deriving theme roles and checking contrast (WCAG 2 formulas).

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

export function parseColor(text: string): Rgba {
  const hex = /^#([0-9a-f]{6})$/i.exec(text);
  if (hex) {
    const n = parseInt(hex[1], 16);
    return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255, a: 1 };
  }
  const rgba = /^rgba?\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\s*\)$/.exec(text);
  if (rgba) return { r: +rgba[1], g: +rgba[2], b: +rgba[3], a: rgba[4] === undefined ? 1 : +rgba[4] };
  throw new Error(`Unsupported colour: ${text}`);
}

export function toHex({ r, g, b }: Rgba): string {
  const part = (v: number) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, "0");
  return `#${part(r)}${part(g)}${part(b)}`.toUpperCase();
}

/** `amount` of `a` over `b` (1 gives `a`), as an opaque hex colour. */
export function mix(a: string, b: string, amount: number): string {
  const x = parseColor(a);
  const y = parseColor(b);
  return toHex({ r: x.r * amount + y.r * (1 - amount), g: x.g * amount + y.g * (1 - amount), b: x.b * amount + y.b * (1 - amount), a: 1 });
}

/** A translucent colour composited over an opaque background. */
export function over(color: string, background: string): string {
  const c = parseColor(color);
  return mix(toHex(c), background, c.a);
}

function channel(v: number): number {
  const s = v / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}

export function luminance(color: string): number {
  const { r, g, b } = parseColor(color);
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

/** Contrast ratio of an opaque foreground against an opaque background, 1 to 21. */
export function contrast(foreground: string, background: string): number {
  const a = luminance(foreground);
  const b = luminance(background);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/**
 * `color` moved toward black or white (whichever the background leaves room for) just far
 * enough to reach `ratio` against `background`; unchanged when it already does.
 */
export function ensureContrast(color: string, background: string, ratio: number): string {
  if (contrast(color, background) >= ratio) return color;
  const target = luminance(background) > 0.18 ? "#000000" : "#FFFFFF";
  for (let step = 1; step <= 40; step++) {
    const candidate = mix(target, color, step / 40);
    if (contrast(candidate, background) >= ratio) return candidate;
  }
  return target;
}

/** The colour with its alpha multiplied by `factor`, written as rgba(). */
export function fade(color: string, factor: number): string {
  const { r, g, b, a } = parseColor(color);
  return `rgba(${r}, ${g}, ${b}, ${Math.round(a * factor * 1000) / 1000})`;
}
