// Text styles of the application chrome, desktop and mobile.

export const uiFontFamily = [
  "system-ui",
  "-apple-system",
  "BlinkMacSystemFont",
  "Segoe UI Variable Text",
  "Segoe UI",
  "Roboto Flex",
  "Roboto",
  "Cantarell",
  "Noto Sans",
  "sans-serif",
] as const;

export interface TextStyle {
  fontFamily: readonly string[];
  fontSize: number;
  fontWeight: number;
  lineHeight: number;
  lineHeightPx: number;
  letterSpacing: number;
}

type Row = [size: number, weight: number, lineHeight: number, lineHeightPx: number, letterSpacing: number];

function styles<K extends string>(rows: Record<K, Row>): Record<K, TextStyle> {
  const out = {} as Record<K, TextStyle>;
  for (const key of Object.keys(rows) as K[]) {
    const [fontSize, fontWeight, lineHeight, lineHeightPx, letterSpacing] = rows[key];
    out[key] = { fontFamily: uiFontFamily, fontSize, fontWeight, lineHeight, lineHeightPx, letterSpacing };
  }
  return out;
}

export const typeUi = styles({
  caption: [11, 500, 1.27, 14, 0.06],
  footnote: [12, 400, 1.33, 16, 0],
  body: [13, 400, 1.38, 17.9, 0],
  bodyStrong: [13, 600, 1.38, 17.9, 0],
  callout: [14, 400, 1.43, 20, 0],
  headline: [15, 600, 1.33, 20, -0.1],
  title3: [17, 600, 1.29, 21.9, -0.2],
  title2: [20, 650, 1.25, 25, -0.3],
  title1: [26, 700, 1.2, 31.2, -0.5],
});

export const typeUiMobile = styles({
  caption: [12, 400, 1.33, 16, 0],
  footnote: [13, 400, 1.38, 17.9, 0],
  subheadline: [15, 400, 1.33, 20, -0.2],
  body: [17, 400, 1.29, 21.9, -0.4],
  headline: [17, 600, 1.29, 21.9, -0.4],
  title3: [20, 600, 1.25, 25, -0.4],
  title2: [22, 700, 1.27, 27.9, -0.3],
  title1: [28, 700, 1.21, 33.9, 0.3],
  largeTitle: [34, 700, 1.21, 41.1, 0.4],
});
