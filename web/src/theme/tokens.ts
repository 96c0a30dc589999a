// The design tokens: one frozen object that scripts read. The stylesheet's custom properties
// are generated from it at build time (see tokens-css.ts), so the two cannot drift.
import { deepFreeze } from "./deep-freeze";
import { editorThemes } from "./editor-themes";
import { colorRamps, presence, presenceOrder, semanticDark, semanticLight } from "./palette";
import { typeUi, typeUiMobile } from "./type-scale";
import { editorTypography, fontFamily } from "./typography";

export const designTokens = deepFreeze({
  font: {
    family: fontFamily,
    weight: { regular: 400, book: 450, medium: 500, semibold: 600, bold: 700, heavy: 800 },
  },
  type: { ui: typeUi, uiMobile: typeUiMobile },
  space: { 0: 0, 1: 4, 2: 8, 3: 12, 4: 16, 5: 20, 6: 24, 8: 32, 10: 40, 12: 48, 16: 64, 20: 80, "0_5": 2, "1_5": 6 },
  radius: { none: 0, xs: 4, sm: 6, md: 10, lg: 14, xl: 20, xxl: 28, pill: 999 },
  border: { hairline: 1, strong: 1.5, focus: 2 },
  layout: {
    sidebarWidth: 236, listWidth: 312, toolbarHeight: 52, hitDesktop: 28, hitTouchApple: 44, hitTouchAndroid: 48,
    breakpointCompact: 700, breakpointWide: 1100,
  },
  icon: { sizeSm: 16, sizeMd: 20, sizeLg: 24, grid: 24, liveArea: 20, strokeSm: 1.5, strokeMd: 1.5, strokeLg: 1.75, cornerRadius: 1.5 },
  duration: { instant: 80, fast: 140, base: 220, slow: 320, gentle: 480, presenceFade: 1600 },
  easing: {
    standard: [0.2, 0, 0, 1],
    enter: [0, 0, 0.2, 1],
    exit: [0.4, 0, 1, 1],
    emphasized: [0.3, 0, 0, 1.12],
  },
  spring: {
    snappy: { stiffness: 520, damping: 40, mass: 1 },
    smooth: { stiffness: 300, damping: 32, mass: 1 },
    bouncy: { stiffness: 380, damping: 20, mass: 1 },
  },
  motion: { scale: 1 },
  opacity: { hover: 0.06, pressed: 0.1, selected: 0.14, dragged: 0.16, disabled: 0.38, scrim: 0.32 },
  color: colorRamps,
  semantic: { light: semanticLight, dark: semanticDark },
  presence,
  presenceOrder,
  reducedMotion: { durationCap: 140, motionScale: 0, easingEmphasized: [0.2, 0, 0, 1] },
  editorThemes,
  editorTypography,
});

export type DesignTokens = typeof designTokens;
