import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError, ContractError, NetworkError } from "../src/api/errors.ts";
import { errorText } from "../src/api/error-text.ts";
import { queryString } from "../src/api/query-string.ts";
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

async function failure(promise: Promise<unknown>): Promise<any> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a failure");
}

describe("API client against the peer: error kinds", () => {
  const cases = [
    {
      name: "a 5xx whose body is not JSON",
      rule: { path: "^/notes$", status: 500, malformed: true },
      expected: { name: "ApiError", status: 500, problem: null, message: "Request failed with status 500" },
    },
    {
      name: "a 422 whose JSON lacks a title",
      rule: { path: "^/notes$", status: 422, body: { type: "about:blank", status: 422 } },
      expected: { name: "ApiError", status: 422, problem: null, message: "Request failed with status 422" },
    },
    {
      name: "problem details with a detail",
      rule: { path: "^/notes$", status: 403, body: { type: "t", title: "Forbidden", status: 403, detail: "Not yours" } },
      expected: { name: "ApiError", status: 403, message: "Not yours", problem: { title: "Forbidden", detail: "Not yours" } },
    },
    {
      name: "a 429 carries the seconds of its Retry-After",
      rule: { path: "^/notes$", status: 429, headers: { "retry-after": " 7 " } },
      expected: { name: "ApiError", status: 429, retryAfter: 7 },
    },
    {
      name: "a Retry-After given as a date is not read",
      rule: { path: "^/notes$", status: 503, headers: { "retry-after": "Wed, 21 Oct 2026 07:28:00 GMT" } },
      expected: { name: "ApiError", status: 503, retryAfter: null },
    },
    {
      name: "a dropped connection",
      rule: { path: "^/notes$", drop: "before" as const },
      expected: { name: "NetworkError", message: "Network request failed" },
    },
    {
      name: "a connection dropped in the middle of a 2xx body",
      rule: { path: "^/notes$", cut: "drop" as const },
      expected: { name: "NetworkError", message: "Network request failed" },
    },
    {
      name: "a 200 that is not JSON fails with the platform's JSON error",
      rule: { path: "^/notes$", malformed: true },
      expected: { name: "SyntaxError" },
    },
  ];
  it.each(cases)("$name", async ({ rule, expected }) => {
    peer.control.faultRules({ rules: [rule] });
    const error = await failure(clientFor(peer).listNotes());
    expect(error).toMatchObject(expected);
  });

  it("a real 404 carries the server's problem and reads as no longer available", async () => {
    const error = await failure(clientFor(peer).getNote(crypto.randomUUID()));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 404, isNotFound: true, message: "Note not found" });
    expect(errorText(error)).toBe("This is no longer available.");
  });

  it.each([
    { name: "a revoked token", rule: null },
    { name: "a 401 whose body never completes", rule: { status: 401, cut: "hang" as const } },
    { name: "a 401 whose connection drops in the body", rule: { status: 401, cut: "drop" as const } },
  ])("$name calls onUnauthorized once with the token refused and fails as unauthorized", async ({ rule }) => {
    if (rule) peer.control.faultRules({ rules: [rule] });
    else peer.control.revoke({ token: "ada-token" });
    const onUnauthorized = vi.fn();
    const error = await failure(clientFor(peer, "ada-token", { onUnauthorized, timeoutMs: 200 }).me());
    expect(onUnauthorized.mock.calls).toEqual([["ada-token"]]);
    expect(error).toMatchObject({ name: "ApiError", isUnauthorized: true, status: 401 });
  });

  it("an answer of the wrong shape is a ContractError naming the request and the key", async () => {
    const created = await clientFor(peer).createNote({ body: "x" });
    const { contentHash: _h, ...broken } = peer.state.noteFor(peer.state.note(created.id)!, peer.state.data.users[0].id);
    peer.control.faultRules({ rules: [{ method: "GET", body: { ...broken, revision: 0 } }] });
    const error = await failure(clientFor(peer).getNote(created.id));
    expect(error).toBeInstanceOf(ContractError);
    expect(error.path).toBe(`GET /notes/${created.id}`);
    expect(error.message).toBe(
      `Unexpected response from GET /notes/${created.id}: ✖ Too small: expected number to be >=1\n  → at revision\n✖ Invalid input: expected string, received undefined\n  → at contentHash`,
    );
    expect(errorText(error)).toBe("Something went wrong. Try again.");
  });

  it("a request with no answer in time fails as a NetworkError", async () => {
    peer.control.faultRules({ rules: [{ delayMs: 2_000 }] });
    const error = await failure(clientFor(peer, "ada-token", { timeoutMs: 100 }).me());
    expect(error).toBeInstanceOf(NetworkError);
  });

  it("an operation without content answers null without reading a body sent anyway", async () => {
    const note = await clientFor(peer).createNote({});
    peer.control.faultRules({ rules: [{ method: "DELETE", status: 200, malformed: true }] });
    expect(await clientFor(peer).deleteNote(note.id)).toBeNull();
  });

  it("getPublication answers null for 404 and only there", async () => {
    const note = await clientFor(peer).createNote({ body: "# Pub" });
    expect(await clientFor(peer).getPublication(note.id)).toBeNull();
    await expect(clientFor(peer).getPublication(crypto.randomUUID())).resolves.toBeNull();
    peer.control.faultRules({ rules: [{ status: 500 }] });
    await expect(clientFor(peer).getPublication(note.id)).rejects.toMatchObject({ status: 500 });
  });
});

describe("API client requests", () => {
  function recordingFetch() {
    const calls: { url: string; init: RequestInit }[] = [];
    const fetchImpl = (async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return fetch(url, init);
    }) as typeof fetch;
    return { calls, fetchImpl };
  }

  it("puts the query keys in contract order and form-encodes spaces", async () => {
    const api = clientFor(peer);
    await api.listNotes({ limit: 100, view: "trash" });
    await api.listNotes({ q: "a b", tag: "work/x", view: "notes" });
    await api.listSharedNotes();
    await api.listThreads((await api.createNote({})).id, { limit: 5, status: "open" });
    const paths = peer.control.requests().requests.map((r) => r.path);
    expect(paths[0]).toBe("/notes?view=trash&limit=100");
    expect(paths[1]).toBe("/notes?view=notes&tag=work%2Fx&q=a+b");
    expect(paths[2]).toBe("/notes/shared?limit=100");
    expect(paths[4]).toMatch(/^\/notes\/[0-9a-f-]+\/threads\?status=open&limit=5$/);
  });

  it("sends the token, device and content type only when there is one", async () => {
    const { calls, fetchImpl } = recordingFetch();
    await clientFor(peer, "ada-token", { fetch: fetchImpl, baseUrl: `${peer.url}//` }).updateMe("Ada K");
    await failure(clientFor(peer, null, { fetch: fetchImpl, deviceId: undefined }).me());
    const [patch, get] = calls;
    expect(patch.url).toBe(`${peer.url}/api/v1/me`);
    expect(patch.init).toMatchObject({ method: "PATCH", credentials: "omit", body: '{"name":"Ada K"}' });
    expect(patch.init.headers).toEqual({
      accept: "application/json",
      authorization: "Bearer ada-token",
      "x-orvu-device": "device-one",
      "content-type": "application/json",
    });
    expect(get.init.headers).toEqual({ accept: "application/json" });
    expect(peer.control.requests().requests[0]).toMatchObject({ device: "device-one", status: 200 });
  });

  it("keeps a path and a port of the base URL", async () => {
    const { calls, fetchImpl } = recordingFetch();
    await failure(clientFor(peer, "ada-token", { fetch: fetchImpl, baseUrl: `${peer.url}/base/` }).me());
    expect(calls[0].url).toBe(`${peer.url}/base/api/v1/me`);
  });
});

describe("API client: every operation against the peer", () => {
  it("runs a whole session of notes, sharing, comments, versions and publishing", async () => {
    const api = clientFor(peer);
    const bo = clientFor(peer, "bo-token");
    const boUser = await bo.me();
    const note = await api.createNote({ body: "# Plan\nsee [[Other]] #work", pinned: true });
    const other = await api.createNote({ body: "# Other\nback to [[Plan]]" });
    expect(note).toMatchObject({ title: "Plan", tags: ["work"], pinned: true, revision: 1, role: "owner" });
    const edited = await api.updateNote(note.id, { body: "# Plan\nsee [[Other]] #work\nmore", baseRevision: 1 });
    expect(edited.revision).toBe(2);
    await expect(api.updateNote(note.id, { body: "stale", baseRevision: 1 })).rejects.toMatchObject({ isConflict: true });
    expect((await api.listNotes({ tag: "work" })).items.map((n) => n.id)).toEqual([note.id]);
    expect((await api.listNotes({ q: "BACK TO" })).items.map((n) => n.id)).toEqual([other.id]);
    expect(await api.listTags()).toEqual([{ path: "work", noteCount: 1 }]);
    expect((await api.noteLinks(note.id)).items).toEqual([{ target: "other", noteId: other.id, title: "Other" }]);
    expect((await api.backlinks(note.id)).items.map((b) => b.noteId)).toEqual([other.id]);

    peer.control.act({ op: "share", note: note.id, with: "bo", role: "viewer" });
    expect((await bo.listSharedNotes()).items.map((n) => n.id)).toEqual([note.id]);
    await expect(bo.updateNote(note.id, { body: "mine now" })).rejects.toMatchObject({ status: 403 });
    expect(await api.updateShare(note.id, boUser.id, "editor")).toMatchObject({ role: "editor" });
    expect((await api.listShares(note.id)).map((s) => s.userId)).toEqual([boUser.id]);
    expect((await api.mentionable(note.id)).map((m) => m.isYou)).toEqual([true, false]);
    expect(await api.invite(note.id, { email: "cy@example.com", role: "viewer" })).toEqual({ status: "pending" });
    const [invitation] = await api.listInvitations(note.id);
    await api.revokeInvitation(note.id, invitation.id);
    const link = await api.createShareLink(note.id, {});
    expect(link.role).toBe("viewer");
    expect((await api.listShareLinks(note.id))[0]).not.toHaveProperty("token");
    await api.revokeShareLink(note.id, link.id);
    await api.removeShare(note.id, boUser.id);

    const thread = await api.createThread(note.id, { body: "Why?", anchor: { from: 0, to: 6 } });
    expect(thread.quotedText).toBe("# Plan");
    const reply = await api.reply(note.id, thread.id, { body: "Because", mentions: [] });
    await api.editComment(note.id, thread.id, reply.id, { body: "Because!", mentions: [] });
    expect((await api.setThreadStatus(note.id, thread.id, "resolved")).status).toBe("resolved");
    expect((await api.listThreads(note.id, { status: "open" })).items).toEqual([]);
    await api.deleteComment(note.id, thread.id, reply.id);
    await api.deleteThread(note.id, thread.id);

    const named = await api.nameVersion(note.id, "First");
    const versions = await api.listVersions(note.id);
    expect(versions.items[0]).toMatchObject({ id: named.id, kind: "named", label: "First" });
    expect((await api.historySummary(note.id)).versionCount).toBe(versions.items.length);
    const first = versions.items.at(-1)!;
    expect((await api.getVersion(note.id, first.id)).body).toBe("# Plan\nsee [[Other]] #work");
    expect((await api.restoreVersion(note.id, first.id)).body).toBe("# Plan\nsee [[Other]] #work");
    expect((await api.listActivity(note.id)).items.map((a) => a.kind)).toEqual(["version_restored", "version_named"]);

    const publication = await api.publish(note.id);
    expect(await api.getPublication(note.id)).toEqual(publication);
    await api.unpublish(note.id);

    const key = await api.createApiKey({ name: "ci" });
    expect(key.key).toMatch(/^orvu_/);
    expect((await api.listApiKeys()).map((k) => k.id)).toEqual([key.id]);
    await api.revokeApiKey(key.id);
    expect(await api.listConnections()).toEqual([]);
    await expect(api.revokeConnection("nope")).rejects.toMatchObject({ status: 404 });

    expect((await api.trashNote(other.id)).trashed).toBe(true);
    expect((await api.listNotes({ view: "trash" })).items.map((n) => n.id)).toEqual([other.id]);
    expect((await api.restoreNote(other.id)).trashed).toBe(false);
    await api.trashNote(other.id);
    expect(await api.deleteNote(other.id)).toBeNull();
    await expect(api.getNote(other.id)).rejects.toMatchObject({ isNotFound: true });
    expect((await api.getNote(note.id)).id).toBe(note.id);
    // The peer checked each answer against the contract and so did the client.
    expect(peer.control.requests().requests.filter((r) => r.status >= 500)).toEqual([]);
  });
});

describe("queryString and errorText", () => {
  it.each([
    { name: "skips absent values", params: { a: undefined, b: 1 }, expected: "?b=1" },
    { name: "empty when nothing is left", params: { a: undefined }, expected: "" },
    { name: "keeps order and form-encodes", params: { q: "a b&c", limit: 5, on: true }, expected: "?q=a+b%26c&limit=5&on=true" },
  ])("queryString $name", ({ params, expected }) => {
    expect(queryString(params)).toBe(expected);
  });

  const problem = (detail?: string) => ({ type: "t", title: "Forbidden", status: 403, ...(detail === undefined ? {} : { detail }) });
  it.each([
    { name: "offline", error: new NetworkError(new Error("x")), expected: "You’re offline. This needs a connection." },
    { name: "403 with a detail", error: new ApiError(403, problem("Ask the owner")), expected: "Ask the owner" },
    { name: "403 with an empty detail", error: new ApiError(403, problem("")), expected: "You don’t have access to this." },
    { name: "403 without a problem", error: new ApiError(403, null), expected: "Request failed with status 403" },
    { name: "409 without a body", error: new ApiError(409, null), expected: "Request failed with status 409" },
    { name: "a contract error", error: new ContractError("GET /x", "✖ bad"), expected: "Something went wrong. Try again." },
    { name: "anything else with a fallback", error: new Error("boom"), fallback: "Could not load.", expected: "Could not load." },
  ])("errorText $name", ({ error, fallback, expected }) => {
    expect(errorText(error, fallback)).toBe(expected);
  });
});
