import { useSyncExternalStore } from "react";

/** The media query under which a browser page takes the compact layout. */
export const compactLayoutQuery = "(max-width: 699.98px)";

const subscribers = new Set<() => void>();

function notify(): void {
  for (const subscriber of [...subscribers]) subscriber();
}

/**
 * Keeps `data-layout="compact"` on `root` while `mediaQuery` matches; inside the shell the
 * attribute is removed and nothing is watched. Answers the function that stops watching.
 */
export function watchCompactLayout(root: HTMLElement, mediaQuery: string, inShell: boolean): () => void {
  if (inShell || typeof matchMedia !== "function") {
    root.removeAttribute("data-layout");
    notify();
    return () => {};
  }
  const query = matchMedia(mediaQuery);
  const apply = () => {
    if (query.matches) root.setAttribute("data-layout", "compact");
    else root.removeAttribute("data-layout");
    notify();
  };
  apply();
  query.addEventListener("change", apply);
  return () => query.removeEventListener("change", apply);
}

function subscribe(listener: () => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

function compactNow(): boolean {
  return typeof document !== "undefined" && document.documentElement.getAttribute("data-layout") === "compact";
}

/** True in the compact layout; false before boot has started watching. */
export function useCompactLayout(): boolean {
  return useSyncExternalStore(subscribe, compactNow, () => false);
}
