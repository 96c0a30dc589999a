// The notes server's REST contract as this client sees it. Answers are validated against the
// response schemas (non-strict: a newer server may add fields); requests are built to match the
// strict request schemas, which the local notes peer also enforces.
import { z } from "./zod.ts";
import { Cursor, Email, Id, Int, Timestamp, Url, limit, pageOf, reg, text, unitLength } from "./contract-base.ts";

export { apiRegistry, Id, isTimestamp, pageOf, Timestamp, User } from "./contract-base.ts";

// --- errors -------------------------------------------------------------------------------

export const ProblemDetails = reg(
  "ProblemDetails",
  z.object({
    type: z.string(),
    title: z.string(),
    status: Int,
    detail: z.string().optional(),
    instance: z.string().optional(),
    requestId: z.string().optional(),
    errors: z.array(z.string()).optional(),
  }),
);

// --- queries ------------------------------------------------------------------------------

export const PageQuery = reg("PageQuery", z.strictObject({ limit: limit(100, 50), cursor: Cursor.optional() }));
export const NoteView = reg("NoteView", z.enum(["notes", "archive", "trash"]));
export const NoteListQuery = reg(
  "NoteListQuery",
  z.strictObject({
    view: NoteView.default("notes"),
    tag: text(1, 200, { trim: true }).optional().describe("Tag path; includes nested tags (a → a/b)."),
    q: text(1, 200, { trim: true }).optional().describe("Case-insensitive substring search in title/body."),
    limit: limit(100, 50),
    cursor: Cursor.optional(),
  }),
);
export const ThreadStatus = reg("ThreadStatus", z.enum(["open", "resolved"]));
export const ThreadListQuery = reg(
  "ThreadListQuery",
  z.strictObject({
    status: z.enum(["open", "resolved", "all"]).default("all"),
    limit: limit(100, 50),
    cursor: Cursor.optional(),
  }),
);
export const NoteChangesQuery = reg(
  "NoteChangesQuery",
  z.strictObject({ cursor: text(1, 512).optional(), limit: limit(200, 100) }),
);

// --- notes --------------------------------------------------------------------------------

export const NoteRole = reg("NoteRole", z.enum(["owner", "editor", "commenter", "viewer"]));
export const GrantableRole = reg("GrantableRole", z.enum(["editor", "commenter", "viewer"]));
export const NoteBody = reg(
  "NoteBody",
  text(0, 1_000_000).describe("Markdown body. The title (first line) and #tags are derived from it."),
);

const noteFields = {
  id: Id,
  ownerId: Id.nullable(),
  owner: z.object({ name: z.string(), isYou: z.boolean() }),
  title: z.string(),
  body: z.string(),
  tags: z.array(z.string()),
  pinned: z.boolean(),
  archived: z.boolean(),
  trashed: z.boolean(),
  archivedAt: Timestamp.nullable(),
  trashedAt: Timestamp.nullable(),
  createdAt: Timestamp,
  updatedAt: Timestamp,
  revision: Int.min(1),
  contentHash: z.string(),
  role: NoteRole,
};
export const Note = reg("Note", z.object(noteFields));
const { body: _body, ...summaryFields } = noteFields;
export const NoteSummary = reg(
  "NoteSummary",
  z.object({
    ...summaryFields,
    excerpt: z.string().describe("Plain-text start of the body after the title (≤200 chars)"),
  }),
);
export const NotePage = reg("NotePage", pageOf(NoteSummary));

export const CreateNoteRequest = reg(
  "CreateNoteRequest",
  z.strictObject({ body: NoteBody.default(""), pinned: z.boolean().optional() }),
);
export const UpdateNoteRequest = reg(
  "UpdateNoteRequest",
  z
    .strictObject({
      body: NoteBody.optional(),
      pinned: z.boolean().optional(),
      archived: z.boolean().optional(),
      baseRevision: Int.min(1)
        .optional()
        .describe("Revision the client last saw. If the note has moved on, the update fails with 409."),
    })
    .refine((r) => r.body !== undefined || r.pinned !== undefined || r.archived !== undefined, {
      message: "At least one of body, pinned, archived is required",
    }),
);

export const Tag = reg("Tag", z.object({ path: z.string(), noteCount: Int.min(0) }));
export const NoteLink = reg(
  "NoteLink",
  z.object({
    target: z.string(),
    noteId: Id.nullable(),
    title: z.string().nullable().describe("The target note's current title"),
  }),
);
export const NoteLinkList = reg("NoteLinkList", z.object({ items: z.array(NoteLink).max(500) }));
export const Backlink = reg("Backlink", z.object({ noteId: Id, title: z.string(), updatedAt: Timestamp }));
export const BacklinkPage = reg("BacklinkPage", pageOf(Backlink));
export const NoteChange = reg(
  "NoteChange",
  z.discriminatedUnion("type", [
    z.object({ type: z.literal("upsert"), note: Note }),
    z.object({ type: z.literal("delete"), id: Id, deletedAt: Timestamp }),
  ]),
);
export const NoteChangesPage = reg(
  "NoteChangesPage",
  z.object({ changes: z.array(NoteChange), nextCursor: z.string(), hasMore: z.boolean() }),
);

// --- users and account --------------------------------------------------------------------

export const UpdateMeRequest = reg("UpdateMeRequest", z.strictObject({ name: text(1, 100, { trim: true }) }));
export const DeleteAccountRequest = reg(
  "DeleteAccountRequest",
  z.strictObject({ confirmEmail: text(1, 320, { trim: true }) }),
);
export const AccountDeletionPreview = reg(
  "AccountDeletionPreview",
  z.object({
    email: Email,
    ownedNotes: Int.min(0),
    sharedNotes: Int.min(0),
    publishedNotes: Int.min(0),
    commentsOnOthersNotes: Int.min(0),
    confirmableUntil: Timestamp.nullable(),
  }),
);
export const AccountDeletion = reg(
  "AccountDeletion",
  z.object({ deletedAt: Timestamp, notesDeleted: Int.min(0) }),
);
export const JoinWaitlistRequest = reg(
  "JoinWaitlistRequest",
  z.strictObject({
    email: Email.superRefine(unitLength(0, 320)),
    consent: z.literal(true),
    source: text(1, 64).regex(/^[a-z0-9][a-z0-9._-]*$/i).optional(),
    website: text(0, 200).optional(),
  }),
);
export const JoinWaitlistResponse = reg("JoinWaitlistResponse", z.object({ status: z.literal("ok") }));

// --- scopes and roles ---------------------------------------------------------------------

export const ApiScope = reg(
  "ApiScope",
  z.enum(["notes:read", "notes:write", "notes:delete", "sharing:manage", "account:manage"]),
);
/** The scopes an API key may carry (every scope but "account:manage"), in display order. */
export const grantableKeyScopes = ["notes:read", "notes:write", "notes:delete", "sharing:manage"] as const;
export const GrantableKeyScope = reg("GrantableKeyScope", z.enum(grantableKeyScopes));
export const Principal = reg(
  "Principal",
  z.object({ userId: Id, via: z.enum(["session", "app", "api-key", "service"]), scopes: z.array(ApiScope) }),
);
/** The roles that may read a note's version history. */
export const historyReaderRoles = ["owner", "editor"] as const;

// --- API keys and connected apps ----------------------------------------------------------

export const CreateApiKeyRequest = reg(
  "CreateApiKeyRequest",
  z.strictObject({
    name: text(1, 64, { trim: true }),
    scopes: z.array(GrantableKeyScope).min(1).max(4).default(["notes:read"]),
    expiresInDays: Int.min(1).max(365).default(90),
  }),
);
const apiKeyFields = {
  id: Id,
  name: z.string().nullable(),
  start: z.string().nullable(),
  scopes: z.array(GrantableKeyScope),
  expiresAt: Timestamp.nullable(),
  lastUsedAt: Timestamp.nullable(),
  createdAt: Timestamp,
};
export const ApiKey = reg("ApiKey", z.object(apiKeyFields));
export const CreatedApiKey = reg("CreatedApiKey", z.object({ ...apiKeyFields, key: z.string() }));
export const ConnectedApp = reg(
  "ConnectedApp",
  z.object({
    clientId: z.string(),
    name: z.string(),
    verified: z.boolean(),
    host: z.string().nullable(),
    scopes: z.array(z.string()),
    approvedAt: Timestamp,
    lastUsedAt: Timestamp.nullable(),
  }),
);

// --- sharing ------------------------------------------------------------------------------

export const Share = reg(
  "Share",
  z.object({ userId: Id, email: Email, name: z.string(), role: GrantableRole, createdAt: Timestamp }),
);
export const UpdateShareRequest = reg("UpdateShareRequest", z.strictObject({ role: GrantableRole }));
export const CreateInvitationRequest = reg(
  "CreateInvitationRequest",
  z.strictObject({ email: Email.superRefine(unitLength(0, 320)), role: GrantableRole }),
);
export const Invitation = reg(
  "Invitation",
  z.object({ id: Id, email: Email, role: GrantableRole, createdAt: Timestamp, expiresAt: Timestamp }),
);
export const InvitationSent = reg("InvitationSent", z.object({ status: z.literal("pending") }));
export const InvitationTokenRequest = reg(
  "InvitationTokenRequest",
  z.strictObject({ token: text(20, 128) }),
);
export const SharedNote = reg(
  "SharedNote",
  z.object({
    role: GrantableRole,
    note: z.object({ id: Id, title: z.string(), body: z.string(), updatedAt: Timestamp }),
  }),
);
const shareLinkFields = {
  id: Id,
  role: GrantableRole,
  expiresAt: Timestamp.nullable(),
  revokedAt: Timestamp.nullable(),
  createdAt: Timestamp,
};
export const ShareLink = reg("ShareLink", z.object(shareLinkFields));
export const CreatedShareLink = reg("CreatedShareLink", z.object({ ...shareLinkFields, token: z.string() }));
export const CreateShareLinkRequest = reg(
  "CreateShareLinkRequest",
  z.strictObject({ role: GrantableRole.default("viewer"), expiresInDays: Int.min(1).max(365).optional() }),
);
export const ShareTokenRequest = reg("ShareTokenRequest", z.strictObject({ token: text(20, 128) }));

// --- publication --------------------------------------------------------------------------

export const Publication = reg(
  "Publication",
  z.object({
    slug: z.string(),
    url: Url,
    imageUrl: Url,
    live: z.boolean(),
    noindex: z.boolean(),
    firstPublishedAt: Timestamp,
    publishedAt: Timestamp,
    unpublishedAt: Timestamp.nullable(),
  }),
);
export const PublishRequest = reg("PublishRequest", z.strictObject({ noindex: z.boolean().optional() }));

// --- comments -----------------------------------------------------------------------------

export const Person = reg("Person", z.object({ id: Id, name: z.string() }));
const base64 = z.base64().superRefine(unitLength(0, 1024));
export const CommentAnchorRequest = reg(
  "CommentAnchorRequest",
  z.union([
    z
      .strictObject({ from: Int.min(0), to: Int.min(0) })
      .refine((a) => a.to >= a.from, { message: "to must be >= from", path: ["to"] }),
    z.strictObject({ start: base64, end: base64 }),
  ]),
);
const CommentBody = text(1, 10_000, { trim: true });
const Mentions = z.array(Id).max(20).default([]);
export const CreateThreadRequest = reg(
  "CreateThreadRequest",
  z.strictObject({ body: CommentBody, mentions: Mentions, anchor: CommentAnchorRequest.optional() }),
);
export const CreateCommentRequest = reg(
  "CreateCommentRequest",
  z.strictObject({ body: CommentBody, mentions: Mentions }),
);
export const UpdateCommentRequest = reg(
  "UpdateCommentRequest",
  z.strictObject({ body: CommentBody, mentions: Mentions }),
);
export const UpdateThreadRequest = reg("UpdateThreadRequest", z.strictObject({ status: ThreadStatus }));
export const Comment = reg(
  "Comment",
  z.object({
    id: Id,
    threadId: Id,
    author: Person.nullable(),
    body: z.string(),
    byAgent: z.boolean(),
    mentions: z.array(Person),
    createdAt: Timestamp,
    editedAt: Timestamp.nullable(),
  }),
);
export const CommentThread = reg(
  "CommentThread",
  z.object({
    id: Id,
    status: ThreadStatus,
    anchor: z.object({ start: z.string(), end: z.string() }).nullable(),
    range: z.object({ from: Int, to: Int }).nullable(),
    quotedText: z.string(),
    orphaned: z.boolean(),
    createdBy: Person.nullable(),
    createdAt: Timestamp,
    resolvedBy: Person.nullable(),
    resolvedAt: Timestamp.nullable(),
    comments: z.array(Comment),
  }),
);
export const CommentThreadPage = reg("CommentThreadPage", pageOf(CommentThread));
export const Mentionable = reg("Mentionable", z.object({ id: Id, name: z.string(), isYou: z.boolean() }));

// --- versions and activity ----------------------------------------------------------------

export const VersionKind = reg(
  "VersionKind",
  z.enum(["auto", "named", "pre_restore", "agent_checkpoint", "published"]),
);
const versionSummaryFields = {
  id: Id,
  kind: VersionKind,
  label: z.string().nullable(),
  title: z.string(),
  excerpt: z.string(),
  length: Int,
  createdBy: Person.nullable(),
  createdAt: Timestamp,
};
export const VersionSummary = reg("VersionSummary", z.object(versionSummaryFields));
export const VersionPage = reg("VersionPage", pageOf(VersionSummary));
export const Version = reg("Version", z.object({ ...versionSummaryFields, body: z.string() }));
export const HistorySummary = reg(
  "HistorySummary",
  z.object({
    versionCount: Int,
    oldestVersionAt: Timestamp.nullable(),
    readableBy: z.array(z.enum(historyReaderRoles)),
  }),
);
export const CreateVersionRequest = reg(
  "CreateVersionRequest",
  z.strictObject({ label: text(1, 120, { trim: true }) }),
);
export const ActivityKind = reg(
  "ActivityKind",
  z.enum([
    "comment_added",
    "comment_resolved",
    "mentioned",
    "agent_edited",
    "version_restored",
    "version_named",
    "published",
    "unpublished",
    "shared",
    "share_changed",
    "share_removed",
    "note_mentioned",
  ]),
);
export const Activity = reg(
  "Activity",
  z.object({
    id: Id,
    kind: ActivityKind,
    actor: Person.nullable(),
    subject: Person.nullable(),
    data: z.record(z.string(), z.union([z.string(), z.number(), z.boolean(), z.null()])),
    createdAt: Timestamp,
    updatedAt: Timestamp,
  }),
);
export const ActivityPage = reg("ActivityPage", pageOf(Activity));

// --- live collaboration -------------------------------------------------------------------

export const CollabDenial = reg(
  "CollabDenial",
  z.enum(["unauthenticated", "session-expired", "not-found", "insufficient-scope", "rate-limited"]),
);
export const CollabPresenceUser = reg(
  "CollabPresenceUser",
  z.object({
    name: z.string(),
    id: z.string(),
    kind: z.enum(["human", "agent"]),
    color: z.string().optional(),
    colorLight: z.string().optional(),
  }),
);
export const PresentPerson = reg(
  "PresentPerson",
  z.object({ id: Id, name: z.string(), kind: z.enum(["human", "agent"]), canEdit: z.boolean() }),
);
export const NotePresence = reg("NotePresence", z.object({ live: z.boolean(), people: z.array(PresentPerson) }));

// --- notifications (operations of mobile clients) -----------------------------------------

export const PushProvider = reg("PushProvider", z.enum(["apns", "fcm", "expo"]));
const MobilePlatform = z.enum(["ios", "android"]);
export const RegisterDeviceRequest = reg(
  "RegisterDeviceRequest",
  z.strictObject({
    provider: PushProvider,
    token: text(8, 4096, { trim: true }),
    platform: MobilePlatform,
    environment: z.enum(["production", "development"]).default("production"),
    name: text(0, 80, { trim: true }).optional(),
    appVersion: text(0, 40, { trim: true }).optional(),
  }),
);
export const Device = reg(
  "Device",
  z.object({
    id: Id,
    provider: PushProvider,
    platform: MobilePlatform,
    name: z.string().nullable(),
    appVersion: z.string().nullable(),
    enabled: z.boolean(),
    createdAt: Timestamp,
    lastSeenAt: Timestamp,
  }),
);
const ClockTime = z.string().regex(/^([01]\d|2[0-3]):[0-5]\d$/, { message: "expected HH:MM" });
export const QuietHours = reg(
  "QuietHours",
  z.object({ start: ClockTime, end: ClockTime, timeZone: text(1, 64) }),
);
const notificationFields = {
  mentions: z.boolean(),
  replies: z.boolean(),
  comments: z.boolean(),
  shares: z.boolean(),
  emailMentions: z.boolean(),
  quietHours: QuietHours.nullable(),
};
export const NotificationPreferences = reg("NotificationPreferences", z.object(notificationFields));
export const UpdateNotificationPreferencesRequest = reg(
  "UpdateNotificationPreferencesRequest",
  z
    .strictObject(notificationFields)
    .partial()
    .refine((r) => Object.values(r).some((v) => v !== undefined), { message: "Provide at least one field" }),
);
export const NoteMute = reg("NoteMute", z.object({ noteId: Id, muted: z.boolean() }));
export const UnsubscribeRequest = reg("UnsubscribeRequest", z.strictObject({ token: text(20, 512) }));
export const PushData = reg(
  "PushData",
  z.object({
    url: z.string(),
    kind: z.enum(["mention", "reply", "comment", "share", "invitation", "note_mention"]),
    noteId: z.string(),
    threadId: z.string().optional(),
    commentId: z.string().optional(),
    senderId: z.string().optional(),
    senderName: z.string().optional(),
  }),
);

// --- types --------------------------------------------------------------------------------

export type Timestamp = z.output<typeof Timestamp>;
export type ProblemDetails = z.output<typeof ProblemDetails>;
export type NoteView = z.output<typeof NoteView>;
export type NoteListQuery = z.input<typeof NoteListQuery>;
export type ThreadListQuery = z.input<typeof ThreadListQuery>;
export type NoteRole = z.output<typeof NoteRole>;
export type GrantableRole = z.output<typeof GrantableRole>;
export type Note = z.output<typeof Note>;
export type NoteSummary = z.output<typeof NoteSummary>;
export type NotePage = z.output<typeof NotePage>;
export type CreateNoteRequest = z.input<typeof CreateNoteRequest>;
export type UpdateNoteRequest = z.input<typeof UpdateNoteRequest>;
export type Tag = z.output<typeof Tag>;
export type NoteLink = z.output<typeof NoteLink>;
export type NoteLinkList = z.output<typeof NoteLinkList>;
export type Backlink = z.output<typeof Backlink>;
export type BacklinkPage = z.output<typeof BacklinkPage>;
export type NoteChange = z.output<typeof NoteChange>;
export type ApiScope = z.output<typeof ApiScope>;
export type GrantableKeyScope = z.output<typeof GrantableKeyScope>;
export type CreateApiKeyRequest = z.input<typeof CreateApiKeyRequest>;
export type ApiKey = z.output<typeof ApiKey>;
export type CreatedApiKey = z.output<typeof CreatedApiKey>;
export type ConnectedApp = z.output<typeof ConnectedApp>;
export type Share = z.output<typeof Share>;
export type CreateInvitationRequest = z.input<typeof CreateInvitationRequest>;
export type Invitation = z.output<typeof Invitation>;
export type ShareLink = z.output<typeof ShareLink>;
export type CreatedShareLink = z.output<typeof CreatedShareLink>;
export type CreateShareLinkRequest = z.input<typeof CreateShareLinkRequest>;
export type Publication = z.output<typeof Publication>;
export type PublishRequest = z.input<typeof PublishRequest>;
export type Person = z.output<typeof Person>;
export type CreateThreadRequest = z.input<typeof CreateThreadRequest>;
export type CreateCommentRequest = z.input<typeof CreateCommentRequest>;
export type UpdateCommentRequest = z.input<typeof UpdateCommentRequest>;
export type ThreadStatus = z.output<typeof ThreadStatus>;
export type Comment = z.output<typeof Comment>;
export type CommentThread = z.output<typeof CommentThread>;
export type CommentThreadPage = z.output<typeof CommentThreadPage>;
export type Mentionable = z.output<typeof Mentionable>;
export type VersionSummary = z.output<typeof VersionSummary>;
export type VersionPage = z.output<typeof VersionPage>;
export type Version = z.output<typeof Version>;
export type HistorySummary = z.output<typeof HistorySummary>;
export type Activity = z.output<typeof Activity>;
export type ActivityPage = z.output<typeof ActivityPage>;
export type CollabDenial = z.output<typeof CollabDenial>;
