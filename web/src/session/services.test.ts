// createSessionServices and dispose with recording fakes: the order of the steps, and the
// session's rules for an unknown user, another user's notes and the reason a session ended.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ApiClient } from "../api/client.ts";
import type { User } from "../api/contract.ts";
import type { AuthService } from "../auth/auth-service.ts";
import { MemoryStorage, localNote } from "../store/test-fixtures.ts";
import { NoteStore } from "../store/note-store.ts";
import { MemoryNoteRepository } from "../store/repository.ts";
import type { SyncEngine } from "../sync/sync-engine.ts";
import type { PreferenceStore } from "../theme/preference-store.ts";
import { defaultPreferences } from "../theme/preferences.ts";
import type { ShortcutStore } from "../shortcuts/store.ts";
import type { WindowRelay } from "../shell/relay.ts";
import type { RelayMessage, RelayMessageInput } from "../shell/relay-message.ts";
import { readLastUser, writeLastUser } from "./local-records.ts";
import { createSessionServices, storedSessionMeWaitMs, type SessionServicesOptions } from "./services.ts";

const url = "http://127.0.0.1:3000/";
const user = (id: string): User => ({ id, email: `${id}@example.com`, name: id.toUpperCase(), image: null, emailVerified: true, createdAt: "2026-01-01T00:00:00.000Z" });

interface World {
  log: string[];
  posted: RelayMessageInput[];
  relayListeners: ((m: RelayMessage) => void)[];
  repos: Map<string, MemoryNoteRepository>;
  me: () => Promise<User>;
  auth: AuthService;
  options: SessionServicesOptions;
}

function world(): World {
  const log: string[] = [];
  const posted: RelayMessageInput[] = [];
  const relayListeners: ((m: RelayMessage) => void)[] = [];
  const repos = new Map<string, MemoryNoteRepository>();
  const w = { log, posted, relayListeners, repos, me: async () => user("ada") } as World;
  const api = {
    me: () => (log.push("me"), w.me()),
    updateMe: vi.fn(),
    listShares: vi.fn(async () => []),
    listActivity: vi.fn(async () => ({ items: [] })),
    listVersions: vi.fn(async () => ({ items: [] })),
  } as unknown as ApiClient;
  const listeners = new Set<() => void>();
  const sync = {
    subscribe: (l: () => void) => (listeners.add(l), () => listeners.delete(l)),
    getStatus: () => ({ phase: "idle", lastSyncedAt: null, pending: 0, error: null, problems: 0, stuck: 0 }),
    onNotice: () => () => undefined,
    hold: () => log.push("sync.hold"),
    showHeldBy: () => undefined,
    start: () => log.push("sync.start"),
    syncNow: async () => void log.push("sync.now"),
    dispose: () => log.push("sync.dispose"),
  } as unknown as SyncEngine;
  w.auth = {
    kind: "native",
    getState: () => ({ status: "signedIn" }),
    subscribe: () => () => undefined,
    init: async () => undefined,
    signIn: async () => undefined,
    cancel: () => undefined,
    handleCallback: async () => undefined,
    signOut: async () => void log.push("auth.signOut"),
    getToken: async () => "t",
    invalidate: () => undefined,
    resync: async () => void log.push("auth.resync"),
  };
  w.options = {
    info: { productName: "Orvu", version: "1", platform: "linux", deepLinkSchemes: ["orvu"], apiBaseUrl: url, apiBaseUrlIsDefault: false, secureStorageAvailable: true, windowChrome: { titleBar: "native", backdrop: "none", settings: "window" } },
    auth: w.auth,
    prefs: { get: () => defaultPreferences, isSystemDark: () => false } as unknown as PreferenceStore,
    shortcuts: {} as ShortcutStore,
    platform: { liveTransport: () => ({ connect: vi.fn() as never, dispose: () => log.push("transport.dispose") }) },
    make: {
      api: () => api,
      repository: (_url, id) => {
        log.push(`repo:${id}`);
        if (!repos.has(id)) repos.set(id, new MemoryNoteRepository());
        return repos.get(id)!;
      },
      store: (repo) => {
        const store = new NoteStore(repo);
        const load = store.load.bind(store);
        store.load = () => (log.push("store.load"), load());
        const flush = store.flush.bind(store);
        store.flush = () => (log.push("store.flush"), flush());
        const reset = store.reset.bind(store);
        store.reset = () => (log.push("store.reset"), reset());
        return store;
      },
      sync: () => (log.push("sync.new"), sync),
      relay: () =>
        ({
          post: (m: RelayMessageInput) => (posted.push(m), log.push(`relay.post:${m.type}`)),
          on: (l: (m: RelayMessage) => void) => (relayListeners.push(l), () => log.push("relay.off")),
          dispose: () => log.push("relay.dispose"),
        }) as unknown as WindowRelay,
      events: () => new EventTarget(),
    },
  };
  return w;
}

beforeEach(() => vi.stubGlobal("localStorage", new MemoryStorage()));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("createSessionServices", () => {
  it("builds in order and takes it down in order, clearing the cache only when asked", async () => {
    const w = world();
    const session = await createSessionServices(w.options);
    // The user first; then what was written before any user was known is looked at; then the notes.
    expect(w.log).toEqual(["me", "repo:unknown-account", "repo:ada", "store.load", "sync.new", "sync.start"]);
    expect(readLastUser(url)).toBe("ada");
    w.log.length = 0;
    await session.dispose({ clearCache: true });
    expect(w.log).toEqual(["relay.off", "relay.post:session-changed", "relay.dispose", "transport.dispose", "sync.dispose", "store.flush", "store.reset"]);
    expect(w.posted.at(-1)).toEqual({ type: "session-changed", reason: "ended" });
  });

  it.each([
    ["a sign-out or an ended session", {}, [{ type: "session-changed", reason: "ended" }]],
    // The page reloads onto another server: the Settings window must not re-read the sign-in.
    ["a reload onto another server", { announce: false }, []],
  ])("tells the Settings window at a take-down for %s", async (_name, options, told) => {
    const w = world();
    const session = await createSessionServices(w.options);
    w.posted.length = 0;
    await session.dispose({ clearCache: false, ...options });
    expect(w.posted.filter((m) => m.type === "session-changed")).toEqual(told);
    expect(w.log).toContain("relay.dispose");
  });

  it("says signedOut to the other window only after a sign-out made in this one", async () => {
    const w = world();
    const session = await createSessionServices(w.options);
    expect(session.end.reason()).toBe("ended");
    await session.services.auth.signOut();
    expect(w.log).toContain("auth.signOut");
    expect(session.end.reason()).toBe("signedOut");
    await session.dispose({ clearCache: true });
    expect(w.posted.at(-1)).toEqual({ type: "session-changed", reason: "signedOut" });
  });

  it("counts a sign-out announced by the other window as chosen and signs out too; an ended one is only re-read", async () => {
    const w = world();
    const session = await createSessionServices(w.options);
    w.relayListeners.forEach((l) => l({ type: "session-changed", reason: "ended" }));
    expect(session.end.reason()).toBe("ended");
    expect(w.log.filter((e) => e.startsWith("auth."))).toEqual(["auth.resync"]);
    w.relayListeners.forEach((l) => l({ type: "session-changed", reason: "signedOut" }));
    expect(session.end.reason()).toBe("signedOut");
    expect(w.log.filter((e) => e.startsWith("auth."))).toEqual(["auth.resync", "auth.signOut"]);
    await session.dispose({ clearCache: false });
  });

  it("keeps the last user's notes when another user signs in while some are unsent", async () => {
    for (const [pending, kept] of [
      [{ body: true } as const, true],
      [{}, false],
    ] as const) {
      const w = world();
      writeLastUser(url, "bo");
      const bo = new MemoryNoteRepository();
      await bo.put(localNote({ serverId: "s1", pending }));
      w.repos.set("bo", bo);
      const session = await createSessionServices(w.options);
      expect((await bo.loadAll()).length).toBe(kept ? 1 : 0);
      expect(readLastUser(url)).toBe("ada");
      await session.dispose({ clearCache: false });
    }
  });

  it("with a stored session waits 3 s for the user, opens the last user's notes, and starts sync only when the user answers", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
    const w = world();
    writeLastUser(url, "ada");
    let answer!: (u: User) => void;
    w.me = () => new Promise((resolve) => (answer = resolve));
    const building = createSessionServices(w.options);
    await vi.advanceTimersByTimeAsync(storedSessionMeWaitMs);
    const session = await building;
    expect(w.log).toContain("repo:ada");
    expect(w.log).not.toContain("sync.start");
    answer(user("ada"));
    await vi.waitFor(() => expect(w.log).toContain("sync.start"));
    await session.dispose({ clearCache: false });
  });

  it("a late answer naming another user than the notes opened asks for a rebuild on that user", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
    const w = world();
    writeLastUser(url, "ada");
    let answer!: (u: User) => void;
    w.me = () => new Promise((resolve) => (answer = resolve));
    const building = createSessionServices(w.options);
    await vi.advanceTimersByTimeAsync(storedSessionMeWaitMs);
    const session = await building;
    const rebuild = vi.fn();
    session.end.onRebuild(rebuild);
    answer(user("bo"));
    await vi.waitFor(() => expect(rebuild).toHaveBeenCalledWith(user("bo")));
    expect(w.log).not.toContain("sync.start");
    await session.dispose({ clearCache: false });
  });

  it("after a sign-in made in the window waits for the user before opening any database", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval"] });
    const w = world();
    writeLastUser(url, "bo");
    let answer!: (u: User) => void;
    w.me = () => new Promise((resolve) => (answer = resolve));
    const building = createSessionServices({ ...w.options, freshSignIn: true });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(w.log.filter((e) => e.startsWith("repo:"))).toEqual([]);
    answer(user("ada"));
    const session = await building;
    expect(w.log).toContain("sync.start");
    expect(session.services.account.getSnapshot().user?.id).toBe("ada");
    await session.dispose({ clearCache: false });
  });
});
