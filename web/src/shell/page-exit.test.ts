// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { onPageExit, runPageExit } from "./page-exit";

describe("page exit", () => {
  const stops: Array<() => void> = [];
  const register = (...args: Parameters<typeof onPageExit>) => stops.push(onPageExit(...args));
  afterEach(() => {
    for (const stop of stops.splice(0)) stop();
    delete (window as { __ORVU__?: unknown }).__ORVU__;
  });

  it.each(["beforeunload", "pagehide"])("runs commit handlers before flush handlers on %s", (type) => {
    const order: string[] = [];
    register(() => order.push("flush 1"), { phase: "flush" });
    register(() => order.push("commit 1"), { phase: "commit" });
    register(() => order.push("commit 2"), { phase: "commit" });
    window.dispatchEvent(new Event(type));
    expect(order).toEqual(["commit 1", "commit 2", "flush 1"]);
  });

  it("runs every handler when one throws, and none once removed", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const ran: string[] = [];
    register(() => {
      throw new Error("broken view");
    }, { phase: "commit" });
    const stop = onPageExit(() => ran.push("removed"), { phase: "flush" });
    register(() => ran.push("flush"), { phase: "flush" });
    stop();
    window.dispatchEvent(new Event("pagehide"));
    expect(ran).toEqual(["flush"]);
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });

  it("answers the shell's close request once every returned promise has settled", async () => {
    let handler: (() => unknown) | null = null;
    const unsubscribe = vi.fn();
    (window as { __ORVU__?: unknown }).__ORVU__ = {
      onCloseRequested: (h: () => unknown) => {
        handler = h;
        return unsubscribe;
      },
    };
    let release!: () => void;
    const flushed = new Promise<void>((resolve) => (release = resolve));
    const order: string[] = [];
    register(() => order.push("commit"), { phase: "commit" });
    register(() => flushed.then(() => order.push("flushed")), { phase: "flush" });
    register(() => Promise.reject(new Error("refused")), { phase: "flush" });
    expect(handler).not.toBeNull();
    let settled = false;
    const answer = Promise.resolve(handler!()).then(() => (settled = true));
    await Promise.resolve();
    expect(order).toEqual(["commit"]);
    expect(settled).toBe(false);
    release();
    await answer;
    expect(order).toEqual(["commit", "flushed"]);
    // The shell subscription goes with the last handler.
    for (const stop of stops.splice(0)) stop();
    expect(unsubscribe).toHaveBeenCalledOnce();
  });

  it("can be run directly", async () => {
    const ran = vi.fn();
    register(ran, { phase: "flush" });
    await runPageExit();
    expect(ran).toHaveBeenCalledOnce();
  });
});
