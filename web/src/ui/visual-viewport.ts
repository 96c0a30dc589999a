interface ViewportLike extends EventTarget {
  readonly height: number;
  readonly offsetTop: number;
}

/**
 * Keeps `--vvh` on `root` at the visual viewport's height in whole pixels ("812px") and scrolls
 * the window back whenever an on-screen keyboard pushed the viewport down. Answers the stop.
 */
export function trackVisualViewport(
  root: HTMLElement,
  visualViewport: ViewportLike | null | undefined,
  scrollTo: (x: number, y: number) => void,
): () => void {
  if (!visualViewport) return () => {};
  const update = () => {
    root.style.setProperty("--vvh", `${Math.round(visualViewport.height)}px`);
    if (visualViewport.offsetTop > 0) scrollTo(0, 0);
  };
  update();
  visualViewport.addEventListener("resize", update);
  visualViewport.addEventListener("scroll", update);
  return () => {
    visualViewport.removeEventListener("resize", update);
    visualViewport.removeEventListener("scroll", update);
  };
}
