import { afterEach, describe, expect, it, vi } from "vitest";
import { createStateHolder } from "./auth-state.ts";
import { DevAuth, devSessionKey } from "./dev-auth.ts";

/** Local storage in memory; `broken` makes every call throw, as a locked-down browser does. */
function memoryStorage(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  const storage = {
    broken: false,
    getItem: (k: string) => (storage.broken ? fail() : (map.get(k) ?? null)),
    setItem: (k: string, v: string) => (storage.broken ? fail() : void map.set(k, v)),
    removeItem: (k: string) => (storage.broken ? fail() : void map.delete(k)),
    map,
  };
  return storage;
}
const fail = (): never => {
  throw new DOMException("denied", "SecurityError");
};

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("DevAuth", () => {
  // "invalidateFirst": a refusal of the request that carried "dev-session-1".
  type Step = "init" | "signIn" | "cancel" | "signOut" | "invalidate" | "invalidateFirst" | "resync" | "handleCallback";
  const cases: { name: string; stored?: string; broken?: boolean; steps: Step[]; between?: (s: ReturnType<typeof memoryStorage>) => void; status: string; token: RegExp | string | null; kept?: boolean }[] = [
    { name: "init with a stored token", stored: "dev-session-1", steps: ["init"], status: "signedIn", token: "dev-session-1" },
    { name: "init with nothing stored", steps: ["init"], status: "signedOut", token: null },
    { name: "init when storage throws", stored: "dev-session-1", broken: true, steps: ["init"], status: "signedOut", token: null },
    { name: "signIn", steps: ["init", "signIn"], status: "signedIn", token: /^dev-session-[0-9a-f-]{36}$/, kept: true },
    { name: "signIn when storage throws", broken: true, steps: ["init", "signIn"], status: "signedIn", token: /^dev-session-/ },
    { name: "cancel keeps the token", steps: ["init", "signIn", "cancel"], status: "signedOut", token: /^dev-session-/, kept: true },
    { name: "handleCallback does nothing", steps: ["init", "handleCallback"], status: "signedOut", token: null },
    { name: "signOut forgets and removes", steps: ["init", "signIn", "signOut"], status: "signedOut", token: null, kept: false },
    { name: "invalidate signs out without a text", steps: ["init", "signIn", "invalidate"], status: "signedOut", token: null, kept: false },
    { name: "a refusal of the token held signs out", stored: "dev-session-1", steps: ["init", "invalidateFirst"], status: "signedOut", token: null, kept: false },
    { name: "a refusal of a token given out before the latest sign-in keeps it", stored: "dev-session-1", steps: ["init", "signIn", "invalidateFirst"], status: "signedIn", token: /^dev-session-[0-9a-f-]{36}$/, kept: true },
    { name: "resync after another page signed out", steps: ["init", "signIn", "resync"], between: (s) => s.map.clear(), status: "signedOut", token: null },
    { name: "resync adopts another page's token", stored: "dev-session-a", steps: ["init", "resync"], between: (s) => s.map.set(devSessionKey, "dev-session-b"), status: "signedIn", token: "dev-session-b" },
    { name: "resync when storage throws keeps the token", stored: "dev-session-a", steps: ["init", "resync"], between: (s) => (s.broken = true), status: "signedIn", token: "dev-session-a" },
    { name: "resync while signed out adopts a token without signing in", steps: ["init", "resync"], between: (s) => s.map.set(devSessionKey, "dev-session-c"), status: "signedOut", token: "dev-session-c" },
  ];

  it.each(cases)("$name", async ({ stored, broken, steps, between, status, token, kept }) => {
    const storage = memoryStorage(stored ? { [devSessionKey]: stored } : {});
    storage.broken = !!broken;
    vi.stubGlobal("localStorage", storage);
    const auth = new DevAuth();
    expect(auth.kind).toBe("dev");
    expect(auth.getState()).toEqual({ status: "loading" });
    for (const [i, step] of steps.entries()) {
      if (i === steps.length - 1) between?.(storage);
      if (step === "handleCallback") await auth.handleCallback();
      else if (step === "invalidateFirst") auth.invalidate("dev-session-1");
      else await auth[step]();
    }
    expect(auth.getState()).toEqual({ status });
    const got = await auth.getToken();
    if (token instanceof RegExp) expect(got).toMatch(token);
    else expect(got).toBe(token);
    if (kept !== undefined) expect(storage.map.get(devSessionKey) ?? null).toBe(kept ? got : null);
  });

  it("without local storage at all still signs in for the page", async () => {
    vi.stubGlobal("localStorage", undefined);
    const auth = new DevAuth();
    await auth.init();
    await auth.signIn();
    expect(await auth.getToken()).toMatch(/^dev-session-/);
  });
});

describe("state holder", () => {
  it("calls listeners after every set, also with an equal value, until removed", () => {
    const holder = createStateHolder(1);
    const seen: number[] = [];
    const remove = holder.subscribe((v) => seen.push(v));
    holder.set(2);
    holder.set(2);
    remove();
    holder.set(3);
    expect(seen).toEqual([2, 2]);
    expect(holder.get()).toBe(3);
  });
});
