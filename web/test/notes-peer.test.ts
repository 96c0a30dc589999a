import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { clientFor, startTestPeer, type Peer } from "./peer-harness.ts";

let peer: Peer;
beforeAll(async () => {
  peer = await startTestPeer({ allowedOrigins: ["http://localhost:1420", "orvu-app://localhost"] });
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
});

const raw = (path: string, init: RequestInit & { token?: string | null } = {}) =>
  fetch(`${peer.url}${path}`, {
    ...init,
    headers: {
      ...(init.token === null ? {} : { authorization: `Bearer ${init.token ?? "ada-token"}` }),
      ...(init.body ? { "content-type": "application/json" } : {}),
      ...(init.headers as Record<string, string>),
    },
  });

describe("notes peer", () => {
  it.each([
    { name: "a body that is not JSON", path: "/api/v1/notes", init: { method: "POST", body: "{" }, status: 400 },
    { name: "an unknown key in a strict request", path: "/api/v1/notes", init: { method: "POST", body: '{"body":"x","title":"t"}' }, status: 422 },
    { name: "an update with only baseRevision", path: `/api/v1/notes/${crypto.randomUUID()}`, init: { method: "PATCH", body: '{"baseRevision":1}' }, status: 422 },
    { name: "a limit over 100", path: "/api/v1/notes?limit=101", init: {}, status: 422 },
    { name: "an unknown query key", path: "/api/v1/notes?sort=title", init: {}, status: 422 },
    { name: "a body sent as text", path: "/api/v1/notes", init: { method: "POST", body: "{}", headers: { "content-type": "text/plain" } }, status: 415 },
    { name: "a cursor the peer never gave", path: "/api/v1/notes?cursor=nonsense", init: {}, status: 400 },
    { name: "no token", path: "/api/v1/me", init: { token: null }, status: 401 },
    { name: "a dev-session token outside dev mode", path: "/api/v1/me", init: { token: "dev-session-1" }, status: 401 },
    { name: "an unknown note", path: `/api/v1/notes/${crypto.randomUUID()}`, init: {}, status: 404 },
  ])("answers $status with problem details for $name", async ({ path, init, status }) => {
    const res = await raw(path, init);
    expect(res.status).toBe(status);
    expect(await res.json()).toMatchObject({ status, title: expect.any(String) });
  });

  it.each(["application/json; charset=utf-8", "Application/JSON ; charset=UTF-8"])("accepts a body sent as %s", async (type) => {
    const res = await raw("/api/v1/notes", { method: "POST", body: '{"body":"typed"}', headers: { "content-type": type } });
    expect(res.status).toBe(200);
    expect((await res.json()).body).toBe("typed");
  });

  it("counts revisions, refuses a stale base and a viewer's text edit", async () => {
    const ada = clientFor(peer);
    const bo = clientFor(peer, "bo-token");
    const note = await ada.createNote({ body: "one" });
    expect((await ada.updateNote(note.id, { pinned: true })).revision).toBe(2);
    expect((await ada.updateNote(note.id, { pinned: true })).revision).toBe(2);
    await expect(ada.updateNote(note.id, { body: "two", baseRevision: 1 })).rejects.toMatchObject({ status: 409 });
    peer.control.act({ op: "share", note: note.id, with: "bo", role: "viewer" });
    await expect(bo.updateNote(note.id, { body: "bo" })).rejects.toMatchObject({ status: 403 });
    const seen = await bo.getNote(note.id);
    expect(seen).toMatchObject({ role: "viewer", owner: { name: "Ada Lovelace", isYou: false } });
  });

  it("pages 250 notes with keyset cursors that survive edits and inserts between pages", async () => {
    peer.control.seed({ count: 250, seed: 7 });
    const ada = clientFor(peer);
    const seen: string[] = [];
    let cursor: string | undefined;
    let pages = 0;
    do {
      const page = await ada.listNotes({ view: "notes", limit: 100, cursor });
      seen.push(...page.items.map((n) => n.id));
      if (pages === 0) {
        peer.control.act({ op: "edit", note: page.items[99].id, body: "moved?" });
        await ada.createNote({ body: "new during paging" });
      }
      cursor = page.nextCursor ?? undefined;
      pages++;
    } while (cursor);
    const archived = (await ada.listNotes({ view: "archive", limit: 100 })).items.length;
    expect(new Set(seen).size).toBe(250 - archived);
    expect(pages).toBe(3);
  });

  it.each([
    { name: "is deleted", op: "delete" as const, listing: "own" as const },
    { name: "is trashed", op: "trash" as const, listing: "own" as const },
    { name: "is archived", op: "archive" as const, listing: "own" as const },
    { name: "is no longer shared", op: "unshare" as const, listing: "shared" as const },
  ])("resumes after the last note of a page when that note $name before the next page", async ({ op, listing }) => {
    // Ada's own listing in pages of 10; Bo's shared listing comes in pages of 100.
    const ids = peer.control.seed({ count: listing === "own" ? 25 : 130, seed: 5 }).ids;
    if (listing === "shared") for (const id of ids) peer.control.act({ op: "share", note: id, with: "bo", role: "viewer" });
    const api = clientFor(peer, listing === "own" ? "ada-token" : "bo-token");
    const list = (cursor?: string) =>
      listing === "own" ? api.listNotes({ view: "notes", limit: 10, cursor }) : api.listSharedNotes(cursor);
    const everyPage = async (betweenFirstAndSecond: (lastId: string) => void = () => {}) => {
      const seen: string[] = [];
      let cursor: string | undefined;
      do {
        const page = await list(cursor);
        seen.push(...page.items.map((n) => n.id));
        if (cursor === undefined) betweenFirstAndSecond(page.items.at(-1)!.id);
        cursor = page.nextCursor ?? undefined;
      } while (cursor);
      return seen;
    };
    const undisturbed = await everyPage();
    expect(undisturbed.length).toBeGreaterThan(listing === "own" ? 10 : 100);
    expect(await everyPage((lastId) => peer.control.act({ op, note: lastId, with: "bo" }))).toEqual(undisturbed);
  });

  it.each([
    { name: "the owner", email: "ADA@example.com" },
    { name: "a person the note is shared with", email: "bo@example.com" },
    { name: "an address already invited, in other capitals", email: "Cy@Example.com" },
  ])("refuses an invitation for $name with 409, keeping the one pending", async ({ email }) => {
    const ada = clientFor(peer);
    const note = await ada.createNote({ body: "# Shared" });
    peer.control.act({ op: "share", note: note.id, with: "bo", role: "viewer" });
    await ada.invite(note.id, { email: "cy@example.com", role: "editor" });
    await expect(ada.invite(note.id, { email, role: "viewer" })).rejects.toMatchObject({ status: 409, message: expect.stringContaining(email) });
    expect((await ada.listInvitations(note.id)).map((i) => [i.email, i.role])).toEqual([["cy@example.com", "editor"]]);
    await expect(ada.invite(note.id, { email: "dee@example.com", role: "viewer" })).resolves.toEqual({ status: "pending" });
  });

  it("answers CORS for allowed origins only", async () => {
    const preflight = await raw("/api/v1/notes", {
      method: "OPTIONS",
      token: null,
      headers: { origin: "orvu-app://localhost", "access-control-request-method": "PATCH" },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-origin")).toBe("orvu-app://localhost");
    expect(preflight.headers.get("access-control-allow-headers")).toContain("x-orvu-device");
    const other = await raw("/api/v1/me", { headers: { origin: "http://evil.example" } });
    expect(other.headers.get("access-control-allow-origin")).toBeNull();
  });

  it("records the device, the status and the highest number of requests in flight", async () => {
    peer.control.faultRules({ rules: [{ path: "^/me$", delayMs: 300 }] });
    const ada = clientFor(peer);
    await Promise.all([ada.me(), ada.me(), ada.me()]);
    const log = peer.control.requests();
    expect(log.maxInFlight).toBe(3);
    expect(log.requests).toHaveLength(3);
    expect(log.requests[0]).toMatchObject({ method: "GET", path: "/me", status: 200, device: "device-one" });
  });

  it("applies a drop-after fault but loses the answer", async () => {
    peer.control.faultRules({ rules: [{ method: "POST", drop: "after", count: 1 }] });
    await expect(clientFor(peer).createNote({ body: "kept" })).rejects.toMatchObject({ name: "NetworkError" });
    expect(peer.control.notes().notes.map((n) => n.body)).toEqual(["kept"]);
    await expect(clientFor(peer).createNote({ body: "second" })).resolves.toMatchObject({ body: "second" });
  });
});

function groupAlive(group: number): boolean {
  try {
    process.kill(-group, 0);
    return true;
  } catch {
    return false;
  }
}

/** Sends SIGTERM to the process group and waits until every member has gone (SIGKILL after 5 s). */
async function stopGroup(group: number): Promise<void> {
  if (!groupAlive(group)) return;
  process.kill(-group, "SIGTERM");
  for (let waited = 0; groupAlive(group); waited += 50) {
    if (waited === 5_000) process.kill(-group, "SIGKILL");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe("notes peer on its own", () => {
  it("takes only types from the app's sources, never their code", () => {
    const dir = join(import.meta.dirname, "../../testing/peer");
    const imports = readdirSync(dir)
      .filter((f) => f.endsWith(".ts"))
      .flatMap((f) => [...readFileSync(join(dir, f), "utf8").matchAll(/^import\s+(type\s)?[^;]*?from\s+"([^"]+)"/gm)].map((m) => ({ file: f, typeOnly: m[1] !== undefined, from: m[2] })));
    expect(imports.length).toBeGreaterThan(10);
    expect(imports.filter((i) => i.from.includes("web/src") && !i.typeOnly)).toEqual([]);
  });

  it("starts with one npm script in dev mode, keeps its data in a file and serves the control API in test mode", async () => {
    const dir = mkdtempSync(join(tmpdir(), "orvu-peer-"));
    const data = join(dir, "peer.json");
    const run = async (extra: string[], work: (url: string) => Promise<void>) => {
      // npm does not pass a signal on to the node it starts: run it as a process group of its
      // own and stop the whole group, so no peer outlives the test.
      const child = spawn("npm", ["run", "--silent", "peer", "--", "--port", "0", "--data", data, ...extra], {
        cwd: join(__dirname, ".."),
        stdio: ["ignore", "pipe", "inherit"],
        detached: true,
      });
      const group = child.pid!;
      try {
        const url = await new Promise<string>((resolve, reject) => {
          child.stdout.on("data", (chunk: Buffer) => {
            const found = /listening on (\S+)/.exec(chunk.toString());
            if (found) resolve(found[1]);
          });
          child.on("exit", (code) => reject(new Error(`peer exited with ${code}`)));
        });
        await work(url);
      } finally {
        await stopGroup(group);
      }
      expect(groupAlive(group)).toBe(false);
    };
    const headers = { authorization: "Bearer dev-session-abc", "content-type": "application/json" };
    await run(["--test"], async (url) => {
      const created = await fetch(`${url}/api/v1/notes`, { method: "POST", headers, body: '{"body":"demo"}' });
      expect(created.status).toBe(200);
      expect((await (await fetch(`${url}/__peer/requests`, { method: "POST" })).json()).requests).toHaveLength(1);
    });
    await run([], async (url) => {
      // A later development sign-in is the same demo account and finds the saved note.
      const list = await fetch(`${url}/api/v1/notes`, { headers: { authorization: "Bearer dev-session-xyz" } });
      expect((await list.json()).items.map((n: { body?: string; excerpt: string; title: string }) => n.title)).toEqual(["demo"]);
      expect((await fetch(`${url}/__peer/requests`, { method: "POST" })).status).toBe(404);
    });
    rmSync(dir, { recursive: true, force: true });
  });
});
