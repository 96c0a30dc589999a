// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { watchCompactLayout } from "./compact-layout";
import { trackVisualViewport } from "./visual-viewport";

function fakeQuery(matches: boolean) {
  const target = new EventTarget() as EventTarget & { matches: boolean; set(next: boolean): void };
  target.matches = matches;
  target.set = (next) => {
    target.matches = next;
    target.dispatchEvent(new Event("change"));
  };
  return target;
}

describe("compact layout", () => {
  it("follows the query in a browser and stops when asked", () => {
    const query = fakeQuery(true);
    vi.stubGlobal("matchMedia", () => query);
    const root = document.createElement("html");
    const stop = watchCompactLayout(root, "(max-width: 699.98px)", false);
    expect(root.getAttribute("data-layout")).toBe("compact");
    query.set(false);
    expect(root.hasAttribute("data-layout")).toBe(false);
    query.set(true);
    expect(root.getAttribute("data-layout")).toBe("compact");
    stop();
    query.set(false);
    expect(root.getAttribute("data-layout")).toBe("compact");
    vi.unstubAllGlobals();
  });

  it("is never compact inside the shell", () => {
    const matchMedia = vi.fn(() => fakeQuery(true));
    vi.stubGlobal("matchMedia", matchMedia);
    const root = document.createElement("html");
    root.setAttribute("data-layout", "compact");
    watchCompactLayout(root, "(max-width: 699.98px)", true);
    expect(root.hasAttribute("data-layout")).toBe(false);
    expect(matchMedia).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});

describe("visual viewport", () => {
  it("keeps --vvh in whole pixels and scrolls back when the keyboard pushed the viewport", () => {
    const viewport = Object.assign(new EventTarget(), { height: 812.4, offsetTop: 0 });
    const root = document.createElement("html");
    const scrollTo = vi.fn();
    const stop = trackVisualViewport(root, viewport, scrollTo);
    expect(root.style.getPropertyValue("--vvh")).toBe("812px");
    expect(scrollTo).not.toHaveBeenCalled();
    Object.assign(viewport, { height: 420.6, offsetTop: 120 });
    viewport.dispatchEvent(new Event("resize"));
    expect(root.style.getPropertyValue("--vvh")).toBe("421px");
    expect(scrollTo).toHaveBeenCalledWith(0, 0);
    stop();
    Object.assign(viewport, { height: 500 });
    viewport.dispatchEvent(new Event("scroll"));
    expect(root.style.getPropertyValue("--vvh")).toBe("421px");
    // Without a visual viewport nothing is set.
    const bare = document.createElement("html");
    trackVisualViewport(bare, null, scrollTo)();
    expect(bare.style.getPropertyValue("--vvh")).toBe("");
  });
});
