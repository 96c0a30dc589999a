// Slices of a long scan: with `afterPaint` nothing runs before the frame that shows what was
// just rendered, and a page without frames (hidden) goes on all the same.
import { afterEach, describe, expect, it, vi } from "vitest";
import { runInSlices } from "./scan-slices";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A frame clock that fires only when told to. */
function heldFrames() {
  const callbacks = new Map<number, FrameRequestCallback>();
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => (callbacks.set(next, callback), next++));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => callbacks.delete(id));
  return () => {
    const due = [...callbacks.values()];
    callbacks.clear();
    for (const callback of due) callback(0);
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("runInSlices after the paint", () => {
  it("waits for the frame, then steps in tasks of their own until done", async () => {
    const frame = heldFrames();
    let steps = 0;
    runInSlices(() => ++steps === 3, undefined, true);
    await tick();
    await tick();
    expect(steps).toBe(0);
    frame();
    await vi.waitFor(() => expect(steps).toBe(3));
    await tick();
    expect(steps).toBe(3);
  });

  it("cancelled before its frame, never steps", async () => {
    const frame = heldFrames();
    let steps = 0;
    const cancel = runInSlices(() => (steps++, true), undefined, true);
    cancel();
    frame();
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(steps).toBe(0);
  });

  it("on a page without frames goes on after a while", async () => {
    heldFrames();
    let steps = 0;
    runInSlices(() => (steps++, true), undefined, true);
    await vi.waitFor(() => expect(steps).toBe(1), { timeout: 2000 });
  });
});
