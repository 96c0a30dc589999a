import { describe, expect, it, vi } from "vitest";
import { authCallbackParsers, type AuthCallback } from "../auth/callback.ts";
import type { DeepLink, MenuAction } from "./bindings.ts";
import { ShellEventRouter } from "./event-router.ts";
import type { ShellEventHandlers, Unlisten } from "./events.ts";

const note = (i: number): DeepLink => ({ kind: "openNote", noteId: `n${i}` });

/** A subscribe function the test resolves by hand, with the handlers of every subscription. */
function fakeSubscribe() {
  const subscriptions: { handlers: ShellEventHandlers; resolve: (stop: Unlisten) => void; reject: (e: unknown) => void; stop: ReturnType<typeof vi.fn> }[] = [];
  const subscribe = vi.fn((handlers: ShellEventHandlers) => {
    const stop = vi.fn();
    return new Promise<Unlisten>((resolve, reject) => subscriptions.push({ handlers, resolve: () => resolve(stop), reject, stop }));
  });
  return { subscribe, subscriptions };
}

function setup() {
  const auth = { handleCallback: vi.fn<(c: AuthCallback) => void>() };
  const fake = fakeSubscribe();
  const router = new ShellEventRouter(auth, { parsers: authCallbackParsers, subscribe: fake.subscribe });
  const listener = () => ({ onMenuAction: vi.fn<(a: MenuAction) => void>(), onDeepLink: vi.fn<(l: DeepLink) => void>() });
  return { auth, router, listener, ...fake };
}

describe("ShellEventRouter", () => {
  it("keeps the newest 20 links for the listener, loses menu actions, and never queues a callback", async () => {
    const { auth, router, listener, subscriptions } = setup();
    router.start();
    const { handlers } = subscriptions[0];
    for (let i = 1; i <= 25; i++) handlers.onDeepLink(note(i));
    handlers.onMenuAction("find");
    handlers.onDeepLink({ kind: "authCallback", code: "c", state: "s", iss: null });
    handlers.onDeepLink({ kind: "authCallback", state: "s" } as unknown as DeepLink);
    handlers.onAuthCallbackFailed?.({ error: "access_denied", errorDescription: "no", state: "s2", iss: "https://id.example" });
    handlers.onAuthCallbackFailed?.({ error: "access_denied", errorDescription: null, state: null, iss: null });
    expect(auth.handleCallback.mock.calls.map((c) => c[0])).toEqual([
      { state: "s", code: "c", iss: null, error: null },
      { state: "s", code: null, iss: null, error: null },
      { state: "s2", code: null, iss: "https://id.example", error: "access_denied" },
    ]);
    const first = listener();
    router.attach(first);
    expect(first.onDeepLink.mock.calls.map((c) => c[0])).toEqual(Array.from({ length: 20 }, (_, i) => note(i + 6)));
    expect(first.onMenuAction).not.toHaveBeenCalled();
    handlers.onMenuAction("settings");
    handlers.onDeepLink(note(26));
    expect(first.onMenuAction.mock.calls).toEqual([["settings"]]);
    expect(first.onDeepLink).toHaveBeenCalledTimes(21);
    // A second attach replaces the first; the first one's stale detach changes nothing.
    const detachFirst = router.attach(first);
    const second = listener();
    router.attach(second);
    detachFirst();
    handlers.onDeepLink(note(27));
    expect(second.onDeepLink.mock.calls).toEqual([[note(27)]]);
    expect(first.onDeepLink).toHaveBeenCalledTimes(21);
  });

  it("keeps routing when the sign-in service fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = fakeSubscribe();
    const failures = [() => Promise.reject(new Error("exchange failed")), () => {
      throw new Error("thrown");
    }];
    const router = new ShellEventRouter({ handleCallback: () => failures.shift()!() }, { parsers: authCallbackParsers, subscribe: fake.subscribe });
    const view = { onMenuAction: vi.fn(), onDeepLink: vi.fn() };
    router.attach(view);
    router.start();
    const { handlers } = fake.subscriptions[0];
    handlers.onDeepLink({ kind: "authCallback", code: "c", state: "s", iss: null });
    handlers.onDeepLink({ kind: "authCallback", code: "c", state: "s", iss: null });
    handlers.onDeepLink(note(1));
    expect(view.onDeepLink).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    error.mockRestore();
  });

  it("subscribes once for two starts, and afresh after a dispose", async () => {
    const { router, subscribe, subscriptions } = setup();
    const a = router.start();
    expect(router.start()).toBe(a);
    subscriptions[0].resolve(() => {});
    await a;
    router.dispose();
    expect(subscriptions[0].stop).toHaveBeenCalledTimes(1);
    router.start();
    expect(subscribe).toHaveBeenCalledTimes(2);
  });

  it("ends a subscription that resolves after dispose", async () => {
    const { router, subscriptions } = setup();
    const pending = router.start();
    router.dispose();
    subscriptions[0].resolve(() => {});
    await pending;
    expect(subscriptions[0].stop).toHaveBeenCalledTimes(1);
  });

  it("forgets a failed subscription, so the next start tries again", async () => {
    const { router, subscribe, subscriptions } = setup();
    const failed = router.start();
    subscriptions[0].reject(new Error("no bridge"));
    await expect(failed).rejects.toThrow("no bridge");
    const again = router.start();
    expect(again).not.toBe(failed);
    expect(subscribe).toHaveBeenCalledTimes(2);
  });

  it("start, dispose, start (as StrictMode mounts) delivers every drained link once", async () => {
    // Each subscription drains what the shell still holds; the first drain empties the inbox.
    const inbox = [note(1), note(2)];
    const stops: ReturnType<typeof vi.fn>[] = [];
    const subscribe = async (handlers: ShellEventHandlers) => {
      await Promise.resolve();
      for (const link of inbox.splice(0)) handlers.onDeepLink(link);
      const stop = vi.fn();
      stops.push(stop);
      return stop;
    };
    const router = new ShellEventRouter({ handleCallback: vi.fn() }, { parsers: authCallbackParsers, subscribe });
    const view = { onMenuAction: vi.fn(), onDeepLink: vi.fn() };
    router.attach(view);
    const first = router.start();
    router.dispose();
    const second = router.start();
    await Promise.all([first, second]);
    expect(view.onDeepLink.mock.calls.map((c) => c[0])).toEqual([note(1), note(2)]);
    expect(stops[0]).toHaveBeenCalledTimes(1);
    expect(stops[1]).not.toHaveBeenCalled();
  });
});
