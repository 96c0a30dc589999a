import { describe, expect, it } from "vitest";
import { z } from "./zod.ts";
import { apiRegistry } from "./contract.ts";

const id = "3f9c2b1e-8d4a-4c6b-9e2f-1a7b5c3d9e0f";
const owner = "6a1f0c2e-4b3d-4e8f-a9c7-2d5e8b1f4a6c";
const note = {
  id,
  ownerId: owner,
  owner: { name: "Ada", isYou: true },
  title: "Hello",
  body: "Hello\nworld",
  tags: [],
  pinned: false,
  archived: false,
  trashed: false,
  archivedAt: null,
  trashedAt: null,
  createdAt: "2026-01-02T03:04:05.678Z",
  updatedAt: "2026-01-02T03:04:05Z",
  revision: 1,
  contentHash: "h",
  role: "owner",
};
const apiKey = {
  id,
  name: "ci",
  start: "orvu_",
  scopes: ["notes:read"],
  expiresAt: null,
  lastUsedAt: null,
  createdAt: "2026-01-02T03:04:05Z",
};
const emoji = "😀";
const quiet = (start: string) => ({ start, end: "07:00", timeZone: "Europe/Berlin" });

function schema(id: string): z.ZodType {
  const found = apiRegistry._idmap.get(id);
  if (!found) throw new Error(`no schema ${id}`);
  return found as unknown as z.ZodType;
}

type Case = { name: string; id: string; input: unknown; output?: unknown; message?: string };

// `output` set: valid with that value; `message` set: invalid and the issue text contains it;
// neither: invalid.
const cases: Case[] = [
  { name: "note answer with an extra key drops the key", id: "Note", input: { ...note, extra: 1 }, output: note },
  { name: "note revision 0", id: "Note", input: { ...note, revision: 0 } },
  { name: "note with an offset instead of Z", id: "Note", input: { ...note, createdAt: "2026-01-02T03:04:05+02:00" } },
  { name: "note without contentHash", id: "Note", input: { ...note, contentHash: undefined }, message: "contentHash" },
  { name: "timestamp without seconds", id: "Timestamp", input: "2026-01-02T03:04Z" },
  { name: "timestamp with a long fraction", id: "Timestamp", input: "2026-01-02T03:04:05.123456789Z", output: "2026-01-02T03:04:05.123456789Z" },
  { name: "timestamp on 29 February of a leap year", id: "Timestamp", input: "2024-02-29T00:00:00Z", output: "2024-02-29T00:00:00Z" },
  { name: "timestamp on 29 February of 1900", id: "Timestamp", input: "1900-02-29T00:00:00Z" },
  { name: "timestamp at hour 24", id: "Timestamp", input: "2026-01-02T24:00:00Z" },
  { name: "timestamp in lower-case z", id: "Timestamp", input: "2026-01-02T03:04:05z" },
  { name: "id of a real UUID", id: "Id", input: id, output: id },
  { name: "id made by hand", id: "Id", input: "00000000-0000-0000-0000-000000000001" },
  { name: "id without hyphens", id: "Id", input: id.replaceAll("-", "") },
  {
    name: "update with only baseRevision",
    id: "UpdateNoteRequest",
    input: { baseRevision: 3 },
    message: "At least one of body, pinned, archived is required",
  },
  { name: "update with an unknown key", id: "UpdateNoteRequest", input: { body: "x", title: "t" } },
  { name: "update with archived only", id: "UpdateNoteRequest", input: { archived: true }, output: { archived: true } },
  { name: "create with nothing takes the empty body", id: "CreateNoteRequest", input: {}, output: { body: "" } },
  { name: "create with a body over 1,000,000", id: "CreateNoteRequest", input: { body: "x".repeat(1_000_001) } },
  // Lengths count UTF-16 units: an astral character such as an emoji counts two.
  { name: "body of 500,000 emoji is at the limit", id: "CreateNoteRequest", input: { body: emoji.repeat(500_000) }, output: { body: emoji.repeat(500_000) } },
  { name: "body of 500,001 emoji is over it", id: "CreateNoteRequest", input: { body: emoji.repeat(500_001) }, message: "at most 1000000" },
  { name: "name of 50 emoji after trimming", id: "UpdateMeRequest", input: { name: ` ${emoji.repeat(50)} ` }, output: { name: emoji.repeat(50) } },
  { name: "name of 50 emoji and a letter", id: "UpdateMeRequest", input: { name: `${emoji.repeat(50)}a` }, message: "at most 100" },
  { name: "comment of 5,001 emoji", id: "CreateCommentRequest", input: { body: emoji.repeat(5_001) }, message: "at most 10000" },
  { name: "one emoji is two units of a token", id: "InvitationTokenRequest", input: { token: emoji.repeat(10) }, output: { token: emoji.repeat(10) } },
  { name: "search of 101 emoji", id: "NoteListQuery", input: { q: emoji.repeat(101) }, message: "at most 200" },
  { name: "label of 61 emoji", id: "CreateVersionRequest", input: { label: emoji.repeat(61) }, message: "at most 120" },
  { name: "anchor with to before from", id: "CommentAnchorRequest", input: { from: 5, to: 4 }, message: "to must be >= from" },
  { name: "anchor of an empty range", id: "CommentAnchorRequest", input: { from: 4, to: 4 }, output: { from: 4, to: 4 } },
  { name: "anchor of live positions", id: "CommentAnchorRequest", input: { start: "AQI=", end: "AQM=" }, output: { start: "AQI=", end: "AQM=" } },
  { name: "comment of only spaces", id: "CreateCommentRequest", input: { body: "   " } },
  { name: "comment of 10,001 after trimming", id: "CreateCommentRequest", input: { body: ` ${"a".repeat(10_001)} ` } },
  { name: "comment is trimmed, mentions default", id: "CreateCommentRequest", input: { body: " hi " }, output: { body: "hi", mentions: [] } },
  { name: "api key request defaults", id: "CreateApiKeyRequest", input: { name: "ci" }, output: { name: "ci", scopes: ["notes:read"], expiresInDays: 90 } },
  { name: "api key request with account:manage", id: "CreateApiKeyRequest", input: { name: "ci", scopes: ["account:manage"] } },
  {
    name: "api key request with five scopes",
    id: "CreateApiKeyRequest",
    input: { name: "ci", scopes: ["notes:read", "notes:write", "notes:delete", "sharing:manage", "notes:read"] },
  },
  { name: "api key answer listing account:manage", id: "ApiKey", input: { ...apiKey, scopes: ["account:manage"] } },
  { name: "share link request defaults to viewer", id: "CreateShareLinkRequest", input: {}, output: { role: "viewer" } },
  { name: "share link for 0 days", id: "CreateShareLinkRequest", input: { expiresInDays: 0 } },
  { name: "share link for 366 days", id: "CreateShareLinkRequest", input: { expiresInDays: 366 } },
  {
    name: "link list of 501 items",
    id: "NoteLinkList",
    input: { items: Array.from({ length: 501 }, () => ({ target: "a", noteId: null, title: null })) },
  },
  { name: "quiet hours at hour 24", id: "QuietHours", input: quiet("24:00"), message: "expected HH:MM" },
  { name: "quiet hours with a one-digit hour", id: "QuietHours", input: quiet("7:00"), message: "expected HH:MM" },
  { name: "quiet hours at 23:59", id: "QuietHours", input: quiet("23:59"), output: quiet("23:59") },
  { name: "empty notification update", id: "UpdateNotificationPreferencesRequest", input: {}, message: "Provide at least one field" },
  { name: "list query reads its limit from text", id: "NoteListQuery", input: { view: "trash", limit: "100" }, output: { view: "trash", limit: 100 } },
  { name: "list query trims its search", id: "NoteListQuery", input: { q: "  a b " }, output: { view: "notes", q: "a b", limit: 50 } },
  { name: "list query with a limit of 101", id: "NoteListQuery", input: { limit: "101" } },
  { name: "problem without title", id: "ProblemDetails", input: { type: "about:blank", status: 422 } },
  { name: "invitation sent must say pending", id: "InvitationSent", input: { status: "sent" } },
  { name: "waitlist source is case-insensitive", id: "JoinWaitlistRequest", input: { email: "a@b.co", consent: true, source: "Web.App" }, output: { email: "a@b.co", consent: true, source: "Web.App" } },
];

describe("API contract", () => {
  it.each(cases)("$id: $name", ({ id, input, output, message }) => {
    const result = schema(id).safeParse(input);
    if (output !== undefined) {
      expect(result.success ? result.data : z.prettifyError(result.error!)).toEqual(output);
    } else {
      expect(result.success).toBe(false);
      if (message) expect(z.prettifyError(result.error!)).toContain(message);
    }
  });
});
