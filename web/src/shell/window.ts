import { inShell, invokeShell } from "./bridge.ts";

/** Shows the window the page runs in; outside the shell there is nothing to show. */
export async function showCurrentWindow(): Promise<void> {
  if (inShell()) await invokeShell("plugin:window|show");
}
