import { inShell, invokeShell } from "./bridge.ts";

/** Shows the window the page runs in; outside the shell there is nothing to show. */
export async function showCurrentWindow(): Promise<void> {
  if (inShell()) await invokeShell("plugin:window|show");
}

/**
 * Shows the main window as soon as its page starts, or answers null in any other window or
 * outside the shell. The web engine readies its renderer only once the view is on screen
 * (hundreds of milliseconds on a software renderer); asked at once it does so while the page
 * still reads the shell and renders, instead of after. Until its first frame the window shows
 * the empty view a later show shows too.
 */
export function showMainWindowEarly(): Promise<void> | null {
  if (!inShell() || window.__ORVU__?.windowLabel !== "main") return null;
  return showCurrentWindow();
}
