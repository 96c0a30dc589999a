// Loads the real token stylesheet and font faces and exposes the theme module to tests.
import "virtual:design-tokens.css";
import "../../src/theme/fonts.css";
import * as theme from "../../src/theme/index";

declare global {
  interface Window {
    theme: typeof theme;
    themeReady: boolean;
  }
}
window.theme = theme;
window.themeReady = true;
