// The start-up stamps: the first animation frame after the first screen of the window rendered
// with the window shown, and the steps before it (read by the shell's start-up probe, which
// prints every "orvu:" mark).
export const firstScreenMark = "orvu:first-screen";

export type StartupStep = "app-info" | "sign-in-read" | "store-loaded" | "services-ready";

let windowShown: Promise<unknown> = Promise.resolve();

function markOnce(name: string): void {
  if (performance.getEntriesByName(name).length === 0) performance.mark(name);
}

/** The first screen waits for this show request to settle (answered or refused) before its stamp. */
export function firstScreenAfterShow(shown: Promise<unknown>): void {
  windowShown = shown.catch(() => undefined);
}

export function markFirstScreen(): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance === "undefined") return;
  void windowShown.then(() => requestAnimationFrame(() => markOnce(firstScreenMark)));
}

/** Stamps the end of a start-up step once per page. */
export function markStartupStep(step: StartupStep): void {
  if (typeof performance === "undefined" || typeof performance.mark !== "function") return;
  markOnce(`orvu:${step}`);
}
