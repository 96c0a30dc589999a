// The main window's early show, evaluated before the rest of the page's scripts (main.tsx imports
// it first): the window is asked for while React and the app's modules are still evaluating, so
// the engine readies its renderer beside boot rather than after the first render.
import { showMainWindowEarly } from "./shell/window.ts";
import { applyStoredLookEarly } from "./theme/preference-record.ts";
import { firstScreenAfterShow } from "./ui/first-screen.ts";

// The first frame of a shown window already has the user's appearance and theme, not the
// system's: the stored look goes onto the document before the window is asked for.
applyStoredLookEarly();
const shown = showMainWindowEarly();
if (shown) firstScreenAfterShow(shown);
