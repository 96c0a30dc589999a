// The live-editing soak over a few seeds (npm run soak:live runs many): full clients on one note
// under socket faults, focus changes, REST edits and unloads lose no word, double none, and end
// with equal texts. Words a clash kept only in a conflicted copy are allowed: that is the merge's
// designed way out when one writer's line changed on two roads.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { runLiveSoak } from "./soak/live-soak.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer({ collabStoreDebounceMs: 100 });
});
afterAll(async () => {
  await peer?.close();
});
// Refused sockets and dropped connections are logged by the provider and the server as they happen.
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("live editing under injected faults", () => {
  it.each([1, 2, 3, 4])("loses no word, doubles none and converges with seed %i", async (seed) => {
    const result = await runLiveSoak(peer, seed);
    expect(result.lost, `seed ${seed} lost words`).toEqual([]);
    expect(result.doubled, `seed ${seed} doubled words`).toEqual([]);
    expect(result.diverged, `seed ${seed}: the texts differ at the end`).toBe(false);
  }, 120_000);
});
