// The three editor typographies.
import { uiFontFamily } from "./type-scale";

export const fontFamily = {
  ui: uiFontFamily,
  serif: ["Literata", "Literata Variable", "Iowan Old Style", "Georgia", "serif"],
  sans: ["Atkinson Hyperlegible Next", "Atkinson Hyperlegible Next Variable", ...uiFontFamily],
  mono: ["JetBrains Mono", "JetBrains Mono Variable", "SF Mono", "Cascadia Code", "Menlo", "Consolas", "monospace"],
} as const;

export type TypographyId = "mono" | "sans" | "serif";

export interface EditorTypography {
  id: TypographyId;
  name: string;
  font: { editor: { body: readonly string[]; heading: readonly string[]; code: readonly string[] } };
  size: {
    editor: {
      text: number;
      "line-height": number;
      heading: {
        "modular-scale": number;
        "line-height": number;
        "padding-top": number;
        "padding-bottom": number;
        weight: number;
      };
      code: { "size-multiplier": number };
      "column-max-width": number;
      gutter: number;
    };
  };
  headingSizes: { h1: number; h2: number; h3: number; h4: number; h5: number; h6: number };
}

const round1 = (value: number) => Math.round(value * 10) / 10;

/** h1 = t·r³, h2 = t·r², h3 = t·r (one decimal), h4–h6 = t. */
export function headingSizes(text: number, scale: number): EditorTypography["headingSizes"] {
  return {
    h1: round1(text * scale ** 3),
    h2: round1(text * scale ** 2),
    h3: round1(text * scale),
    h4: text,
    h5: text,
    h6: text,
  };
}

function typography(
  id: TypographyId,
  name: string,
  family: readonly string[],
  text: number,
  lineHeight: number,
  [scale, headingLineHeight, paddingTop, paddingBottom, weight]: [number, number, number, number, number],
  codeSize: number,
  column: number,
): EditorTypography {
  return {
    id,
    name,
    font: { editor: { body: family, heading: family, code: fontFamily.mono } },
    size: {
      editor: {
        text,
        "line-height": lineHeight,
        heading: {
          "modular-scale": scale,
          "line-height": headingLineHeight,
          "padding-top": paddingTop,
          "padding-bottom": paddingBottom,
          weight,
        },
        code: { "size-multiplier": codeSize },
        "column-max-width": column,
        gutter: 56,
      },
    },
    headingSizes: headingSizes(text, scale),
  };
}

export const editorTypography = {
  mono: typography("mono", "JetBrains Mono", fontFamily.mono, 15.5, 1.6, [1.12, 1.3, 1.4, 0.45, 700], 0.92, 736),
  sans: typography("sans", "Atkinson Hyperlegible", fontFamily.sans, 17, 1.55, [1.2, 1.2, 1.3, 0.4, 700], 0.86, 656),
  serif: typography("serif", "Literata", fontFamily.serif, 17, 1.62, [1.18, 1.22, 1.35, 0.42, 650], 0.86, 680),
};
