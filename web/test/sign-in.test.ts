// The native sign-in service against the local peer's authorization server, with a fake secret
// store and the browser's part done by fetch.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { challengeOf, createPkce } from "../src/auth/pkce.ts";
import { memoryLocks, refreshLockName, type SessionLocks } from "../src/auth/refresh-lock.ts";
import { NativeAuth, scope } from "../src/auth/native-auth.ts";
import { signInTexts } from "../src/auth/texts.ts";
import type { AuthCallback } from "../src/auth/callback.ts";
import type { AuthState } from "../src/auth/auth-state.ts";
import type { IpcErrorKind } from "../src/shell/bindings.ts";
import { browse, callbackOf, fakeSecrets, gatedFetch, revokeRequests, tokenRequests, type FakeSecrets } from "./auth-support.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer({ devMode: true });
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});
afterEach(() => {
  vi.useRealTimers();
});

interface Setup {
  auth: NativeAuth;
  secrets: FakeSecrets;
  opened: string[];
  clock: { now: number };
}

function nativeAuth(options: { secrets?: FakeSecrets; fetch?: typeof fetch; locks?: SessionLocks; baseUrl?: string; clock?: { now: number } } = {}): Setup {
  const secrets = options.secrets ?? fakeSecrets();
  const opened: string[] = [];
  const clock = options.clock ?? { now: Date.now() };
  const auth = new NativeAuth({
    apiBaseUrl: options.baseUrl ?? `${peer.url}/`,
    secrets,
    openUrl: async (url) => {
      opened.push(url);
      return true;
    },
    fetch: options.fetch,
    now: () => clock.now,
    locks: options.locks,
  });
  return { auth, secrets, opened, clock };
}

/** Starts a sign-in and answers the callback the browser would bring back. */
async function throughBrowser(setup: Setup, choice = "ada"): Promise<AuthCallback> {
  await setup.auth.signIn();
  return callbackOf(await browse(peer, setup.opened.at(-1)!, choice));
}

async function signedIn(options: Parameters<typeof nativeAuth>[0] = {}, choice = "ada"): Promise<Setup> {
  const setup = nativeAuth(options);
  await setup.auth.init();
  await setup.auth.handleCallback(await throughBrowser(setup, choice));
  expect(setup.auth.getState()).toEqual({ status: "signedIn" });
  return setup;
}

const meAs = async (token: string | null) => {
  const res = await fetch(`${peer.url}/api/v1/me`, { headers: token ? { authorization: `Bearer ${token}` } : {} });
  return res.ok ? ((await res.json()) as { name: string }).name : res.status;
};
const stored = (secrets: FakeSecrets) => (secrets.value === null ? null : JSON.parse(secrets.value));

describe("PKCE", () => {
  it("gives the RFC 7636 challenge for its verifier", async () => {
    expect(await challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  it("makes a 64-character verifier, its 43-character challenge and a 22-character state, fresh each time", async () => {
    const [a, b] = [await createPkce(), await createPkce()];
    for (const attempt of [a, b]) {
      expect(attempt.verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
      expect(attempt.challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
      expect(attempt.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
      expect(attempt.challenge).toBe(await challengeOf(attempt.verifier));
    }
    expect(a.verifier).not.toBe(b.verifier);
    expect(a.state).not.toBe(b.state);
  });
});

describe("authorization URL", () => {
  it("carries eight parameters in order, the scope form-encoded, from the base URL's origin only", async () => {
    const setup = nativeAuth({ baseUrl: `${peer.url}/some/path/` });
    await setup.auth.signIn();
    const url = setup.opened[0];
    expect(url.startsWith(`${peer.url}/api/auth/oauth2/authorize?`)).toBe(true);
    const query = new URL(url).searchParams;
    expect([...query.keys()]).toEqual(["response_type", "client_id", "redirect_uri", "scope", "code_challenge", "code_challenge_method", "state", "resource"]);
    expect(Object.fromEntries(query)).toMatchObject({
      response_type: "code",
      client_id: "orvu-native",
      redirect_uri: "orvu://auth/callback",
      scope,
      code_challenge_method: "S256",
      resource: `${peer.url}/api`,
    });
    expect(url).toContain("&scope=openid+profile+email+offline_access+notes%3Aread+notes%3Awrite+notes%3Adelete+sharing%3Amanage&");
    expect(setup.auth.getState()).toEqual({ status: "awaitingBrowser", url, opened: true });
  });

  it("says when the browser could not be opened", async () => {
    for (const openUrl of [async () => false, async () => Promise.reject(new Error("no browser"))]) {
      const auth = new NativeAuth({ apiBaseUrl: peer.url, secrets: fakeSecrets(), openUrl });
      await auth.signIn();
      expect(auth.getState()).toMatchObject({ status: "awaitingBrowser", opened: false });
    }
  });
});

describe("callback checks", () => {
  const iss = () => `${peer.url}/api/auth`;
  const flip = (s: string) => s.slice(0, -1) + (s.endsWith("A") ? "B" : "A");
  const cases: { name: string; change: (cb: AuthCallback) => AuthCallback | null; faults?: object[]; expected: string | "unchanged" }[] = [
    { name: "a state off by one character", change: (cb) => ({ ...cb, state: flip(cb.state) }), expected: "unchanged" },
    { name: "a state of another length", change: (cb) => ({ ...cb, state: cb.state + "x" }), expected: "unchanged" },
    { name: "no attempt pending", change: () => null, expected: "unchanged" },
    { name: "no issuer", change: (cb) => ({ ...cb, iss: null }), expected: signInTexts.unverified },
    { name: "an empty issuer", change: (cb) => ({ ...cb, iss: "" }), expected: signInTexts.unverified },
    { name: "a foreign issuer", change: (cb) => ({ ...cb, iss: "http://evil.example/api/auth" }), expected: signInTexts.foreignIssuer },
    { name: "the issuer with a trailing slash", change: (cb) => ({ ...cb, iss: `${iss()}/` }), expected: signInTexts.foreignIssuer },
    { name: "access_denied", change: (cb) => ({ ...cb, code: null, error: "access_denied" }), expected: signInTexts.cancelledInBrowser },
    { name: "access_denied without issuer", change: (cb) => ({ ...cb, code: null, iss: null, error: "access_denied" }), expected: signInTexts.unverified },
    { name: "a lower-case error code", change: (cb) => ({ ...cb, code: null, error: "temporarily_unavailable" }), expected: "The server couldn’t complete the sign-in (temporarily_unavailable). Try again." },
    { name: "a 40-letter error code", change: (cb) => ({ ...cb, code: null, error: "a".repeat(40) }), expected: `The server couldn’t complete the sign-in (${"a".repeat(40)}). Try again.` },
    { name: "a 41-letter error code", change: (cb) => ({ ...cb, code: null, error: "a".repeat(41) }), expected: signInTexts.serverFailedPlain },
    { name: "an upper-case error code", change: (cb) => ({ ...cb, code: null, error: "Server_error" }), expected: signInTexts.serverFailedPlain },
    { name: "a hyphen in the error code", change: (cb) => ({ ...cb, code: null, error: "server-error" }), expected: signInTexts.serverFailedPlain },
    { name: "no code", change: (cb) => ({ ...cb, code: null }), expected: signInTexts.incomplete },
    { name: "an empty code", change: (cb) => ({ ...cb, code: "" }), expected: signInTexts.incomplete },
    { name: "a token answer of 400", change: (cb) => cb, faults: [{ path: "token$", status: 400 }], expected: "The server refused the sign-in (400)." },
    { name: "no answer from the token endpoint", change: (cb) => cb, faults: [{ path: "token$", drop: "before" }], expected: signInTexts.offline },
    { name: "a token answer that is not JSON", change: (cb) => cb, faults: [{ path: "token$", malformed: true }], expected: signInTexts.failed },
    { name: "a token answer without an access token", change: (cb) => cb, faults: [{ path: "token$", body: { token_type: "Bearer" } }], expected: signInTexts.failed },
  ];

  it.each(cases)("$name → $expected", async ({ change, faults, expected }) => {
    const setup = nativeAuth();
    await setup.auth.init();
    const real = await throughBrowser(setup);
    const callback = change(real);
    peer.control.faultRules({ rules: (faults ?? []) as never });
    peer.control.clearLog();
    const before = setup.auth.getState();
    if (callback === null) {
      // The attempt is gone (as after a reload); the real answer then changes nothing.
      setup.auth.cancel();
      const cancelled = setup.auth.getState();
      await setup.auth.handleCallback(real);
      expect(setup.auth.getState()).toBe(cancelled);
      expect(tokenRequests(peer)).toHaveLength(0);
      return;
    }
    await setup.auth.handleCallback(callback);
    if (expected === "unchanged") {
      expect(setup.auth.getState()).toBe(before);
      expect(tokenRequests(peer)).toHaveLength(0);
      // The attempt is still there for its real answer.
      peer.control.faultRules({ rules: [] });
      await setup.auth.handleCallback(real);
      expect(setup.auth.getState()).toEqual({ status: "signedIn" });
      return;
    }
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: expected });
    expect(setup.secrets.value).toBeNull();
    // The attempt is forgotten: the same answer again is ignored.
    const after = setup.auth.getState();
    peer.control.faultRules({ rules: [] });
    await setup.auth.handleCallback(real);
    expect(setup.auth.getState()).toBe(after);
  });

  it("a Deny at the real page ends with the cancelled text", async () => {
    const setup = nativeAuth();
    await setup.auth.handleCallback(await throughBrowser(setup, "deny"));
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.cancelledInBrowser });
  });
});

describe("a full sign-in", () => {
  it("exchanges the code without cookies and keeps the session in the secret store", async () => {
    const setup = nativeAuth();
    await setup.auth.init();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    const callback = await throughBrowser(setup, "bo");
    expect(setup.auth.getState()).toMatchObject({ status: "awaitingBrowser" });
    await setup.auth.handleCallback(callback);
    expect(setup.auth.getState()).toEqual({ status: "signedIn" });
    const session = stored(setup.secrets);
    expect(Object.keys(session)).toEqual(["accessToken", "refreshToken", "expiresAt"]);
    expect(session.expiresAt).toBe(setup.clock.now + 3600_000);
    expect(await meAs(await setup.auth.getToken())).toBe("Bo Marsh");
    const [exchange] = tokenRequests(peer, "authorization_code");
    expect(Object.keys(exchange.body as object)).toEqual(["grant_type", "code", "redirect_uri", "client_id", "code_verifier", "resource"]);

    // Another start of the app reads it back.
    const again = nativeAuth({ secrets: setup.secrets });
    await again.auth.init();
    expect(again.auth.getState()).toEqual({ status: "signedIn" });
    expect(await again.auth.getToken()).toBe(session.accessToken);
  });
});

describe("getToken", () => {
  it.each([
    { left: 61_000, refreshes: false },
    { left: 59_000, refreshes: true },
    { left: -5_000, refreshes: true },
  ])("with $left ms left refreshes: $refreshes", async ({ left, refreshes }) => {
    const setup = await signedIn();
    const first = stored(setup.secrets);
    setup.clock.now = first.expiresAt - left;
    const token = await setup.auth.getToken();
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(refreshes ? 1 : 0);
    expect(token === first.accessToken).toBe(!refreshes);
    expect(await meAs(token)).toBe("Ada Lovelace");
    if (refreshes) expect(stored(setup.secrets)).toMatchObject({ accessToken: token, expiresAt: setup.clock.now + 3600_000 });
  });

  it("parallel callers share one refresh", async () => {
    const setup = await signedIn();
    setup.clock.now = stored(setup.secrets).expiresAt;
    const tokens = await Promise.all([setup.auth.getToken(), setup.auth.getToken(), setup.auth.getToken()]);
    expect(new Set(tokens).size).toBe(1);
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(1);
    // Settled, it is forgotten: the next expiry refreshes again.
    setup.clock.now = stored(setup.secrets).expiresAt;
    await setup.auth.getToken();
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(2);
  });

  it.each([
    { status: 503, ends: false },
    { status: 400, ends: true },
    { status: 401, ends: true },
  ])("a refresh answered $status ends the session: $ends", async ({ status, ends }) => {
    const setup = await signedIn();
    const first = stored(setup.secrets);
    setup.clock.now = first.expiresAt;
    peer.control.faultRules({ rules: [{ path: "token$", status }] });
    const token = await setup.auth.getToken();
    if (ends) {
      expect(token).toBeNull();
      expect(setup.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.sessionEnded });
      await vi.waitFor(() => expect(setup.secrets.value).toBeNull());
      expect(revokeRequests(peer)).toHaveLength(0);
    } else {
      expect(token).toBe(first.accessToken);
      expect(setup.auth.getState()).toEqual({ status: "signedIn" });
      expect(stored(setup.secrets)).toEqual(first);
    }
  });

  it("a refresh with no answer keeps the current token", async () => {
    const setup = await signedIn();
    const first = stored(setup.secrets);
    setup.clock.now = first.expiresAt;
    peer.control.faultRules({ rules: [{ path: "token$", drop: "before" }] });
    expect(await setup.auth.getToken()).toBe(first.accessToken);
    expect(setup.auth.getState()).toEqual({ status: "signedIn" });
  });

  it("an answer without expires_in stores no expiry and never refreshes", async () => {
    peer.control.faultRules({ rules: [{ path: "token$", count: 1, body: { access_token: "ada-token", token_type: "Bearer", refresh_token: "r-1" } }] });
    const setup = await signedIn();
    expect(stored(setup.secrets)).toEqual({ accessToken: "ada-token", refreshToken: "r-1", expiresAt: null });
    setup.clock.now += 1000 * 24 * 3600_000;
    expect(await setup.auth.getToken()).toBe("ada-token");
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(0);
  });

  it("a refresh answer without a refresh token keeps the one held", async () => {
    peer.control.oauth({ rotate: false });
    const setup = await signedIn();
    const first = stored(setup.secrets);
    setup.clock.now = first.expiresAt;
    const token = await setup.auth.getToken();
    expect(stored(setup.secrets)).toMatchObject({ accessToken: token, refreshToken: first.refreshToken });
  });
});

describe("sign-out", () => {
  it("revokes the refresh token, after which REST answers 401, and empties the store", async () => {
    const setup = await signedIn();
    const token = (await setup.auth.getToken())!;
    const { refreshToken } = stored(setup.secrets);
    await setup.auth.signOut();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    expect(setup.secrets.value).toBeNull();
    expect(await setup.auth.getToken()).toBeNull();
    expect(revokeRequests(peer).map((r) => r.body)).toEqual([{ token: refreshToken, token_type_hint: "refresh_token", client_id: "orvu-native" }]);
    expect(await meAs(token)).toBe(401);
  });

  it("a 401 of a request sent before the sign-out finished leaves it a sign-out, without the session-ended text", async () => {
    const setup = await signedIn();
    const out = setup.auth.signOut();
    // Refused while the revocation is on its way: the session has ended, but by the user's choice.
    setup.auth.invalidate();
    await out;
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    setup.auth.invalidate();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    expect(setup.secrets.value).toBeNull();
  });

  it("sends no revocation without a refresh token, and passes a failed clear on after signing out", async () => {
    peer.control.faultRules({ rules: [{ path: "token$", count: 1, body: { access_token: "ada-token", expires_in: 3600 } }] });
    const setup = await signedIn();
    setup.secrets.failing.clear = "secureStorageDenied";
    await expect(setup.auth.signOut()).rejects.toMatchObject({ kind: "secureStorageDenied" });
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    expect(revokeRequests(peer)).toHaveLength(0);
  });

  it("a failed revocation still signs out", async () => {
    const setup = await signedIn();
    peer.control.faultRules({ rules: [{ path: "revoke$", drop: "before" }] });
    await setup.auth.signOut();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    expect(setup.secrets.value).toBeNull();
  });
});

describe("a refusal of an older token", () => {
  // The answer to a request sent with a token the service has let go of since arrives late
  // (a busy machine, a slow server): it says nothing about what the service holds now.
  const cases: { name: string; since: (setup: Setup, old: string) => Promise<void> }[] = [
    {
      name: "a sign-in begun after the session ended",
      since: async (setup, old) => {
        setup.auth.invalidate(old);
        await setup.auth.signIn();
      },
    },
    {
      name: "a sign-in made after the session ended",
      since: async (setup, old) => {
        setup.auth.invalidate(old);
        await setup.auth.handleCallback(await throughBrowser(setup));
      },
    },
    {
      name: "a refresh",
      since: async (setup) => {
        setup.clock.now = stored(setup.secrets).expiresAt;
        await setup.auth.getToken();
      },
    },
  ];

  it.each(cases)("leaves $name as it is; a refusal of the token held then ends it", async ({ since }) => {
    const setup = await signedIn();
    const old = (await setup.auth.getToken())!;
    await since(setup, old);
    const state = setup.auth.getState();
    const kept = setup.secrets.value;
    setup.auth.invalidate(old);
    setup.auth.invalidate(null);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(setup.auth.getState()).toEqual(state);
    expect(setup.secrets.value).toBe(kept);
    if (state.status === "awaitingBrowser") await setup.auth.handleCallback(callbackOf(await browse(peer, setup.opened.at(-1)!, "ada")));
    expect(setup.auth.getState()).toEqual({ status: "signedIn" });
    const token = (await setup.auth.getToken())!;
    expect(token).not.toBe(old);
    expect(await meAs(token)).toBe("Ada Lovelace");
    setup.auth.invalidate(token);
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.sessionEnded });
  });
});

describe("init", () => {
  const session = JSON.stringify({ accessToken: "a", refreshToken: null, expiresAt: null, extra: 1 });
  it.each<{ name: string; value?: string | null; fail?: IpcErrorKind; expected: AuthState }>([
    { name: "a stored session", value: session, expected: { status: "signedIn" } },
    { name: "nothing stored", value: null, expected: { status: "signedOut" } },
    { name: "JSON of another shape", value: '{"accessToken":""}', expected: { status: "signedOut" } },
    { name: "text that is not JSON", value: "not json", expected: { status: "signedOut", error: signInTexts.storageUnreadable } },
    { name: "a denied read", fail: "secureStorageDenied", expected: { status: "signedOut", error: signInTexts.storageDenied } },
    { name: "no secure storage", fail: "secureStorageUnavailable", expected: { status: "signedOut", error: signInTexts.storageUnavailable } },
    { name: "a store failure", fail: "internal", expected: { status: "signedOut", error: signInTexts.storageUnreadable } },
    { name: "an invalid stored token", fail: "invalidInput", expected: { status: "signedOut", error: signInTexts.storageUnreadable } },
  ])("$name", async ({ value, fail, expected }) => {
    const secrets = fakeSecrets(value ?? null);
    if (fail) secrets.failing.get = fail;
    const { auth } = nativeAuth({ secrets });
    expect(auth.getState()).toEqual({ status: "loading" });
    await auth.init();
    expect(auth.getState()).toEqual(expected);
    expect(await auth.getToken()).toBe(expected.status === "signedIn" ? "a" : null);
  });
});

describe("resync", () => {
  it("adopts another window's session, signs out when the store is empty, ignores failures", async () => {
    const setup = await signedIn();
    const other = { accessToken: "bo-token", refreshToken: null, expiresAt: null };
    setup.secrets.value = JSON.stringify(other);
    await setup.auth.resync();
    expect(await setup.auth.getToken()).toBe("bo-token");
    setup.secrets.failing.get = "secureStorageDenied";
    await setup.auth.resync();
    expect(setup.auth.getState()).toEqual({ status: "signedIn" });
    setup.secrets.failing.get = undefined;
    setup.secrets.value = null;
    await setup.auth.resync();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
    expect(await setup.auth.getToken()).toBeNull();
    // Only a signed-in window looks.
    setup.secrets.value = JSON.stringify(other);
    await setup.auth.resync();
    expect(setup.auth.getState()).toEqual({ status: "signedOut" });
  });
});

describe("mends", () => {
  it("without secure storage the sign-in completes and lasts for the run", async () => {
    const secrets = fakeSecrets();
    secrets.failing = { get: "secureStorageUnavailable", set: "secureStorageUnavailable", clear: "secureStorageUnavailable" };
    const setup = nativeAuth({ secrets });
    await setup.auth.init();
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.storageUnavailable });
    await setup.auth.handleCallback(await throughBrowser(setup));
    expect(setup.auth.getState()).toEqual({ status: "signedIn" });
    expect(await meAs(await setup.auth.getToken())).toBe("Ada Lovelace");
    // A refresh keeps working in memory too.
    setup.clock.now += 3600_000;
    expect(await meAs(await setup.auth.getToken())).toBe("Ada Lovelace");
    expect(tokenRequests(peer, "refresh_token")).toHaveLength(1);
  });

  it("another failure to save ends signed out with its message, forgets the session and revokes it", async () => {
    const secrets = fakeSecrets();
    secrets.failing.set = "secureStorageDenied";
    const setup = nativeAuth({ secrets });
    await setup.auth.init();
    await setup.auth.handleCallback(await throughBrowser(setup));
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: "secure storage is locked or access was denied" });
    expect(await setup.auth.getToken()).toBeNull();
    await vi.waitFor(() => expect(revokeRequests(peer)).toHaveLength(1));
    expect(peer.state.grants).toHaveLength(0);
  });

  it.each(["cancel", "signOut", "invalidate"] as const)("an exchange settling after %s stores nothing and revokes what it got", async (end) => {
    const gate = gatedFetch();
    const setup = nativeAuth({ fetch: gate.fetch });
    await setup.auth.init();
    const callback = await throughBrowser(setup);
    gate.hold();
    const exchange = setup.auth.handleCallback(callback);
    await vi.waitFor(() => expect(gate.held).toBe(1));
    if (end === "cancel") setup.auth.cancel();
    else if (end === "signOut") await setup.auth.signOut();
    else setup.auth.invalidate();
    const ended = setup.auth.getState();
    gate.release();
    await exchange;
    expect(setup.auth.getState()).toBe(ended);
    expect(setup.secrets.value).toBeNull();
    expect(await setup.auth.getToken()).toBeNull();
    await vi.waitFor(() => expect(peer.state.grants).toHaveLength(0));
  });

  it.each(["signOut", "invalidate"] as const)("a refresh settling after %s writes nothing back and revokes its new token", async (end) => {
    const gate = gatedFetch();
    const setup = await signedIn({ fetch: gate.fetch });
    setup.clock.now = stored(setup.secrets).expiresAt;
    gate.hold();
    const refreshing = setup.auth.getToken();
    await vi.waitFor(() => expect(gate.held).toBe(1));
    if (end === "signOut") {
      const out = setup.auth.signOut();
      gate.release();
      await out;
    } else {
      setup.auth.invalidate();
      gate.release();
    }
    expect(await refreshing).toBeNull();
    await vi.waitFor(() => expect(peer.state.grants).toHaveLength(0));
    expect(setup.secrets.value).toBeNull();
    expect(setup.secrets.writes.filter((w) => w !== "<clear>")).toHaveLength(1);
  });

  it("exchange, refresh and revocation give up after 30 s without an answer", async () => {
    // Answers nothing until the caller gives up.
    const hanging = ((_input: RequestInfo | URL, init?: RequestInit) =>
      new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal!.reason)))) as typeof fetch;
    const setup = nativeAuth({ fetch: hanging });
    await setup.auth.init();
    await setup.auth.signIn();
    const callback = callbackOf(await browse(peer, setup.opened[0]));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const exchange = setup.auth.handleCallback(callback);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(setup.auth.getState()).toMatchObject({ status: "awaitingBrowser" });
    await vi.advanceTimersByTimeAsync(1);
    await exchange;
    expect(setup.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.offline });

    const secrets = fakeSecrets(JSON.stringify({ accessToken: "old", refreshToken: "r", expiresAt: setup.clock.now }));
    const held = nativeAuth({ secrets, fetch: hanging, clock: setup.clock });
    await held.auth.init();
    const token = held.auth.getToken();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await token).toBe("old");
    const out = held.auth.signOut();
    await vi.advanceTimersByTimeAsync(30_000);
    await out;
    expect(held.auth.getState()).toEqual({ status: "signedOut" });
    expect(secrets.value).toBeNull();
  });

  describe("windows refreshing together", () => {
    it("serialised by the lock: one refresh grant, the other window adopts what it stored", async () => {
      const locks = memoryLocks();
      const first = await signedIn({ locks });
      const second = nativeAuth({ secrets: first.secrets, locks, clock: first.clock });
      await second.auth.init();
      first.clock.now = stored(first.secrets).expiresAt;
      const [a, b] = await Promise.all([first.auth.getToken(), second.auth.getToken()]);
      expect(a).toBe(b);
      expect(tokenRequests(peer, "refresh_token")).toHaveLength(1);
      for (const window of [first, second]) expect(window.auth.getState()).toEqual({ status: "signedIn" });
      expect(await meAs(a)).toBe("Ada Lovelace");
      expect(stored(first.secrets).accessToken).toBe(a);
    });

    it("after a refused refresh a window adopts a stored session with another refresh token", async () => {
      const first = await signedIn();
      const own = stored(first.secrets);
      // Another window signed in anew a little earlier by its clock; this window's grant ends.
      const second = await signedIn({ secrets: first.secrets, clock: { now: first.clock.now - 10_000 } }, "ada");
      peer.control.revoke({ token: own.refreshToken });
      first.clock.now = own.expiresAt;
      const token = await first.auth.getToken();
      expect(token).toBe(await second.auth.getToken());
      expect(first.auth.getState()).toEqual({ status: "signedIn" });
      expect(await meAs(token)).toBe("Ada Lovelace");
    });

    it("a new sign-in in one window outlasts another window's check of the session refused before", async () => {
      const locks = memoryLocks();
      const first = await signedIn({ locks });
      // The second window's store answers a read late, with what was stored when it was asked.
      const late: (() => void)[] = [];
      const slow: FakeSecrets = {
        ...first.secrets,
        get: () => {
          const value = first.secrets.value;
          return new Promise((resolve) => late.push(() => resolve(value)));
        },
      };
      const second = nativeAuth({ secrets: slow, locks, clock: first.clock });
      const init = second.auth.init();
      late.shift()!();
      await init;
      // Refused in the second window: its check reads the store under the lock, and answers late.
      second.auth.invalidate();
      await vi.waitFor(() => expect(late).toHaveLength(1));
      // Meanwhile the user signs in again in the first window.
      const signing = first.auth.handleCallback(await throughBrowser(first));
      const writes = first.secrets.writes.length;
      // Time for the exchange to be stored, which should wait for the lock instead.
      await vi.waitFor(() => expect(first.secrets.writes.length).toBeGreaterThan(writes), { timeout: 500 }).catch(() => undefined);
      late.shift()!();
      await signing;
      await locks.request(refreshLockName, async () => {});
      expect(first.auth.getState()).toEqual({ status: "signedIn" });
      const token = await first.auth.getToken();
      expect(stored(first.secrets)?.accessToken).toBe(token);
      expect(await meAs(token)).toBe("Ada Lovelace");
    });

    it("invalidate clears the store only while it holds the refused session", async () => {
      const locks = memoryLocks();
      const first = await signedIn({ locks });
      const second = await signedIn({ secrets: first.secrets, locks });
      const seconds = first.secrets.value;
      first.auth.invalidate();
      expect(first.auth.getState()).toEqual({ status: "signedOut", error: signInTexts.sessionEnded });
      // The check runs under the lock: once a later holder gets it, the check is done.
      await locks.request(refreshLockName, async () => {});
      expect(first.secrets.value).toBe(seconds);
      second.auth.invalidate();
      await locks.request(refreshLockName, async () => {});
      expect(first.secrets.value).toBeNull();
    });
  });
});
