// The peer's authorization server, spoken to over HTTP as a browser and a client would: the
// authorize page and its choice, the token endpoint's code and refresh grants, revocation, and
// what REST and the collaboration socket then accept. Its clock is moved by replacing the peer
// state's `now`.
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { bareClient, until } from "./collab-client.ts";

let peer: Peer;
let offsetMs = 0;
beforeAll(async () => {
  peer = await startTestPeer({ devMode: true });
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
  offsetMs = 0;
  peer.state.now = () => new Date(Date.now() + offsetMs).toISOString();
});

const scope = "openid profile email offline_access notes:read notes:write notes:delete sharing:manage";

function pkce() {
  const verifier = randomBytes(48).toString("base64url");
  return { verifier, challenge: createHash("sha256").update(verifier).digest("base64url"), state: randomBytes(16).toString("base64url") };
}

function authorizeParams(challenge: string, state: string, overrides: Record<string, string | null | undefined> = {}) {
  const params: Record<string, string | null | undefined> = {
    response_type: "code",
    client_id: "orvu-native",
    redirect_uri: "orvu://auth/callback",
    scope,
    code_challenge: challenge,
    code_challenge_method: "S256",
    state,
    resource: `${peer.url}/api`,
    ...overrides,
  };
  return new URLSearchParams(Object.entries(params).filter((e): e is [string, string] => typeof e[1] === "string"));
}

const getAuthorize = (query: URLSearchParams) => fetch(`${peer.url}/api/auth/oauth2/authorize?${query}`, { redirect: "manual" });

/** The authorize page's choice as a browser makes it: the account of that first name, or Deny. */
async function choose(page: string, choice: string): Promise<URL> {
  const request = /name="request" value="([^"]+)"/.exec(page)![1];
  const form = new URLSearchParams({ request });
  if (choice === "deny") form.set("deny", "1");
  else form.set("account", peer.state.data.users.find((u) => u.name.split(" ")[0].toLowerCase() === choice)!.id);
  const res = await fetch(`${peer.url}/api/auth/oauth2/authorize`, { method: "POST", body: form, redirect: "manual" });
  expect(res.status).toBe(303);
  return new URL(res.headers.get("location")!);
}

const post = (path: string, form: Record<string, string>) =>
  fetch(`${peer.url}/api/auth/oauth2/${path}`, { method: "POST", body: new URLSearchParams(form) });

/** A code for `who`, with the attempt it belongs to. */
async function codeFor(who = "ada") {
  const attempt = pkce();
  const page = await (await getAuthorize(authorizeParams(attempt.challenge, attempt.state))).text();
  const callback = await choose(page, who);
  return { ...attempt, code: callback.searchParams.get("code")! };
}

const exchangeForm = (code: string, verifier: string, overrides: Record<string, string> = {}) => ({
  grant_type: "authorization_code",
  code,
  redirect_uri: "orvu://auth/callback",
  client_id: "orvu-native",
  code_verifier: verifier,
  resource: `${peer.url}/api`,
  ...overrides,
});

async function signIn(who = "ada") {
  const { code, verifier } = await codeFor(who);
  const res = await post("token", exchangeForm(code, verifier));
  expect(res.status).toBe(200);
  return (await res.json()) as { access_token: string; refresh_token?: string; expires_in: number; token_type: string };
}

const refreshForm = (token: string) => ({ grant_type: "refresh_token", refresh_token: token, client_id: "orvu-native", resource: `${peer.url}/api` });
const me = (token: string) => fetch(`${peer.url}/api/v1/me`, { headers: { authorization: `Bearer ${token}` } }).then((r) => r.status);

describe("authorize page", () => {
  it("offers the demo account first, then every account, and Deny; names are escaped and there is no script", async () => {
    peer.control.addUser({ name: `<img src=x onerror="alert(1)">&Eve`, token: "eve-token" });
    const { challenge, state } = pkce();
    const res = await getAuthorize(authorizeParams(challenge, state));
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toMatch(/^text\/html/);
    expect(res.headers.get("cache-control")).toBe("no-store");
    const page = await res.text();
    const names = [...page.matchAll(/>Continue as ([^<]*)</g)].map((m) => m[1]);
    expect(names).toEqual(["Dev User", "Ada Lovelace", "Bo Marsh", "&#60;img src=x onerror=&#34;alert(1)&#34;&#62;&#38;Eve"]);
    expect(page).toContain(">Deny<");
    expect(page).not.toMatch(/<script|onerror="/i);
    // The form carries the stored request's id, never the request itself.
    expect(page).not.toContain(challenge);
    expect(page).not.toContain(state);
  });

  it.each([
    { name: "an unknown client", overrides: { client_id: "someone-else" } },
    { name: "a redirect that is not registered", overrides: { redirect_uri: "https://evil.example/cb" } },
    { name: "no redirect", overrides: { redirect_uri: null } },
  ])("shows an error page and never redirects for $name", async ({ overrides }) => {
    const { challenge, state } = pkce();
    const res = await getAuthorize(authorizeParams(challenge, state, overrides));
    expect(res.status).toBe(400);
    expect(res.headers.get("location")).toBeNull();
    expect(await res.text()).toContain("cannot be served");
  });

  it.each([
    { name: "the plain method", overrides: { code_challenge_method: "plain" }, error: "invalid_request" },
    { name: "no method", overrides: { code_challenge_method: null }, error: "invalid_request" },
    { name: "a 42-character challenge", overrides: { code_challenge: "a".repeat(42) }, error: "invalid_request" },
    { name: "a scope beyond the app's", overrides: { scope: `${scope} admin` }, error: "invalid_scope" },
    { name: "another resource", overrides: { resource: "http://elsewhere.example/api" }, error: "invalid_target" },
    { name: "the implicit flow", overrides: { response_type: "token" }, error: "unsupported_response_type" },
  ])("redirects $name back with $error, the state and the issuer", async ({ overrides, error }) => {
    const { challenge, state } = pkce();
    const res = await getAuthorize(authorizeParams(challenge, state, overrides));
    expect(res.status).toBe(303);
    const back = new URL(res.headers.get("location")!);
    expect(`${back.protocol}//${back.host}${back.pathname}`).toBe("orvu://auth/callback");
    expect(Object.fromEntries(back.searchParams)).toMatchObject({ error, state, iss: `${peer.url}/api/auth` });
    expect(back.searchParams.has("code")).toBe(false);
  });

  it("answers a choice with the code, the state and the issuer; Deny with access_denied; a request id once", async () => {
    const { challenge, state } = pkce();
    const page = await (await getAuthorize(authorizeParams(challenge, state))).text();
    const callback = await choose(page, "bo");
    expect([...callback.searchParams.keys()]).toEqual(["code", "state", "iss"]);
    expect(callback.searchParams.get("code")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(callback.searchParams.get("state")).toBe(state);
    expect(callback.searchParams.get("iss")).toBe(`${peer.url}/api/auth`);
    // The same page submitted again finds no request.
    const again = await fetch(`${peer.url}/api/auth/oauth2/authorize`, { method: "POST", body: new URLSearchParams({ request: /value="([^"]+)"/.exec(page)![1], account: peer.state.data.users[0].id }), redirect: "manual" });
    expect(again.status).toBe(400);

    const denied = await choose(await (await getAuthorize(authorizeParams(challenge, state))).text(), "deny");
    expect(Object.fromEntries(denied.searchParams)).toEqual({ error: "access_denied", state, iss: `${peer.url}/api/auth` });
  });
});

describe("token endpoint", () => {
  it("exchanges a code for tokens of the chosen account, uncached", async () => {
    const { code, verifier } = await codeFor("bo");
    const res = await post("token", exchangeForm(code, verifier));
    expect(res.status).toBe(200);
    expect(res.headers.get("cache-control")).toBe("no-store");
    const body = await res.json();
    expect(body).toMatchObject({ token_type: "Bearer", expires_in: 3600, access_token: expect.any(String), refresh_token: expect.any(String) });
    const user = await fetch(`${peer.url}/api/v1/me`, { headers: { authorization: `Bearer ${body.access_token}` } }).then((r) => r.json());
    expect(user.name).toBe("Bo Marsh");
  });

  it.each([
    { name: "a wrong verifier", form: (c: Code) => exchangeForm(c.code, pkce().verifier), status: 400, error: "invalid_grant", spends: true },
    { name: "a verifier too short", form: (c: Code) => exchangeForm(c.code, c.verifier.slice(0, 42)), status: 400, error: "invalid_request", spends: true },
    { name: "another redirect", form: (c: Code) => exchangeForm(c.code, c.verifier, { redirect_uri: "orvu://auth/other" }), status: 400, error: "invalid_grant", spends: true },
    { name: "another resource", form: (c: Code) => exchangeForm(c.code, c.verifier, { resource: "http://elsewhere.example/api" }), status: 400, error: "invalid_target", spends: true },
    { name: "another client", form: (c: Code) => exchangeForm(c.code, c.verifier, { client_id: "x" }), status: 401, error: "invalid_client", spends: false },
    { name: "an unknown code", form: (c: Code) => exchangeForm("nope", c.verifier), status: 400, error: "invalid_grant", spends: false },
    { name: "no code", form: (c: Code) => { const { code: _, ...rest } = exchangeForm(c.code, c.verifier); return rest; }, status: 400, error: "invalid_request", spends: false },
    { name: "an unknown grant type", form: (c: Code) => exchangeForm(c.code, c.verifier, { grant_type: "password" }), status: 400, error: "unsupported_grant_type", spends: false },
    { name: "a code 61 s old", form: (c: Code) => ((offsetMs = 61_000), exchangeForm(c.code, c.verifier)), status: 400, error: "invalid_grant", spends: true },
  ])("refuses $name with $error", async ({ form, status, error, spends }) => {
    const code = await codeFor();
    const res = await post("token", form(code));
    expect(res.status).toBe(status);
    expect(await res.json()).toMatchObject({ error, error_description: expect.any(String) });
    // A refused exchange of a known code spends it: the right request afterwards gets nothing.
    expect((await post("token", exchangeForm(code.code, code.verifier))).status).toBe(spends ? 400 : 200);
  });

  it("a code used twice ends what its first use gave", async () => {
    const { code, verifier } = await codeFor();
    const first = await (await post("token", exchangeForm(code, verifier))).json();
    expect(await me(first.access_token)).toBe(200);
    const second = await post("token", exchangeForm(code, verifier));
    expect(await second.json()).toMatchObject({ error: "invalid_grant" });
    expect(await me(first.access_token)).toBe(401);
    expect((await post("token", refreshForm(first.refresh_token))).status).toBe(400);
  });

  it("refuses a JSON body", async () => {
    const res = await fetch(`${peer.url}/api/auth/oauth2/token`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
    expect(res.status).toBe(400);
    expect(await res.json()).toMatchObject({ error: "invalid_request" });
  });

  it("rotates the refresh token; a rotated one used again revokes the family", async () => {
    const first = await signIn();
    const res = await post("token", refreshForm(first.refresh_token!));
    const second = await res.json();
    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(await me(first.access_token)).toBe(200);
    expect(await me(second.access_token)).toBe(200);
    const reused = await post("token", refreshForm(first.refresh_token!));
    expect(reused.status).toBe(400);
    expect(await reused.json()).toMatchObject({ error: "invalid_grant" });
    expect(await me(second.access_token)).toBe(401);
    expect((await post("token", refreshForm(second.refresh_token))).status).toBe(400);
  });

  it("without rotation keeps the refresh token and answers none", async () => {
    peer.control.oauth({ rotate: false });
    const first = await signIn();
    for (let i = 0; i < 2; i++) {
      const again = await (await post("token", refreshForm(first.refresh_token!))).json();
      expect(again.refresh_token).toBeUndefined();
      expect(await me(again.access_token)).toBe(200);
    }
  });

  it("refuses a refresh for another resource", async () => {
    const first = await signIn();
    const res = await post("token", { ...refreshForm(first.refresh_token!), resource: "http://elsewhere.example/api" });
    expect(await res.json()).toMatchObject({ error: "invalid_target" });
  });

  it("access tokens expire as configured, and REST refuses them then", async () => {
    peer.control.oauth({ accessTokenSeconds: 60 });
    const tokens = await signIn();
    expect(tokens.expires_in).toBe(60);
    offsetMs = 59_000;
    expect(await me(tokens.access_token)).toBe(200);
    offsetMs = 60_000;
    expect(await me(tokens.access_token)).toBe(401);
    expect(peer.state.tokenStatus(tokens.access_token)).toEqual({ refused: "expired" });
    const fresh = await (await post("token", refreshForm(tokens.refresh_token!))).json();
    expect(await me(fresh.access_token)).toBe(200);
  });
});

type Code = Awaited<ReturnType<typeof codeFor>>;

describe("the collaboration socket", () => {
  it.each([
    { name: "a fresh access token", end: () => {}, outcome: "read-write" },
    { name: "one whose grant was revoked", end: (t: { refresh_token?: string }) => peer.control.revoke({ token: t.refresh_token! }), outcome: "unauthenticated" },
    { name: "an expired one", end: () => (offsetMs = 3600_000), outcome: "session-expired" },
  ])("takes $name by the REST rule: $outcome", async ({ end, outcome }) => {
    const tokens = await signIn();
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    end(tokens);
    const client = bareClient(peer, tokens.access_token, id);
    try {
      await until(() => client.denials.length > 0 || (client.provider.isSynced && client.scopes.length > 0), "authentication");
      expect(client.denials.length ? client.denials : client.scopes).toEqual([outcome]);
    } finally {
      client.close();
    }
  });
});

describe("an open collaboration socket", () => {
  it.each([
    {
      name: "its sign-in is revoked at the revocation endpoint",
      end: (t: { refresh_token?: string }) => post("revoke", { token: t.refresh_token!, token_type_hint: "refresh_token", client_id: "orvu-native" }),
      reason: "unauthenticated",
    },
    { name: "its access token runs out", end: () => void (offsetMs = 3600_000), reason: "session-expired" },
  ])("is told why and closed when $name, with no other request", async ({ end, reason }) => {
    const tokens = await signIn();
    const { id } = peer.control.act({ op: "create", body: "text" }) as { id: string };
    const client = bareClient(peer, tokens.access_token, id);
    try {
      await until(() => client.provider.isSynced && client.scopes.length > 0, "authentication");
      let closed = false;
      client.socket.on("close", () => (closed = true));
      await end(tokens);
      await until(() => client.denials.length > 0 && closed, "the denial and the close");
      expect(client.denials).toEqual([reason]);
      // Edits made after the denial never reach the note.
      client.text.insert(0, "late ");
      await new Promise((r) => setTimeout(r, 300));
      expect(peer.control.notes().notes.find((n) => n.id === id)!.body).toBe("text");
    } finally {
      client.close();
    }
  });
});

describe("revocation", () => {
  it("a refresh token takes the access tokens of its grant with it; any token answers 200", async () => {
    const ada = await signIn();
    const other = await signIn();
    const res = await post("revoke", { token: ada.refresh_token!, token_type_hint: "refresh_token", client_id: "orvu-native" });
    expect(res.status).toBe(200);
    expect(await me(ada.access_token)).toBe(401);
    expect((await post("token", refreshForm(ada.refresh_token!))).status).toBe(400);
    expect(await me(other.access_token)).toBe(200);
    for (const token of ["never-issued", ada.refresh_token!]) {
      expect((await post("revoke", { token, client_id: "orvu-native" })).status).toBe(200);
    }
    // Not this client's token: nothing happens to it.
    expect((await post("revoke", { token: "bo-token", client_id: "orvu-native" })).status).toBe(200);
    expect(await me("bo-token")).toBe(200);
    expect((await post("revoke", { token: other.refresh_token!, client_id: "x" })).status).toBe(401);
  });

  it("the control op covers refresh tokens too", async () => {
    const ada = await signIn();
    peer.control.revoke({ token: ada.refresh_token! });
    expect(await me(ada.access_token)).toBe(401);
  });
});

describe("the demo account", () => {
  it("signed in through the page as Dev User, the app sees the notes of a development token", async () => {
    const dev = await signIn("dev");
    const headers = { authorization: "Bearer dev-session-from-the-browser", "content-type": "application/json" };
    expect((await fetch(`${peer.url}/api/v1/notes`, { method: "POST", headers, body: '{"body":"# shared demo"}' })).status).toBe(200);
    const list = await fetch(`${peer.url}/api/v1/notes`, { headers: { authorization: `Bearer ${dev.access_token}` } }).then((r) => r.json());
    expect(list.items.map((n: { title: string }) => n.title)).toEqual(["shared demo"]);
  });
});

describe("logging, faults and the data file", () => {
  it("logs the endpoints with their form and applies fault rules to them", async () => {
    peer.control.faultRules({ rules: [{ path: "/oauth2/token$", status: 503, count: 1 }] });
    const { code, verifier } = await codeFor();
    expect((await post("token", exchangeForm(code, verifier))).status).toBe(503);
    const log = peer.control.requests().requests;
    expect(log.map((r) => [r.method, r.path.split("?")[0], r.status])).toEqual([
      ["GET", "/api/auth/oauth2/authorize", 200],
      ["POST", "/api/auth/oauth2/authorize", 303],
      ["POST", "/api/auth/oauth2/token", 503],
    ]);
    expect(log[2].body).toMatchObject({ grant_type: "authorization_code", client_id: "orvu-native" });
  });

  it("keeps grants in the data file, so a restarted peer still knows the tokens", async () => {
    const dir = mkdtempSync(join(tmpdir(), "orvu-peer-"));
    try {
      const file = join(dir, "peer.json");
      const first = await startTestPeer({ dataFile: file, devMode: true });
      const saved = peer;
      peer = first;
      let tokens;
      try {
        tokens = await signIn("dev");
      } finally {
        await first.close();
        peer = saved;
      }
      const second = await startTestPeer({ dataFile: file, devMode: true });
      try {
        const user = await fetch(`${second.url}/api/v1/me`, { headers: { authorization: `Bearer ${tokens.access_token}` } }).then((r) => r.json());
        expect(user.name).toBe("Dev User");
        expect(second.state.data.users.filter((u) => u.name === "Dev User")).toHaveLength(1);
      } finally {
        await second.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
