// Primitive colour ramps, and the light and dark semantic colours of the chrome.

export const colorRamps = {
  ink: {
    0: "#FFFFFF", 25: "#FAFAF8", 50: "#F3F4F0", 100: "#E8EAE4", 200: "#D6D9D1", 300: "#B9BDB3", 400: "#92978C",
    500: "#62675C", 600: "#4F5349", 700: "#3B3F37", 800: "#292C26", 850: "#20221E", 900: "#191B17", 950: "#111310",
  },
  moss: {
    50: "#F0F5E9", 100: "#DFEAD0", 200: "#C2D6A5", 300: "#A3C277", 400: "#84A853", 500: "#668B3C", 600: "#4E7030",
    700: "#3E5A27", 800: "#31471F", 900: "#243418", 950: "#151F0E",
  },
  peat: { 700: "#3A342A", 800: "#2A2620", 850: "#211E19", 900: "#191713", 950: "#12100D" },
  indigo: {
    50: "#EEF0FB", 100: "#DEE2F7", 200: "#BEC5EF", 300: "#9AA5E6", 400: "#7381D9", 500: "#5262C7", 600: "#3949AB",
    700: "#2D3A8C", 800: "#242E6E", 900: "#1C2352", 950: "#11152F",
  },
  weld: {
    50: "#FFF9E3", 100: "#FEF0B9", 200: "#FBE38C", 300: "#F5D25D", 400: "#EBBD36", 500: "#D6A31D", 600: "#A97C0E",
    700: "#82600F", 800: "#5E4610", 900: "#3D2E0E",
  },
  green: { 50: "#ECF7EF", 100: "#D3EEDB", 300: "#86CF9C", 500: "#2F9257", 600: "#24774A", 700: "#1C5E3B", 900: "#10331F" },
  red: { 50: "#FDEEEE", 100: "#FAD8D9", 300: "#F09A9D", 500: "#D2434B", 600: "#B3343C", 700: "#8F2930", 900: "#4D1519" },
  plum: { 300: "#D49BE0", 600: "#8B3A9C", 700: "#702E80" },
} as const;

/** One layer of a box shadow, in px. */
export interface ShadowLayer {
  x: number;
  y: number;
  blur: number;
  spread: number;
  color: string;
  inset?: boolean;
}

const shadow = (x: number, y: number, blur: number, spread: number, color: string, inset = false): ShadowLayer =>
  inset ? { x, y, blur, spread, color, inset } : { x, y, blur, spread, color };

export const semanticLight = {
  surface: {
    window: "#F3F4F0", sidebar: "#EEF0EA", list: "#FAFAF8", editor: "#FFFFFF", raised: "#FFFFFF", overlay: "#FFFFFF",
    sunken: "#F3F4F0", glassTint: "rgba(255, 255, 255, 0.72)",
  },
  text: {
    primary: "#191B17", secondary: "#4F5349", tertiary: "#62675C", disabled: "#92978C", onAccent: "#FFFFFF",
    link: "#4E7030", accent: "#3E5A27",
  },
  border: { subtle: "#E8EAE4", default: "#D6D9D1", strong: "#B9BDB3", input: "#80857A" },
  accent: { default: "#4E7030", hover: "#3E5A27", pressed: "#31471F", subtle: "#F0F5E9", onSubtle: "#3E5A27" },
  selection: {
    listFocused: "#4E7030", listFocusedText: "#FFFFFF", listUnfocused: "#E8EAE4", text: "rgba(102, 139, 60, 0.24)",
  },
  focus: { ring: "#668B3C" },
  status: {
    success: "#24774A", successSubtle: "#ECF7EF", warning: "#82600F", warningSubtle: "#FFF9E3", danger: "#B3343C",
    dangerSubtle: "#FDEEEE",
  },
  overlay: { scrim: "rgba(17, 19, 16, 0.32)", hover: "rgba(25, 27, 23, 0.06)", pressed: "rgba(25, 27, 23, 0.1)" },
  elevation: {
    1: [shadow(0, 1, 2, 0, "rgba(17, 19, 16, 0.06)"), shadow(0, 0, 0, 1, "rgba(17, 19, 16, 0.04)")],
    2: [
      shadow(0, 6, 16, -4, "rgba(17, 19, 16, 0.12)"),
      shadow(0, 1, 3, 0, "rgba(17, 19, 16, 0.06)"),
      shadow(0, 0, 0, 1, "rgba(17, 19, 16, 0.05)"),
    ],
    3: [
      shadow(0, 20, 48, -12, "rgba(17, 19, 16, 0.22)"),
      shadow(0, 3, 8, 0, "rgba(17, 19, 16, 0.06)"),
      shadow(0, 0, 0, 1, "rgba(17, 19, 16, 0.05)"),
    ],
    4: [
      shadow(0, 32, 80, -16, "rgba(21, 31, 14, 0.3)"),
      shadow(0, 4, 12, 0, "rgba(17, 19, 16, 0.08)"),
      shadow(0, 0, 0, 1, "rgba(17, 19, 16, 0.06)"),
    ],
  },
};

export const semanticDark: typeof semanticLight = {
  surface: {
    window: "#141310", sidebar: "#1B1A16", list: "#171612", editor: "#161511", raised: "#211F1A", overlay: "#26241E",
    sunken: "#100F0C", glassTint: "rgba(30, 28, 23, 0.7)",
  },
  text: {
    primary: "#ECE9E1", secondary: "#ADA99D", tertiary: "#928E82", disabled: "#5F5C53", onAccent: "#151F0E",
    link: "#B2D387", accent: "#C2DCA0",
  },
  border: { subtle: "#26241E", default: "#322F28", strong: "#433F36", input: "#77736A" },
  accent: { default: "#A3C873", hover: "#B2D387", pressed: "#93BA62", subtle: "#283320", onSubtle: "#CFE5B2" },
  selection: {
    listFocused: "#4E7030", listFocusedText: "#FFFFFF", listUnfocused: "#2A2822", text: "rgba(141, 191, 90, 0.3)",
  },
  focus: { ring: "#A3C873" },
  status: {
    success: "#86CF9C", successSubtle: "#15291E", warning: "#F5D25D", warningSubtle: "#2B2412", danger: "#F09A9D",
    dangerSubtle: "#2E1719",
  },
  overlay: { scrim: "rgba(0, 0, 0, 0.5)", hover: "rgba(255, 255, 255, 0.06)", pressed: "rgba(255, 255, 255, 0.1)" },
  elevation: {
    1: [shadow(0, 1, 2, 0, "rgba(0, 0, 0, 0.4)"), shadow(0, 0, 0, 1, "rgba(255, 255, 255, 0.05)", true)],
    2: [shadow(0, 8, 20, -4, "rgba(0, 0, 0, 0.5)"), shadow(0, 0, 0, 1, "rgba(255, 255, 255, 0.08)", true)],
    3: [shadow(0, 24, 56, -12, "rgba(0, 0, 0, 0.6)"), shadow(0, 0, 0, 1, "rgba(255, 255, 255, 0.09)", true)],
    4: [shadow(0, 36, 90, -16, "rgba(0, 0, 0, 0.7)"), shadow(0, 0, 0, 1, "rgba(255, 255, 255, 0.1)", true)],
  },
};

export const presence = {
  labelOnLight: "#FFFFFF",
  labelOnDark: "#111310",
  cobalt: { onLight: "#1F5FD1", onDark: "#7DA8FF" },
  teal: { onLight: "#0B7470", onDark: "#4FD1C5" },
  fern: { onLight: "#2E7A31", onDark: "#82D884" },
  amber: { onLight: "#9A5200", onDark: "#FFB547" },
  vermilion: { onLight: "#BF3A0C", onDark: "#FF8E62" },
  rose: { onLight: "#BE2450", onDark: "#FF7FA0" },
  orchid: { onLight: "#A02F99", onDark: "#F08BE6" },
  violet: { onLight: "#6A3CCB", onDark: "#B9A0FF" },
  agent: { onLight: "#525568", onDark: "#B7B9CC" },
} as const;

export const presenceOrder = ["cobalt", "teal", "fern", "amber", "vermilion", "rose", "orchid", "violet"] as const;
