// The peer's API keys as credentials, connected apps, and its account pages.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer();
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});

const ada = () => clientFor(peer, "ada-token");

async function keyWith(scopes: ("notes:read" | "notes:write" | "notes:delete" | "sharing:manage")[], expiresInDays = 90) {
  return ada().createApiKey({ name: "script", scopes, expiresInDays });
}

const call = (path: string, method = "GET", credential: { bearer?: string; key?: string } = {}, body?: unknown) =>
  fetch(`${peer.url}/api/v1${path}`, {
    method,
    headers: {
      ...(credential.bearer ? { authorization: `Bearer ${credential.bearer}` } : {}),
      ...(credential.key ? { "x-api-key": credential.key } : {}),
      ...(body === undefined ? {} : { "content-type": "application/json" }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then((r) => r.status);

describe("API keys as credentials", () => {
  it("each route asks for its scope, and account, key and connection routes refuse keys", async () => {
    const note = (await ada().createNote({ body: "# Kept" })).id;
    const shared = (await ada().createNote({ body: "# To share" })).id;
    const read = (await keyWith(["notes:read"])).key;
    const all = (await keyWith(["notes:read", "notes:write", "notes:delete", "sharing:manage"])).key;
    const cases: { name: string; path: string; method?: string; body?: unknown; read: number; all: number }[] = [
      { name: "list notes", path: "/notes", read: 200, all: 200 },
      { name: "read a note", path: `/notes/${note}`, read: 200, all: 200 },
      { name: "create a note", path: "/notes", method: "POST", body: { body: "x" }, read: 403, all: 200 },
      { name: "invite someone", path: `/notes/${shared}/invitations`, method: "POST", body: { email: "bo@example.com", role: "viewer" }, read: 403, all: 200 },
      { name: "the account", path: "/me", read: 403, all: 403 },
      { name: "the keys", path: "/api-keys", read: 403, all: 403 },
      { name: "connected apps", path: "/me/connections", read: 403, all: 403 },
      { name: "delete forever", path: `/notes/${note}`, method: "DELETE", read: 403, all: 204 },
    ];
    for (const c of cases) {
      expect(await call(c.path, c.method, { key: read }, c.body), `${c.name} with notes:read`).toBe(c.read);
      expect(await call(c.path, c.method, { bearer: all }, c.body), `${c.name} with every scope`).toBe(c.all);
    }
  });

  it("a revoked or expired key is refused; use sets lastUsedAt; only unexpired keys are listed", async () => {
    const used = await keyWith(["notes:read"]);
    const unused = await keyWith(["notes:read"], 1);
    expect((await ada().listApiKeys()).map((k) => k.lastUsedAt)).toEqual([null, null]);
    expect(await call("/notes", "GET", { key: used.key })).toBe(200);
    const listed = await ada().listApiKeys();
    expect(listed.find((k) => k.id === used.id)?.lastUsedAt).not.toBeNull();
    expect(listed.find((k) => k.id === unused.id)?.lastUsedAt).toBeNull();

    peer.control.clock({ at: new Date(Date.now() + 2 * 86_400_000).toISOString() });
    expect(await call("/notes", "GET", { key: unused.key })).toBe(401);
    expect((await ada().listApiKeys()).map((k) => k.id)).toEqual([used.id]);
    peer.control.clock({ at: null });

    await ada().revokeApiKey(used.id);
    expect(await call("/notes", "GET", { bearer: used.key })).toBe(401);
    expect(await call("/notes", "GET", { key: "orvu_nonsense" })).toBe(401);
  });
});

describe("connected apps", () => {
  it("lists the apps a user approved, revokes one, and answers 404 for an unknown one", async () => {
    peer.control.connectApp({ as: "ada", clientId: 'a"b]c', name: "Desk agent", verified: true, host: "agent.example", scopes: ["notes:read", "mcp:tools"], approvedAt: "2026-03-01T00:00:00.000Z", lastUsedAt: null });
    peer.control.connectApp({ as: "bo", clientId: "bo-app", name: "Bo's", verified: false, host: null, scopes: [], approvedAt: "2026-03-01T00:00:00.000Z", lastUsedAt: null });
    expect(await ada().listConnections()).toEqual([
      { clientId: 'a"b]c', name: "Desk agent", verified: true, host: "agent.example", scopes: ["notes:read", "mcp:tools"], approvedAt: "2026-03-01T00:00:00.000Z", lastUsedAt: null },
    ]);
    await expect(ada().revokeConnection("bo-app")).rejects.toMatchObject({ status: 404 });
    await ada().revokeConnection('a"b]c');
    expect(await ada().listConnections()).toEqual([]);
    expect(await clientFor(peer, "bo-token").listConnections()).toHaveLength(1);
  });
});

describe("account pages", () => {
  it("an added user's email may be unverified", async () => {
    peer.control.addUser({ name: "Cy New", token: "cy-token", emailVerified: false });
    expect((await clientFor(peer, "cy-token").me()).emailVerified).toBe(false);
    expect((await ada().me()).emailVerified).toBe(true);
  });

  it("the deletion page asks for the email and deletes the account with its tokens, keys, apps and notes", async () => {
    const owned = (await ada().createNote({ body: "# Mine" })).id;
    const bos = (await clientFor(peer, "bo-token").createNote({ body: "# Bo's" })).id;
    const key = (await keyWith(["notes:read"])).key;
    peer.control.connectApp({ as: "ada", clientId: "app", name: "App", verified: true, host: null, scopes: [], approvedAt: "2026-03-01T00:00:00.000Z", lastUsedAt: null });
    const page = await fetch(`${peer.url}/account/delete?from=desktop`);
    expect(page.status).toBe(200);
    expect(await page.text()).toContain('<input type="email" name="email"');
    const post = (email: string) => fetch(`${peer.url}/account/delete`, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: new URLSearchParams({ email }) });
    expect((await post("nobody@example.com")).status).toBe(404);
    expect(await call("/me", "GET", { bearer: "ada-token" })).toBe(200);
    expect((await post("ADA@example.com")).status).toBe(200);
    expect(await call("/me", "GET", { bearer: "ada-token" })).toBe(401);
    expect(await call("/notes", "GET", { key })).toBe(401);
    const left = peer.control.notes();
    expect(left.notes.map((n: { id: string }) => n.id)).toEqual([bos]);
    expect(left.deleted.map((n: { id: string }) => n.id)).toContain(owned);
    expect(peer.state.connections).toEqual([]);
  });

  it("deleteAccount does the same from the control API; the passkey page is a plain page", async () => {
    peer.control.deleteAccount({ user: "bo" });
    expect(await call("/me", "GET", { bearer: "bo-token" })).toBe(401);
    const passkey = await fetch(`${peer.url}/account/passkey`);
    expect(passkey.status).toBe(200);
    expect(passkey.headers.get("content-type")).toContain("text/html");
  });
});
