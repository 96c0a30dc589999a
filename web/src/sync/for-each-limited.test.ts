import { describe, expect, it } from "vitest";
import { forEachLimited } from "./for-each-limited.ts";

const tick = () => new Promise((r) => setTimeout(r, 1));

describe("forEachLimited", () => {
  it("keeps at most `limit` calls in flight and takes items in order", async () => {
    let inFlight = 0;
    let most = 0;
    const started: number[] = [];
    await forEachLimited([1, 2, 3, 4, 5, 6, 7], 3, async (n) => {
      started.push(n);
      most = Math.max(most, ++inFlight);
      await tick();
      inFlight--;
    });
    expect(started).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(most).toBe(3);
  });

  it("takes no new item after a failure and rejects only once the running calls settled", async () => {
    const settled: number[] = [];
    const started: number[] = [];
    const run = forEachLimited([1, 2, 3, 4, 5, 6], 3, async (n) => {
      started.push(n);
      if (n === 1) throw new Error("first");
      await tick();
      await tick();
      settled.push(n);
      if (n === 2) throw new Error("second");
    });
    await expect(run).rejects.toThrow("first");
    expect(started).toEqual([1, 2, 3]);
    expect(settled).toEqual([2, 3]);
  });

  it("does nothing for no items", async () => {
    await expect(forEachLimited([], 4, async () => {})).resolves.toBeUndefined();
  });
});
