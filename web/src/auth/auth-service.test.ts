import { afterEach, expect, it, vi } from "vitest";
import { withSignOutHook } from "./auth-service.ts";
import { DevAuth, devSessionKey } from "./dev-auth.ts";

afterEach(() => {
  vi.unstubAllGlobals();
});

it("calls through the hooked record change the service itself, and only a sign-out is told, before it happens", async () => {
  const map = new Map<string, string>();
  vi.stubGlobal("localStorage", { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), removeItem: (k: string) => void map.delete(k) });
  const auth = new DevAuth();
  const heldWhenTold: (string | null)[] = [];
  const hooked = withSignOutHook(auth, () => heldWhenTold.push(map.get(devSessionKey) ?? null));
  expect(hooked.kind).toBe("dev");
  const seen: string[] = [];
  const stop = hooked.subscribe((s) => seen.push(s.status));

  await hooked.init();
  await hooked.signIn();
  const token = await auth.getToken();
  expect(token).toMatch(/^dev-session-/);
  expect(await hooked.getToken()).toBe(token);
  map.set(devSessionKey, "dev-session-other");
  await hooked.resync();
  expect(await auth.getToken()).toBe("dev-session-other");
  // A refusal carries its token through: a stale one is no news, the held one ends the session.
  hooked.invalidate(token);
  expect(auth.getState()).toEqual({ status: "signedIn" });
  expect(heldWhenTold).toEqual([]);

  await hooked.signOut();
  expect(heldWhenTold).toEqual(["dev-session-other"]);
  expect(await auth.getToken()).toBeNull();
  expect(auth.getState()).toEqual({ status: "signedOut" });
  stop();
  await auth.signIn();
  expect(seen).toEqual(["signedOut", "signedIn", "signedOut"]);
});
