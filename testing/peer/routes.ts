// The REST API under /api/v1. Each route names the peer's own checks of its query and body,
// and the contract id of its answer (which a test harness may check the answers against).
import type { z } from "zod";
import type * as c from "../../web/src/api/contract.ts";
import * as checks from "./checks.ts";
import { anchorRange } from "./live-text.ts";
import { excerptOf, noteLinkKey, titleOf } from "./note-text.ts";
import type { PeerState, PeerUser, StoredNote, StoredThread } from "./state.ts";

export class HttpProblem extends Error {
  readonly status: number;
  readonly errors?: string[];
  constructor(status: number, title: string, errors?: string[]) {
    super(title);
    this.status = status;
    this.errors = errors;
  }
}

export interface RouteContext {
  state: PeerState;
  user: PeerUser;
  params: Record<string, string>;
  query: any;
  body: any;
  origin: string;
  /** The caller's device header, if any. */
  device?: string | null;
}

export type KeyScope = "notes:read" | "notes:write" | "notes:delete" | "sharing:manage";

/**
 * The scope a credential needs for a route, or null for the account, its keys and its connected
 * apps: they need no note scope, and are managed only by a signed-in person (never a key).
 */
export function scopeFor(method: string, pattern: string): KeyScope | null {
  if (pattern === "/me" || pattern.startsWith("/me/") || pattern.startsWith("/api-keys")) return null;
  if (method === "GET") return "notes:read";
  if (method === "DELETE" && pattern === "/notes/:id") return "notes:delete";
  if (/^\/notes\/:id\/(shares|invitations|share-links|publication)/.test(pattern)) return "sharing:manage";
  return "notes:write";
}

export interface Route {
  method: string;
  pattern: string;
  query?: z.ZodType;
  body?: z.ZodType;
  /** The contract id of the answer's type ("Tag[]": an array of them); null for an answer with no content. */
  answer: string | null;
  handle(ctx: RouteContext): unknown;
}

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

type Position = number | string;

/**
 * Keyset paging over `items` in listing order, along which `positionOf` grows (or shrinks, with
 * `descending`). The opaque cursor carries the last item's id and position, so the next page
 * starts right after where that item stood, even when it has left the list since.
 */
function page<T>(
  items: T[],
  query: { limit: number; cursor?: string },
  idOf: (item: T) => string,
  positionOf: (item: T) => Position,
  descending = false,
) {
  let start = 0;
  if (query.cursor !== undefined) {
    const [id, position] = decodeCursor(query.cursor);
    const at = items.findIndex((item) => idOf(item) === id);
    if (at >= 0) start = at + 1;
    else {
      const past = (p: Position) => (descending ? p < position : p > position);
      start = items.findIndex((item) => past(positionOf(item)));
      if (start < 0) start = items.length;
    }
  }
  const slice = items.slice(start, start + query.limit);
  const more = start + query.limit < items.length;
  const last = slice[slice.length - 1];
  return { items: slice, nextCursor: more ? encodeCursor(idOf(last), positionOf(last)) : null };
}

function encodeCursor(id: string, position: Position): string {
  return Buffer.from(JSON.stringify([id, position])).toString("base64url");
}

function decodeCursor(cursor: string): [string, Position] {
  let value: unknown;
  try {
    value = JSON.parse(Buffer.from(cursor, "base64url").toString("utf8"));
  } catch {
    value = undefined;
  }
  const valid =
    Array.isArray(value) &&
    value.length === 2 &&
    typeof value[0] === "string" &&
    (typeof value[1] === "number" || typeof value[1] === "string");
  if (!valid) throw new HttpProblem(400, "Unknown cursor");
  return value as [string, Position];
}

/** Note listings run newest first by creation, so `seq` is a note's position. */
const notePage = (notes: StoredNote[], query: { limit: number; cursor?: string }) =>
  page(notes, query, (n) => n.id, (n) => n.seq, true);

function findNote(ctx: RouteContext, id = ctx.params.id): { note: StoredNote; role: c.NoteRole } {
  const note = uuid.test(id) ? ctx.state.note(id) : undefined;
  const role = note && ctx.state.roleOf(note, ctx.user.id);
  if (!note || !role) throw new HttpProblem(404, "Note not found");
  return { note, role };
}

function requireRole(role: c.NoteRole, allowed: c.NoteRole[], what: string): void {
  if (!allowed.includes(role)) throw new HttpProblem(403, `You can’t ${what} on this note`);
}

const canEdit: c.NoteRole[] = ["owner", "editor"];
const historyReaders: c.NoteRole[] = ["owner", "editor"];
const canComment: c.NoteRole[] = ["owner", "editor", "commenter"];

function person(ctx: RouteContext, id: string | null): c.Person | null {
  const user = ctx.state.user(id);
  return user ? { id: user.id, name: user.name } : null;
}

// A thread is orphaned once the words it quotes are gone from the note's current text.
function threadOut(ctx: RouteContext, note: StoredNote, t: StoredThread, text = ctx.state.currentText(note)) {
  return {
    id: t.id,
    status: t.status,
    anchor: t.anchor,
    range: t.range,
    quotedText: t.quotedText,
    orphaned: t.quotedText !== "" && !text.includes(t.quotedText),
    createdBy: person(ctx, t.createdBy),
    createdAt: t.createdAt,
    resolvedBy: person(ctx, t.resolvedBy),
    resolvedAt: t.resolvedAt,
    comments: t.comments.map((cm) => ({
      id: cm.id,
      threadId: cm.threadId,
      author: person(ctx, cm.authorId),
      body: cm.body,
      byAgent: cm.byAgent,
      mentions: cm.mentions.map((m) => person(ctx, m)).filter((p) => p !== null),
      createdAt: cm.createdAt,
      editedAt: cm.editedAt,
    })),
  };
}

function versionSummary(ctx: RouteContext, v: StoredNote["versions"][number]) {
  return {
    id: v.id,
    kind: v.kind,
    label: v.label,
    title: titleOf(v.body),
    excerpt: excerptOf(v.body),
    length: v.body.length,
    createdBy: person(ctx, v.createdBy),
    createdAt: v.createdAt,
  };
}

function linksOf(body: string): string[] {
  return [...body.matchAll(/\[\[([^\]|]+)(?:\|[^\]]*)?\]\]/g)].map((m) => noteLinkKey(m[1]));
}

function visibleNotes(ctx: RouteContext): StoredNote[] {
  // Newest first by creation; stable under edits, so a pull never misses a note between pages.
  return ctx.state.data.notes.filter((n) => ctx.state.roleOf(n, ctx.user.id) !== undefined).sort((a, b) => b.seq - a.seq);
}

function publicationOut(ctx: RouteContext, note: StoredNote) {
  const p = note.publication!;
  return {
    slug: p.slug,
    url: `${ctx.origin}/p/${p.slug}`,
    imageUrl: `${ctx.origin}/p/${p.slug}/image.png`,
    live: p.live,
    noindex: p.noindex,
    firstPublishedAt: p.firstPublishedAt,
    publishedAt: p.publishedAt,
    unpublishedAt: p.unpublishedAt,
  };
}

function thread(ctx: RouteContext, note: StoredNote): StoredThread {
  const found = note.threads.find((t) => t.id === ctx.params.threadId);
  if (!found) throw new HttpProblem(404, "Thread not found");
  return found;
}

const now = (ctx: RouteContext) => ctx.state.now();
const inDays = (ctx: RouteContext, days: number) => new Date(Date.parse(now(ctx)) + days * 86_400_000).toISOString();

export const routes: Route[] = [
  // --- notes ---
  {
    method: "GET",
    pattern: "/notes",
    query: checks.NoteListQuery,
    answer: "NotePage",
    handle(ctx) {
      const { view, tag, q } = ctx.query as z.output<typeof checks.NoteListQuery>;
      const inView = (n: StoredNote) =>
        view === "trash" ? n.trashed : view === "archive" ? n.archived && !n.trashed : !n.archived && !n.trashed;
      const needle = q?.toLowerCase();
      const notes = visibleNotes(ctx).filter(
        (n) =>
          inView(n) &&
          (tag === undefined || ctx.state.noteFor(n, ctx.user.id).tags.some((t) => t === tag.toLowerCase() || t.startsWith(`${tag.toLowerCase()}/`))) &&
          (needle === undefined || n.body.toLowerCase().includes(needle)),
      );
      const p = notePage(notes, ctx.query);
      return { items: p.items.map((n) => ctx.state.summaryFor(n, ctx.user.id)), nextCursor: p.nextCursor };
    },
  },
  {
    method: "GET",
    pattern: "/notes/shared",
    query: checks.PageQuery,
    answer: "NotePage",
    handle(ctx) {
      const shared = visibleNotes(ctx).filter((n) => n.ownerId !== ctx.user.id);
      const p = notePage(shared, ctx.query);
      return { items: p.items.map((n) => ctx.state.summaryFor(n, ctx.user.id)), nextCursor: p.nextCursor };
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id",
    answer: "Note",
    handle: (ctx) => ctx.state.noteFor(findNote(ctx).note, ctx.user.id),
  },
  {
    method: "POST",
    pattern: "/notes",
    body: checks.CreateNoteRequest,
    answer: "Note",
    handle(ctx) {
      const note = ctx.state.createNote(ctx.user.id, ctx.body.body, ctx.body.pinned ?? false);
      if (ctx.device) ctx.state.createdOn.set(note.id, ctx.device);
      return ctx.state.noteFor(note, ctx.user.id);
    },
  },
  {
    method: "PATCH",
    pattern: "/notes/:id",
    body: checks.UpdateNoteRequest,
    answer: "Note",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      const req = ctx.body as checks.UpdateNoteRequest;
      requireRole(role, canEdit, req.body !== undefined ? "edit the text" : "change this");
      // A stale base is refused whatever the request changes: flags set on an older view of the
      // note would overwrite what the caller never saw.
      if (req.baseRevision !== undefined && req.baseRevision !== note.revision) {
        throw new HttpProblem(409, "The note has changed since you last saw it");
      }
      ctx.state.change(note, ctx.user.id, { body: req.body, pinned: req.pinned, archived: req.archived });
      return ctx.state.noteFor(note, ctx.user.id);
    },
  },
  ...(["trash", "restore"] as const).map(
    (op): Route => ({
      method: "POST",
      pattern: `/notes/:id/${op}`,
      answer: "Note",
      handle(ctx) {
        const { note, role } = findNote(ctx);
        requireRole(role, ["owner"], op === "trash" ? "move this to the trash" : "restore this");
        ctx.state.change(note, ctx.user.id, { trashed: op === "trash" });
        return ctx.state.noteFor(note, ctx.user.id);
      },
    }),
  ),
  {
    method: "DELETE",
    pattern: "/notes/:id",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "delete this");
      ctx.state.deleteNote(note.id);
    },
  },
  {
    method: "GET",
    pattern: "/tags",
    answer: "Tag[]",
    handle(ctx) {
      const counts = new Map<string, number>();
      for (const n of visibleNotes(ctx)) {
        if (n.trashed) continue;
        for (const t of ctx.state.noteFor(n, ctx.user.id).tags) counts.set(t, (counts.get(t) ?? 0) + 1);
      }
      return [...counts].sort().map(([path, noteCount]) => ({ path, noteCount }));
    },
  },
  // --- account ---
  {
    method: "GET",
    pattern: "/me",
    answer: "User",
    handle: ({ user: { tokens: _t, ...user } }) => user,
  },
  {
    method: "PATCH",
    pattern: "/me",
    body: checks.UpdateMeRequest,
    answer: "User",
    handle(ctx) {
      ctx.user.name = ctx.body.name;
      const { tokens: _t, ...user } = ctx.user;
      return user;
    },
  },
  {
    method: "GET",
    pattern: "/api-keys",
    answer: "ApiKey[]",
    handle: (ctx) =>
      ctx.state.data.apiKeys
        .filter((k) => k.userId === ctx.user.id && !k.agent && !ctx.state.keyExpired(k))
        .map((k) => ({ id: k.id, name: k.name, start: k.key.slice(0, 8), scopes: k.scopes, expiresAt: k.expiresAt, lastUsedAt: k.lastUsedAt ?? null, createdAt: k.createdAt })),
  },
  {
    method: "POST",
    pattern: "/api-keys",
    body: checks.CreateApiKeyRequest,
    answer: "CreatedApiKey",
    handle(ctx) {
      const key = { id: crypto.randomUUID(), userId: ctx.user.id, name: ctx.body.name, scopes: ctx.body.scopes, key: `orvu_${crypto.randomUUID().replaceAll("-", "")}`, expiresAt: inDays(ctx, ctx.body.expiresInDays), createdAt: now(ctx) };
      ctx.state.data.apiKeys.push(key);
      return { id: key.id, name: key.name, start: key.key.slice(0, 8), scopes: key.scopes, expiresAt: key.expiresAt, lastUsedAt: null, createdAt: key.createdAt, key: key.key };
    },
  },
  {
    method: "DELETE",
    pattern: "/api-keys/:keyId",
    answer: null,
    handle(ctx) {
      const before = ctx.state.data.apiKeys.length;
      ctx.state.data.apiKeys = ctx.state.data.apiKeys.filter((k) => !(k.id === ctx.params.keyId && k.userId === ctx.user.id));
      if (ctx.state.data.apiKeys.length === before) throw new HttpProblem(404, "API key not found");
    },
  },
  {
    method: "GET",
    pattern: "/me/connections",
    answer: "ConnectedApp[]",
    handle: (ctx) => ctx.state.connections.filter((a) => a.userId === ctx.user.id).map(({ userId: _u, ...app }) => app),
  },
  {
    method: "DELETE",
    pattern: "/me/connections/:clientId",
    answer: null,
    handle(ctx) {
      const before = ctx.state.connections.length;
      ctx.state.data.connections = ctx.state.connections.filter((a) => !(a.userId === ctx.user.id && a.clientId === ctx.params.clientId));
      if (ctx.state.connections.length === before) throw new HttpProblem(404, "Connection not found");
    },
  },
  // --- sharing ---
  {
    method: "GET",
    pattern: "/notes/:id/shares",
    answer: "Share[]",
    handle(ctx) {
      const { note } = findNote(ctx);
      return Object.entries(note.shares).map(([userId, s]) => {
        const u = ctx.state.user(userId)!;
        return { userId, email: u.email, name: u.name, role: s.role, createdAt: s.createdAt };
      });
    },
  },
  {
    method: "PATCH",
    pattern: "/notes/:id/shares/:userId",
    body: checks.UpdateShareRequest,
    answer: "Share",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "change sharing");
      const share = note.shares[ctx.params.userId];
      const u = ctx.state.user(ctx.params.userId);
      if (!share || !u) throw new HttpProblem(404, "Share not found");
      share.role = ctx.body.role;
      return { userId: u.id, email: u.email, name: u.name, role: share.role, createdAt: share.createdAt };
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/shares/:userId",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      // Leaving a shared note is allowed to the person it was shared with.
      if (role !== "owner" && ctx.params.userId !== ctx.user.id) throw new HttpProblem(403, "You can’t change sharing on this note");
      if (!note.shares[ctx.params.userId]) throw new HttpProblem(404, "Share not found");
      delete note.shares[ctx.params.userId];
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/invitations",
    answer: "Invitation[]",
    handle: (ctx) => findNote(ctx).note.invitations,
  },
  {
    method: "POST",
    pattern: "/notes/:id/invitations",
    body: checks.CreateInvitationRequest,
    answer: "InvitationSent",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "invite people");
      // One address, one way in: someone who can open the note, or who was already asked, is
      // not asked again.
      const email = (ctx.body.email as string).toLowerCase();
      const holders = [note.ownerId, ...Object.keys(note.shares)].map((id) => ctx.state.user(id)?.email.toLowerCase());
      if (holders.includes(email)) throw new HttpProblem(409, `${ctx.body.email} already has access to this note`);
      if (note.invitations.some((i) => i.email.toLowerCase() === email)) throw new HttpProblem(409, `${ctx.body.email} has already been invited`);
      note.invitations.push({ id: crypto.randomUUID(), email: ctx.body.email, role: ctx.body.role, createdAt: now(ctx), expiresAt: inDays(ctx, 14) });
      return { status: "pending" };
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/invitations/:invitationId",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "change sharing");
      const at = note.invitations.findIndex((i) => i.id === ctx.params.invitationId);
      if (at < 0) throw new HttpProblem(404, "Invitation not found");
      note.invitations.splice(at, 1);
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/share-links",
    answer: "ShareLink[]",
    handle: (ctx) => findNote(ctx).note.shareLinks.map(({ token: _t, ...link }) => link),
  },
  {
    method: "POST",
    pattern: "/notes/:id/share-links",
    body: checks.CreateShareLinkRequest,
    answer: "CreatedShareLink",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "create links");
      const days = ctx.body.expiresInDays as number | undefined;
      const link = { id: crypto.randomUUID(), role: ctx.body.role, token: crypto.randomUUID().replaceAll("-", ""), expiresAt: days ? inDays(ctx, days) : null, revokedAt: null, createdAt: now(ctx) };
      note.shareLinks.push(link);
      return link;
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/share-links/:linkId",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "revoke links");
      const link = note.shareLinks.find((l) => l.id === ctx.params.linkId);
      if (!link) throw new HttpProblem(404, "Link not found");
      link.revokedAt = now(ctx);
    },
  },
  // --- comments ---
  {
    method: "GET",
    pattern: "/notes/:id/threads",
    query: checks.ThreadListQuery,
    answer: "CommentThreadPage",
    handle(ctx) {
      const { note } = findNote(ctx);
      const status = ctx.query.status as "open" | "resolved" | "all";
      const threads = note.threads.filter((t) => status === "all" || t.status === status);
      const p = page(threads, ctx.query, (t) => t.id, (t) => t.createdAt);
      const text = ctx.state.currentText(note);
      return { items: p.items.map((t) => threadOut(ctx, note, t, text)), nextCursor: p.nextCursor };
    },
  },
  {
    method: "POST",
    pattern: "/notes/:id/threads",
    body: checks.CreateThreadRequest,
    answer: "CommentThread",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canComment, "comment");
      const anchor = ctx.body.anchor as checks.CommentAnchorRequest | undefined;
      const id = crypto.randomUUID();
      // Live positions are read in the note's shared text, which also gives the quote and its offsets.
      const live = anchor && "start" in anchor ? ctx.state.liveText(note.id) : null;
      const liveRange = live && anchor && "start" in anchor ? anchorRange(live, anchor) : null;
      const text = live ? live.toString() : note.body;
      const range = anchor && "from" in anchor ? { from: anchor.from, to: anchor.to } : liveRange;
      const t: StoredThread = {
        id,
        status: "open",
        anchor: anchor && "start" in anchor ? { start: anchor.start, end: anchor.end } : null,
        range,
        quotedText: range ? text.slice(range.from, range.to) : "",
        createdBy: ctx.user.id,
        createdAt: now(ctx),
        resolvedBy: null,
        resolvedAt: null,
        comments: [{ id: crypto.randomUUID(), threadId: id, authorId: ctx.user.id, body: ctx.body.body, byAgent: false, mentions: ctx.body.mentions, createdAt: now(ctx), editedAt: null }],
      };
      note.threads.push(t);
      return threadOut(ctx, note, t);
    },
  },
  {
    method: "PATCH",
    pattern: "/notes/:id/threads/:threadId",
    body: checks.UpdateThreadRequest,
    answer: "CommentThread",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canComment, "resolve comments");
      const t = thread(ctx, note);
      t.status = ctx.body.status;
      t.resolvedBy = t.status === "resolved" ? ctx.user.id : null;
      t.resolvedAt = t.status === "resolved" ? now(ctx) : null;
      return threadOut(ctx, note, t);
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/threads/:threadId",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      const t = thread(ctx, note);
      // What a person wrote stays theirs to remove only while their role still lets them comment.
      if (role !== "owner" && !(t.createdBy === ctx.user.id && canComment.includes(role))) throw new HttpProblem(403, "You can’t delete this thread");
      note.threads = note.threads.filter((x) => x !== t);
    },
  },
  {
    method: "POST",
    pattern: "/notes/:id/threads/:threadId/comments",
    body: checks.CreateCommentRequest,
    answer: "Comment",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canComment, "comment");
      const t = thread(ctx, note);
      const comment = { id: crypto.randomUUID(), threadId: t.id, authorId: ctx.user.id, body: ctx.body.body, byAgent: false, mentions: ctx.body.mentions, createdAt: now(ctx), editedAt: null };
      t.comments.push(comment);
      return threadOut(ctx, note, t).comments.at(-1);
    },
  },
  {
    method: "PATCH",
    pattern: "/notes/:id/threads/:threadId/comments/:commentId",
    body: checks.UpdateCommentRequest,
    answer: "Comment",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canComment, "edit comments");
      const t = thread(ctx, note);
      const comment = t.comments.find((cm) => cm.id === ctx.params.commentId);
      if (!comment) throw new HttpProblem(404, "Comment not found");
      if (comment.authorId !== ctx.user.id) throw new HttpProblem(403, "You can only edit your own comments");
      Object.assign(comment, { body: ctx.body.body, mentions: ctx.body.mentions, editedAt: now(ctx) });
      return threadOut(ctx, note, t).comments.find((cm) => cm.id === comment.id);
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/threads/:threadId/comments/:commentId",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      const t = thread(ctx, note);
      const comment = t.comments.find((cm) => cm.id === ctx.params.commentId);
      if (!comment) throw new HttpProblem(404, "Comment not found");
      if (role !== "owner" && !(comment.authorId === ctx.user.id && canComment.includes(role))) throw new HttpProblem(403, "You can’t delete this comment");
      t.comments = t.comments.filter((cm) => cm !== comment);
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/mentionable",
    answer: "Mentionable[]",
    handle(ctx) {
      const { note } = findNote(ctx);
      return [note.ownerId, ...Object.keys(note.shares)]
        .map((id) => ctx.state.user(id))
        .filter((u) => u !== undefined)
        .map((u) => ({ id: u.id, name: u.name, isYou: u.id === ctx.user.id }));
    },
  },
  // --- links ---
  {
    method: "GET",
    pattern: "/notes/:id/links",
    answer: "NoteLinkList",
    handle(ctx) {
      const { note } = findNote(ctx);
      const notes = visibleNotes(ctx).filter((n) => !n.trashed);
      const targets = [...new Set(linksOf(note.body))].slice(0, 500);
      return {
        items: targets.map((target) => {
          const hit = notes.find((n) => noteLinkKey(titleOf(n.body)) === target.split("#")[0].trim());
          return { target, noteId: hit?.id ?? null, title: hit ? titleOf(hit.body) : null };
        }),
      };
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/backlinks",
    query: checks.PageQuery,
    answer: "BacklinkPage",
    handle(ctx) {
      const { note } = findNote(ctx);
      const key = noteLinkKey(titleOf(note.body));
      const from = visibleNotes(ctx).filter((n) => n.id !== note.id && !n.trashed && linksOf(n.body).some((t) => t.split("#")[0].trim() === key));
      const p = notePage(from, ctx.query);
      return { items: p.items.map((n) => ({ noteId: n.id, title: titleOf(n.body), updatedAt: n.updatedAt })), nextCursor: p.nextCursor };
    },
  },
  // --- versions ---
  {
    method: "GET",
    pattern: "/notes/:id/versions",
    query: checks.PageQuery,
    answer: "VersionPage",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, historyReaders, "read the history");
      const p = page(note.versions, ctx.query, (v) => v.id, (v) => v.createdAt, true);
      return { items: p.items.map((v) => versionSummary(ctx, v)), nextCursor: p.nextCursor };
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/activity",
    query: checks.PageQuery,
    answer: "ActivityPage",
    handle(ctx) {
      const { note } = findNote(ctx);
      const p = page(note.activity, ctx.query, (a) => a.id, (a) => a.createdAt, true);
      return {
        items: p.items.map((a) => ({ id: a.id, kind: a.kind, actor: person(ctx, a.actorId), subject: null, data: a.data, createdAt: a.createdAt, updatedAt: a.createdAt })),
        nextCursor: p.nextCursor,
      };
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/versions/summary",
    answer: "HistorySummary",
    handle(ctx) {
      const { note } = findNote(ctx);
      return { versionCount: note.versions.length, oldestVersionAt: note.versions.at(-1)?.createdAt ?? null, readableBy: historyReaders };
    },
  },
  {
    method: "GET",
    pattern: "/notes/:id/versions/:versionId",
    answer: "Version",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, historyReaders, "read the history");
      const v = note.versions.find((x) => x.id === ctx.params.versionId);
      if (!v) throw new HttpProblem(404, "Version not found");
      return { ...versionSummary(ctx, v), body: v.body };
    },
  },
  {
    method: "POST",
    pattern: "/notes/:id/versions",
    body: checks.CreateVersionRequest,
    answer: "VersionSummary",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canEdit, "name versions");
      const v = ctx.state.recordVersion(note, ctx.user.id, "named", ctx.body.label);
      note.activity.unshift({ id: crypto.randomUUID(), kind: "version_named", actorId: ctx.user.id, createdAt: now(ctx), data: { label: ctx.body.label } });
      return versionSummary(ctx, v);
    },
  },
  {
    method: "POST",
    pattern: "/notes/:id/versions/:versionId/restore",
    answer: "Note",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, canEdit, "restore versions");
      const v = note.versions.find((x) => x.id === ctx.params.versionId);
      if (!v) throw new HttpProblem(404, "Version not found");
      ctx.state.recordVersion(note, ctx.user.id, "pre_restore");
      ctx.state.change(note, ctx.user.id, { body: v.body });
      note.activity.unshift({ id: crypto.randomUUID(), kind: "version_restored", actorId: ctx.user.id, createdAt: now(ctx), data: {} });
      return ctx.state.noteFor(note, ctx.user.id);
    },
  },
  // --- publication ---
  {
    method: "GET",
    pattern: "/notes/:id/publication",
    answer: "Publication",
    handle(ctx) {
      const { note } = findNote(ctx);
      if (!note.publication) throw new HttpProblem(404, "Not published");
      return publicationOut(ctx, note);
    },
  },
  {
    method: "PUT",
    pattern: "/notes/:id/publication",
    body: checks.PublishRequest,
    answer: "Publication",
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "publish");
      const at = now(ctx);
      const slug = `${noteLinkKey(titleOf(note.body)).replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "") || "note"}-${note.id.slice(0, 8)}`;
      const old = note.publication;
      note.publication = { slug, noindex: ctx.body.noindex ?? old?.noindex ?? false, live: true, firstPublishedAt: old?.firstPublishedAt ?? at, publishedAt: at, unpublishedAt: null };
      ctx.state.recordVersion(note, ctx.user.id, "published", null, ctx.state.currentText(note));
      return publicationOut(ctx, note);
    },
  },
  {
    method: "DELETE",
    pattern: "/notes/:id/publication",
    answer: null,
    handle(ctx) {
      const { note, role } = findNote(ctx);
      requireRole(role, ["owner"], "unpublish");
      if (!note.publication) throw new HttpProblem(404, "Not published");
      note.publication = { ...note.publication, live: false, unpublishedAt: now(ctx) };
    },
  },
];

/** Finds the route of a method and path; literal segments win over parameters. */
export function matchRoute(method: string, path: string): { route: Route; params: Record<string, string> } | "method" | undefined {
  const parts = path.split("/").filter(Boolean);
  let pathMatched = false;
  let best: { route: Route; params: Record<string, string>; literals: number } | undefined;
  for (const route of routes) {
    const pattern = route.pattern.split("/").filter(Boolean);
    if (pattern.length !== parts.length) continue;
    const params: Record<string, string> = {};
    let literals = 0;
    let ok = true;
    for (let i = 0; i < pattern.length && ok; i++) {
      if (pattern[i].startsWith(":")) {
        try {
          params[pattern[i].slice(1)] = decodeURIComponent(parts[i]);
        } catch {
          ok = false;
        }
      } else if (pattern[i] === parts[i]) literals++;
      else ok = false;
    }
    if (!ok) continue;
    pathMatched = true;
    if (route.method !== method) continue;
    if (!best || literals > best.literals) best = { route, params, literals };
  }
  if (best) return { route: best.route, params: best.params };
  return pathMatched ? "method" : undefined;
}
