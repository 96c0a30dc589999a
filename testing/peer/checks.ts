// What the peer accepts in a request: its own schemas of every query and body the server takes,
// written apart from the client's so that a wrong limit or field on the client fails a test
// instead of being agreed to by both sides. Every text length counts UTF-16 code units, as the
// server's do (zod's own string lengths count code points).
import { z } from "zod";

/** Text of `min`..`max` UTF-16 units; trimmed first when asked, and the trimmed text is the value. */
function text(min: number, max: number, options: { trim?: boolean } = {}) {
  const base = options.trim ? z.string().trim() : z.string();
  return base.superRefine((value, ctx) => {
    if (value.length < min) ctx.addIssue({ code: "custom", message: `Too short: at least ${min} characters` });
    else if (value.length > max) ctx.addIssue({ code: "custom", message: `Too long: at most ${max} characters` });
  });
}

const canonicalUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const Id = z.string().regex(canonicalUuid, { message: "Invalid id" });
const Int = z.number().int();
const Email = z.email();
const Cursor = text(0, 512);
/** A limit from a query string arrives as text. */
const limit = (max: number, fallback: number) => z.coerce.number().int().min(1).max(max).default(fallback);
const Role = z.enum(["editor", "commenter", "viewer"]);
/** The longest note body the server keeps, in UTF-16 units (also for text written live). */
export const maxBodyLength = 1_000_000;
const NoteBody = text(0, maxBodyLength);

const base64 = z.base64().pipe(text(0, 1024));
const CommentBody = text(1, 10_000, { trim: true });
const Mentions = z.array(Id).max(20).default([]);
const KeyScope = z.enum(["notes:read", "notes:write", "notes:delete", "sharing:manage"]);

export const PageQuery = z.strictObject({ limit: limit(100, 50), cursor: Cursor.optional() });
export const NoteListQuery = z.strictObject({
  view: z.enum(["notes", "archive", "trash"]).default("notes"),
  tag: text(1, 200, { trim: true }).optional(),
  q: text(1, 200, { trim: true }).optional(),
  limit: limit(100, 50),
  cursor: Cursor.optional(),
});
export const ThreadListQuery = z.strictObject({
  status: z.enum(["open", "resolved", "all"]).default("all"),
  limit: limit(100, 50),
  cursor: Cursor.optional(),
});

export const CreateNoteRequest = z.strictObject({ body: NoteBody.default(""), pinned: z.boolean().optional() });
export const UpdateNoteRequest = z
  .strictObject({
    body: NoteBody.optional(),
    pinned: z.boolean().optional(),
    archived: z.boolean().optional(),
    baseRevision: Int.min(1).optional(),
  })
  .refine((r) => r.body !== undefined || r.pinned !== undefined || r.archived !== undefined, {
    message: "At least one of body, pinned, archived is required",
  });
export type UpdateNoteRequest = z.output<typeof UpdateNoteRequest>;

export const UpdateMeRequest = z.strictObject({ name: text(1, 100, { trim: true }) });
export const CreateApiKeyRequest = z.strictObject({
  name: text(1, 64, { trim: true }),
  scopes: z.array(KeyScope).min(1).max(4).default(["notes:read"]),
  expiresInDays: Int.min(1).max(365).default(90),
});

export const UpdateShareRequest = z.strictObject({ role: Role });
export const CreateInvitationRequest = z.strictObject({ email: Email.pipe(text(0, 320)), role: Role });
export const CreateShareLinkRequest = z.strictObject({
  role: Role.default("viewer"),
  expiresInDays: Int.min(1).max(365).optional(),
});
export const PublishRequest = z.strictObject({ noindex: z.boolean().optional() });

export const CommentAnchorRequest = z.union([
  z
    .strictObject({ from: Int.min(0), to: Int.min(0) })
    .refine((a) => a.to >= a.from, { message: "to must be >= from", path: ["to"] }),
  z.strictObject({ start: base64, end: base64 }),
]);
export type CommentAnchorRequest = z.output<typeof CommentAnchorRequest>;
export const CreateThreadRequest = z.strictObject({ body: CommentBody, mentions: Mentions, anchor: CommentAnchorRequest.optional() });
export const CreateCommentRequest = z.strictObject({ body: CommentBody, mentions: Mentions });
export const UpdateCommentRequest = CreateCommentRequest;
export const UpdateThreadRequest = z.strictObject({ status: z.enum(["open", "resolved"]) });
export const CreateVersionRequest = z.strictObject({ label: text(1, 120, { trim: true }) });

/** Each issue of a refused request as one line: the key path, then the message. */
export function issuesOf(error: z.ZodError): string[] {
  return error.issues.map((i) => (i.path.length ? `${i.path.join(".")}: ${i.message}` : i.message));
}
