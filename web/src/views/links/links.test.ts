// Opening note links on the device and through the server's links, with a counting fake lookup.
import { describe, expect, it } from "vitest";
import type { NoteLink } from "../../api";
import { localNote } from "../../store/test-fixtures.ts";
import type { LocalNote } from "../../store";
import { noteLinksCache, noteLinksCacheLimit, notOnDeviceText, openWikiLink, type WikiLinkContext } from "./index.ts";

const server = { id: "00000000-0000-4000-8000-000000000001", trashed: "00000000-0000-4000-8000-000000000002", absent: "00000000-0000-4000-8000-000000000003" };

const notes: LocalNote[] = [
  localNote({ key: "from", serverId: "s-from", body: "# From\n[[Alpha]] [[Beta]]", revision: 4 }),
  localNote({ key: "alpha", serverId: "s-alpha", body: "# Alpha" }),
  localNote({ key: "renamed", serverId: server.id, body: "# Now called Gamma" }),
  localNote({ key: "binned", serverId: server.trashed, body: "# Binned", trashed: true }),
];

const serverLinks: NoteLink[] = [
  { target: "old name", noteId: server.id, title: "Now called Gamma" },
  { target: "in the bin", noteId: server.trashed, title: "Binned" },
  { target: "far away", noteId: server.absent, title: "Far Away" },
  { target: "far untitled", noteId: server.absent, title: null },
  { target: "unresolved", noteId: null, title: null },
];

function context(fields: Partial<WikiLinkContext> & { failing?: boolean } = {}) {
  const calls: [string, number | null][] = [];
  const ctx: WikiLinkContext = {
    from: { serverId: "s-from", revision: 4 },
    notes,
    online: true,
    lookup: async (id, revision) => {
      calls.push([id, revision]);
      if (fields.failing) throw new Error("500");
      return serverLinks;
    },
    byServerId: (id) => notes.find((n) => n.serverId === id),
    ...fields,
  };
  return { ctx, calls };
}

const link = (target: string) => {
  const hash = target.indexOf("#");
  return { target, note: hash < 0 ? target : target.slice(0, hash) };
};

describe("openWikiLink", () => {
  it.each([
    { name: "a local title, online", target: "alpha", fields: {}, expected: { kind: "open", key: "alpha", via: "local" }, calls: 0 },
    { name: "a local title with a heading, offline", target: " Alpha#Part ", fields: { online: false }, expected: { kind: "open", key: "alpha", via: "local" }, calls: 0 },
    { name: "offline and no local title", target: "old name", fields: { online: false }, expected: { kind: "missing", title: "old name" }, calls: 0 },
    { name: "from a note with no server id", target: "old name", fields: { from: { serverId: null, revision: null } }, expected: { kind: "missing", title: "old name" }, calls: 0 },
    { name: "the server names a local note", target: "Old  Name", fields: {}, expected: { kind: "open", key: "renamed", via: "server" }, calls: 1 },
    { name: "the server names a note in the local Trash", target: "in the bin", fields: {}, expected: { kind: "missing", title: "in the bin" }, calls: 1 },
    { name: "the server names a note not downloaded", target: "far away", fields: {}, expected: { kind: "notOnDevice", title: "Far Away" }, calls: 1 },
    { name: "…without a title", target: "far untitled", fields: {}, expected: { kind: "notOnDevice", title: "far untitled" }, calls: 1 },
    { name: "the server did not resolve it", target: "unresolved", fields: {}, expected: { kind: "missing", title: "unresolved" }, calls: 1 },
    { name: "the server has no such link", target: "nowhere", fields: {}, expected: { kind: "missing", title: "nowhere" }, calls: 1 },
    { name: "a failed lookup", target: "old name", fields: { failing: true }, expected: { kind: "missing", title: "old name" }, calls: 1 },
  ])("$name", async ({ target, fields, expected, calls }) => {
    const { ctx, calls: made } = context(fields);
    const result = await openWikiLink(link(target), ctx);
    const shown = result.kind === "open" ? { kind: result.kind, key: result.note.key, via: result.via } : result;
    expect(shown).toEqual(expected);
    expect(made.length).toBe(calls);
  });

  it("notice text", () => {
    expect(notOnDeviceText("")).toBe("“Untitled” isn’t on this device yet. It opens once it has synced.");
  });
});

describe("noteLinksCache", () => {
  const counting = (fail = new Set<string>()) => {
    const fetched: string[] = [];
    const lookup = noteLinksCache(async (id) => {
      fetched.push(id);
      if (fail.has(id)) throw new Error("down");
      return { items: [{ target: id, noteId: null, title: null }] };
    });
    return { fetched, lookup };
  };

  it("one request per revision, sharing a pending one", async () => {
    const { fetched, lookup } = counting();
    const first = lookup("a", 1);
    expect(lookup("a", 1)).toBe(first);
    await first;
    await lookup("a", 1);
    expect(fetched).toEqual(["a"]);
    await lookup("a", 2);
    expect(fetched).toEqual(["a", "a"]);
  });

  it("a failed fetch is tried again", async () => {
    const fail = new Set(["x"]);
    const { fetched, lookup } = counting(fail);
    await expect(lookup("x", 1)).rejects.toThrow("down");
    fail.clear();
    await expect(lookup("x", 1)).resolves.toHaveLength(1);
    expect(fetched).toEqual(["x", "x"]);
  });

  it("keeps the 50 newest, a refetch moving an entry to the newest place", async () => {
    const { fetched, lookup } = counting();
    for (let i = 0; i < noteLinksCacheLimit; i++) await lookup(`n${i}`, 1);
    await lookup("n0", 2); // n0 is now the newest; n1 the oldest
    await lookup("extra", 1); // drops n1
    fetched.length = 0;
    await lookup("n0", 2);
    await lookup("n2", 1);
    await lookup("n1", 1);
    expect(fetched).toEqual(["n1"]);
  });
});
