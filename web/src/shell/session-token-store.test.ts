import { describe, expect, it } from "vitest";
import { withEarlyRead, type SessionTokenStore } from "./session-token-store.ts";

/** A keyring whose reads answer what it holds when asked, counted. */
function keyring(held: string | null, failFirst = false) {
  let value = held;
  let reads = 0;
  const store: SessionTokenStore = {
    get: async () => {
      reads++;
      if (failFirst && reads === 1) throw Object.assign(new Error("locked"), { kind: "secureStorageDenied" });
      return value;
    },
    set: async (token) => void (value = token),
    clear: async () => void (value = null),
  };
  return { store, reads: () => reads };
}

describe("withEarlyRead", () => {
  it("asks the keyring at once, and the first get takes that answer without asking again", async () => {
    const k = keyring("old");
    const store = withEarlyRead(k.store);
    expect(k.reads()).toBe(1);
    expect(await store.get()).toBe("old");
    expect(k.reads()).toBe(1);
    expect(await store.get()).toBe("old");
    expect(k.reads()).toBe(2);
  });

  // A write or clear before the first get makes the early answer stale: the get must see it.
  it.each([
    ["a set", (s: SessionTokenStore) => s.set("new"), "new"],
    ["a clear", (s: SessionTokenStore) => s.clear(), null],
  ])("after %s the first get reads the keyring again", async (_what, change, expected) => {
    const k = keyring("old");
    const store = withEarlyRead(k.store);
    await change(store);
    expect(await store.get()).toBe(expected);
  });

  it("hands a failed early read to the first get only, unhandled by nobody", async () => {
    const k = keyring("kept", true);
    const store = withEarlyRead(k.store);
    // Let the failure settle before anyone asks: it must wait for the first get.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(store.get()).rejects.toMatchObject({ kind: "secureStorageDenied" });
    expect(await store.get()).toBe("kept");
  });
});
