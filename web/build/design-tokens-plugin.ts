// Serves the stylesheet's custom-property section, generated from the design tokens, as the
// CSS module "virtual:design-tokens.css", so the stylesheet and the object cannot drift.
import type { Plugin } from "vite";
import { designTokensCss } from "../src/theme/tokens-css";

const publicId = "virtual:design-tokens.css";
const resolvedId = "\0virtual:design-tokens.css";

export function designTokensPlugin(): Plugin {
  return {
    name: "orvu-design-tokens",
    resolveId(id) {
      return id === publicId ? resolvedId : undefined;
    },
    load(id) {
      return id === resolvedId ? designTokensCss() : undefined;
    },
  };
}
