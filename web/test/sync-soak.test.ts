import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { runSoak } from "./soak/sync-soak.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer({ faultSeed: 11 });
});
afterAll(async () => {
  await peer?.close();
});
// Refused database writes and refused notes are logged as they happen; the results say the rest.
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("sync under injected faults", () => {
  const seeds = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12];
  it.each(seeds)("loses no edit of either device and doubles no note with seed %i", async (seed) => {
    const result = await runSoak(peer, seed);
    expect(result.lost, `seed ${seed} lost words`).toEqual([]);
    expect(result.duplicated, `seed ${seed}: notes on the server twice`).toBe(0);
    expect(result.divergent, `seed ${seed}: a device differs from the server`).toBe(0);
  });
});
