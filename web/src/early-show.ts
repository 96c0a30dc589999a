// The main window's early show, evaluated before the rest of the page's scripts (main.tsx imports
// it first): the window is asked for while React and the app's modules are still evaluating, so
// the engine readies its renderer beside boot rather than after the first render.
import { showMainWindowEarly } from "./shell/window.ts";
import { firstScreenAfterShow } from "./ui/first-screen.ts";

const shown = showMainWindowEarly();
if (shown) firstScreenAfterShow(shown);
