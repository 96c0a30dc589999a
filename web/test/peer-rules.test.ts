// The peer's own rules for what a client sends: lengths in UTF-16 units (astral characters count
// two), strict fields, a stale base on any update, the scopes of a sign-in, and comment rights
// that follow the role a person has now. Requests are sent raw, as a faulty client would.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bareClient, until } from "./collab-client.ts";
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

const emoji = "😀"; // two UTF-16 units, one code point

async function send(method: string, path: string, body?: unknown, token = "ada-token") {
  const res = await fetch(`${peer.url}/api/v1${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: res.status === 204 ? null : await res.json() };
}

/** An access token of a sign-in granted only `scope`. */
function tokenWithScope(scope: string): string {
  const token = `scoped-${crypto.randomUUID()}`;
  const user = peer.state.data.users[0];
  peer.state.grants.push({ id: crypto.randomUUID(), userId: user.id, clientId: "orvu-native", scope, resource: `${peer.url}/api`, refreshToken: null, retiredRefreshTokens: [], accessTokens: [{ token, expiresAt: Date.now() + 3_600_000 }] });
  return token;
}

describe("request limits in UTF-16 units", () => {
  it("takes each text at its limit and refuses it one unit over, astral characters counting two", async () => {
    const note = (await clientFor(peer).createNote({ body: "# Limits\nquoted" })).id;
    const thread = (await clientFor(peer).createThread(note, { body: "first" })).id;
    const cases: { name: string; method: string; path: string; at: (text: string) => unknown; limit: number }[] = [
      { name: "note body", method: "POST", path: "/notes", at: (t) => ({ body: t }), limit: 1_000_000 },
      { name: "note body of an update", method: "PATCH", path: `/notes/${note}`, at: (t) => ({ body: t }), limit: 1_000_000 },
      { name: "comment", method: "POST", path: `/notes/${note}/threads/${thread}/comments`, at: (t) => ({ body: t }), limit: 10_000 },
      { name: "account name", method: "PATCH", path: "/me", at: (t) => ({ name: t }), limit: 100 },
      { name: "version label", method: "POST", path: `/notes/${note}/versions`, at: (t) => ({ label: t }), limit: 120 },
      { name: "key name", method: "POST", path: "/api-keys", at: (t) => ({ name: t }), limit: 64 },
    ];
    for (const c of cases) {
      const atLimit = emoji.repeat(c.limit / 2);
      expect((await send(c.method, c.path, c.at(atLimit))).status, `${c.name} of ${c.limit} units`).toBe(200);
      const over = await send(c.method, c.path, c.at(`${atLimit}a`));
      expect(over.status, `${c.name} of ${c.limit + 1} units`).toBe(422);
      expect(over.body.errors.join(" "), c.name).toContain(`at most ${c.limit}`);
      // What the client's schema counted before: as many code points as the limit, twice the units.
      expect((await send(c.method, c.path, c.at(emoji.repeat(c.limit)))).status, `${c.name} of ${c.limit} emoji`).toBe(422);
    }
  });

  it.each([
    { name: "a search of 200 emoji", query: `?q=${encodeURIComponent(emoji.repeat(200))}`, status: 422 },
    { name: "a search of 100 emoji", query: `?q=${encodeURIComponent(emoji.repeat(100))}`, status: 200 },
    { name: "a tag of one emoji", query: `?tag=${encodeURIComponent(emoji)}`, status: 200 },
    { name: "a cursor of 257 emoji", query: `?cursor=${encodeURIComponent(emoji.repeat(257))}`, status: 422 },
  ])("a note listing with $name answers $status", async ({ query, status }) => {
    expect((await send("GET", `/notes${query}`)).status).toBe(status);
  });

  it.each([
    { name: "a title, which the server derives", body: { body: "x", title: "t" }, message: "title" },
    { name: "a body that is no text", body: { body: 5 }, message: "body" },
    { name: "a pin that is no boolean", body: { pinned: "yes" }, message: "pinned" },
    { name: "a base revision of 0", body: { body: "x", baseRevision: 0 }, message: "baseRevision" },
    { name: "only a base revision", body: { baseRevision: 1 }, message: "At least one of body, pinned, archived is required" },
  ])("refuses an update with $name", async ({ body, message }) => {
    const note = (await clientFor(peer).createNote({ body: "x" })).id;
    const answer = await send("PATCH", `/notes/${note}`, body);
    expect(answer.status).toBe(422);
    expect(answer.body.errors.join(" ")).toContain(message);
  });

  it.each([
    { name: "to before from", anchor: { from: 5, to: 4 }, status: 422 },
    { name: "an empty range", anchor: { from: 4, to: 4 }, status: 200 },
    { name: "live positions that are no base64", anchor: { start: "not base64!", end: "AQM=" }, status: 422 },
    { name: "live positions over 1024", anchor: { start: "AAAA".repeat(257), end: "AQM=" }, status: 422 },
    { name: "both kinds at once", anchor: { from: 1, to: 2, start: "AQI=", end: "AQM=" }, status: 422 },
  ])("a thread anchored with $name answers $status", async ({ anchor, status }) => {
    const note = (await clientFor(peer).createNote({ body: "# Anchors\nsome words" })).id;
    expect((await send("POST", `/notes/${note}/threads`, { body: "c", anchor })).status).toBe(status);
  });
});

describe("updates on an older revision", () => {
  it.each([
    { name: "a body", change: { body: "new" } },
    { name: "a pin only", change: { pinned: true } },
    { name: "an archive flag only", change: { archived: true } },
  ])("refuses $name sent with a stale base, and takes it with the current one", async ({ change }) => {
    const note = await clientFor(peer).createNote({ body: "old" });
    peer.control.act({ op: "edit", note: note.id, body: "moved on" });
    expect((await send("PATCH", `/notes/${note.id}`, { ...change, baseRevision: 1 })).status).toBe(409);
    expect((await peer.control.notes()).notes[0]).toMatchObject({ body: "moved on", pinned: false, archived: false, revision: 2 });
    expect((await send("PATCH", `/notes/${note.id}`, { ...change, baseRevision: 2 })).status).toBe(200);
  });
});

describe("the scopes of a sign-in", () => {
  it("a sign-in granted only notes:read reads but cannot change, delete or share", async () => {
    const note = (await clientFor(peer).createNote({ body: "# Mine" })).id;
    const reader = tokenWithScope("openid notes:read");
    const cases: { name: string; method: string; path: string; body?: unknown; status: number; scope?: string }[] = [
      { name: "list notes", method: "GET", path: "/notes", status: 200 },
      { name: "read the note", method: "GET", path: `/notes/${note}`, status: 200 },
      { name: "the account", method: "GET", path: "/me", status: 200 },
      { name: "update the note", method: "PATCH", path: `/notes/${note}`, body: { body: "changed" }, status: 403, scope: "notes:write" },
      { name: "create a note", method: "POST", path: "/notes", body: { body: "x" }, status: 403, scope: "notes:write" },
      { name: "make a share link", method: "POST", path: `/notes/${note}/share-links`, body: {}, status: 403, scope: "sharing:manage" },
      { name: "delete the note", method: "DELETE", path: `/notes/${note}`, status: 403, scope: "notes:delete" },
    ];
    for (const c of cases) {
      const answer = await send(c.method, c.path, c.body, reader);
      expect(answer.status, c.name).toBe(c.status);
      if (c.scope) expect(answer.body, c.name).toMatchObject({ status: 403, title: "Insufficient scope", detail: `This sign-in lacks the scope ${c.scope}` });
    }
    expect((await peer.control.notes()).notes.map((n) => n.body)).toEqual(["# Mine"]);
    const writer = tokenWithScope("openid notes:read notes:write");
    expect((await send("PATCH", `/notes/${note}`, { body: "changed" }, writer)).status).toBe(200);
    expect((await send("DELETE", `/notes/${note}`, undefined, writer)).status).toBe(403);
  });

  it.each([
    { scope: "openid notes:read notes:write", outcome: "read-write" },
    { scope: "openid notes:read", outcome: "readonly" },
    { scope: "openid profile", outcome: "insufficient-scope" },
  ])("a live socket of a sign-in granted “$scope” is $outcome", async ({ scope, outcome }) => {
    const note = (await clientFor(peer).createNote({ body: "live" })).id;
    const client = bareClient(peer, tokenWithScope(scope), note);
    try {
      await until(() => client.denials.length > 0 || (client.provider.isSynced && client.scopes.length > 0), "authentication");
      expect(client.denials.length ? client.denials : client.scopes).toEqual([outcome]);
    } finally {
      client.close();
    }
  });
});

describe("comment rights follow the current role", () => {
  it("an editor lowered to viewer can no longer edit or delete their own comment and thread", async () => {
    const note = (await clientFor(peer).createNote({ body: "# Shared\nwords" })).id;
    peer.control.act({ op: "share", note, with: "bo", role: "editor" });
    const bo = clientFor(peer, "bo-token");
    const thread = await bo.createThread(note, { body: "mine" });
    const comment = thread.comments[0].id;
    const path = `/notes/${note}/threads/${thread.id}`;
    peer.control.act({ op: "share", note, with: "bo", role: "viewer" });
    expect((await send("PATCH", `${path}/comments/${comment}`, { body: "edited" }, "bo-token")).status).toBe(403);
    expect((await send("DELETE", `${path}/comments/${comment}`, undefined, "bo-token")).status).toBe(403);
    expect((await send("DELETE", path, undefined, "bo-token")).status).toBe(403);
    // As a commenter again, the comment is theirs to change.
    peer.control.act({ op: "share", note, with: "bo", role: "commenter" });
    expect((await send("PATCH", `${path}/comments/${comment}`, { body: "edited" }, "bo-token")).status).toBe(200);
    expect((await send("DELETE", path, undefined, "bo-token")).status).toBe(204);
  });
});
