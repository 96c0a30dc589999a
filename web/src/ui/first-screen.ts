// The start-up stamp: the first animation frame after the first screen of the window rendered.
export const firstScreenMark = "orvu:first-screen";

export function markFirstScreen(): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance === "undefined") return;
  requestAnimationFrame(() => {
    if (performance.getEntriesByName(firstScreenMark).length === 0) performance.mark(firstScreenMark);
  });
}
