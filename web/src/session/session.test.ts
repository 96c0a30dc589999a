import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { User } from "../api/contract.ts";
import { MemoryStorage, localNote } from "../store/test-fixtures.ts";
import { AccountStore, accountLoadFailedText } from "./account-store.ts";
import { shouldClearCache } from "./cache-rules.ts";
import {
  accountDeletionKey,
  accountDeletionUrl,
  accountKey,
  clearAccountCache,
  holdsUnsentChanges,
  isDeletionPending,
  markAccountDeletion,
  pendingAccountDeletion,
  readLastUser,
  writeLastUser,
} from "./local-records.ts";
import { SharePeopleCache } from "./share-cache.ts";
import { MemoryNoteRepository } from "../store/repository.ts";

const url = "http://127.0.0.1:3000/";
const ada: User = { id: "7d3a8c4e-9f5b-4a0c-9d2e-3f4a5b6c7d8e", email: "ada@example.com", name: "Ada", image: null, emailVerified: true, createdAt: "2026-01-01T00:00:00.000Z" };
let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
});
afterEach(() => vi.unstubAllGlobals());

describe("account deletion marks", () => {
  const minute = 60_000;
  it.each([
    ["29 minutes ago", -29, true],
    ["31 minutes ago", -31, false],
    ["31 minutes in the future", 31, false],
  ])("a mark started %s is pending: %s", (_name, offset, pending) => {
    const now = 10_000_000;
    markAccountDeletion(url, "u1", now + offset * minute);
    expect(isDeletionPending(url, "u1", now)).toBe(pending);
    // A stale mark is removed, and with nothing left so is the key.
    expect(storage.getItem(accountDeletionKey) !== null).toBe(pending);
  });

  it("is only the marked user's, is kept per origin, and ignores a malformed record", () => {
    markAccountDeletion(url, "u1", 1000);
    markAccountDeletion("https://other.example/", "u9", 1000);
    expect(isDeletionPending(url, "u2", 1000)).toBe(false);
    expect(isDeletionPending(url, null, 1000)).toBe(false);
    expect(pendingAccountDeletion("https://other.example/api", 1000)?.userId).toBe("u9");
    storage.setItem(accountDeletionKey, "[1]");
    expect(pendingAccountDeletion(url, 1000)).toBeNull();
    expect(accountDeletionUrl(url)).toBe("http://127.0.0.1:3000/account/delete?from=desktop");
  });
});

describe("shouldClearCache", () => {
  it.each([
    ["a chosen sign-out", { status: "signedOut" }, false, true, true],
    ["a sign-out without an error, nothing else known", { status: "signedOut" }, false, undefined, true],
    ["a sign-out that only emptied the shared store (not chosen)", { status: "signedOut" }, false, false, false],
    ["a refused session, nothing else known", { status: "signedOut", error: "Your session ended." }, false, undefined, false],
    ["a refused session (not chosen)", { status: "signedOut", error: "Your session ended." }, false, false, false],
    // The other window's sign-out revoked the token, and this window's request met that first.
    ["a chosen sign-out this window also saw refused", { status: "signedOut", error: "Your session ended." }, false, true, true],
    ["a refused session while the account is being deleted", { status: "signedOut", error: "x" }, true, false, true],
    ["still signed in", { status: "signedIn" }, true, true, false],
    ["waiting for the browser", { status: "awaitingBrowser", url: "u", opened: true }, false, true, false],
  ] as const)("%s", (_name, state, pending, chosen, clear) => {
    expect(shouldClearCache(state, pending, chosen)).toBe(clear);
  });
});

describe("AccountStore", () => {
  it.each([
    ["a { user } record", { user: ada }, ada],
    ["a bare user object", ada, ada],
    ["a malformed user", { user: { id: 3 } }, null],
  ])("seeds its snapshot from %s", (_name, entry, user) => {
    storage.setItem(accountKey, JSON.stringify({ "http://127.0.0.1:3000": entry }));
    const store = new AccountStore({ me: vi.fn(), updateMe: vi.fn() }, url);
    expect(store.getSnapshot()).toEqual({ user, error: null, loading: true });
  });

  it.each([
    ["an error object", new Error("offline"), "offline"],
    ["a value that is not an error", "nope", accountLoadFailedText],
  ])("a refresh failing with %s keeps the user and says why", async (_name, failure, text) => {
    const store = new AccountStore({ me: vi.fn().mockRejectedValue(failure), updateMe: vi.fn() }, url);
    store.seed(ada);
    expect(await store.refresh()).toEqual(ada);
    expect(store.getSnapshot()).toEqual({ user: ada, error: text, loading: false });
  });

  it("caches the user per origin and forgets it on clear", () => {
    const store = new AccountStore({ me: vi.fn(), updateMe: vi.fn() }, url);
    store.seed(ada);
    expect(JSON.parse(storage.getItem(accountKey)!)).toEqual({ "http://127.0.0.1:3000": { user: ada } });
    store.clear();
    expect(JSON.parse(storage.getItem(accountKey)!)).toEqual({});
    expect(store.getSnapshot().user).toEqual(ada);
  });
});

describe("SharePeopleCache", () => {
  it("loads once per note, not without a server id, and again on refresh", async () => {
    const loader = vi.fn(async () => [{ id: "u", name: "Bo", role: "editor" }]);
    const cache = new SharePeopleCache(loader);
    const published = vi.fn();
    cache.subscribe(published);
    cache.request("k1", null);
    cache.request("k1", "s1");
    cache.request("k1", "s1");
    await vi.waitFor(() => expect(cache.getSnapshot().counts.get("k1")).toBe(1));
    cache.request("k1", "s1");
    expect(loader).toHaveBeenCalledTimes(1);
    cache.refresh("k1", "s1");
    await vi.waitFor(() => expect(loader).toHaveBeenCalledTimes(2));
    await vi.waitFor(() => expect(cache.getSnapshot().version).toBe(2));
    expect(cache.people("k1")).toEqual([{ id: "u", name: "Bo", role: "editor" }]);
    cache.invalidate("k1");
    expect(cache.people("k1")).toEqual([]);
    expect(published).toHaveBeenCalledTimes(2);
  });

  it("a refresh while a load is on its way loads again, and the older answer never lands over the newer", async () => {
    // The toolbar's first load is slow; the dialog removes the only person meanwhile.
    const answers: ((people: { id: string; name: string; role: string }[]) => void)[] = [];
    const cache = new SharePeopleCache(() => new Promise((resolve) => answers.push(resolve)));
    cache.request("k1", "s1");
    cache.refresh("k1", "s1");
    expect(answers).toHaveLength(2);
    answers[1]!([]);
    await vi.waitFor(() => expect(cache.getSnapshot().counts.get("k1")).toBe(0));
    answers[0]!([{ id: "u", name: "Bo", role: "editor" }]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(cache.getSnapshot().counts.get("k1")).toBe(0);
    expect(cache.people("k1")).toEqual([]);
    // And once both are in, a plain request asks nothing more.
    cache.request("k1", "s1");
    expect(answers).toHaveLength(2);
  });
});

describe("SharePeopleCache tellings", () => {
  afterEach(() => vi.useRealTimers());

  it("answers landing together are told as one, with every count in it; a later lone answer is told at once", async () => {
    vi.useFakeTimers();
    const answers: ((people: { id: string; name: string; role: string }[]) => void)[] = [];
    const cache = new SharePeopleCache(() => new Promise((resolve) => answers.push(resolve)));
    const told = vi.fn(() => cache.getSnapshot());
    cache.subscribe(told);
    for (let i = 0; i < 60; i++) cache.request(`k${i}`, `s${i}`);
    for (const [i, answer] of answers.entries()) {
      answer(i % 2 ? [] : [{ id: "u", name: "Bo", role: "editor" }]);
      await vi.advanceTimersByTimeAsync(1);
    }
    await vi.advanceTimersByTimeAsync(200);
    expect(told.mock.calls.length).toBeLessThanOrEqual(2);
    const last = told.mock.results.at(-1)!.value as ReturnType<typeof cache.getSnapshot>;
    expect(last.counts.size).toBe(60);
    expect([last.counts.get("k0"), last.counts.get("k1")]).toEqual([1, 0]);
    expect(cache.getSnapshot().version).toBe(60);

    told.mockClear();
    cache.refresh("k1", "s1");
    answers.at(-1)!([{ id: "u", name: "Bo", role: "editor" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(told).toHaveBeenCalledTimes(1);
    expect(cache.getSnapshot().counts.get("k1")).toBe(1);
  });
});

describe("the last user and the account cache", () => {
  it("names the last user per origin and clears that user's notes with the records", async () => {
    writeLastUser(url, "u1");
    expect(readLastUser("http://127.0.0.1:3000/api/v1")).toBe("u1");
    expect(readLastUser("http://localhost:3000/")).toBeNull();
    storage.setItem(accountKey, JSON.stringify({ "http://127.0.0.1:3000": { user: ada } }));
    await clearAccountCache(url);
    expect(readLastUser(url)).toBeNull();
    expect(JSON.parse(storage.getItem(accountKey)!)).toEqual({});
  });

  it.each([
    ["confirmed notes only", [localNote({ serverId: "s1" })], false],
    ["a note never sent", [localNote({ serverId: null })], true],
    ["an unsent edit", [localNote({ serverId: "s1", pending: { body: true } })], true],
  ])("a database holding %s holds unsent changes: %s", async (_name, notes, unsent) => {
    const repo = new MemoryNoteRepository();
    for (const note of notes) await repo.put(note);
    expect(await holdsUnsentChanges(url, "u1", () => repo)).toBe(unsent);
  });
});
