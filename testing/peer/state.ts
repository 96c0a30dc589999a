// The peer's data: users and their tokens, notes with revisions and shares, and the minimal
// records of the other resources. Everything lives in memory and can be saved as JSON.
import type * as Y from "yjs";
import type { Note, NoteSummary, NoteRole, GrantableRole, User } from "../../web/src/api/contract.ts";
import { contentHash, excerptOf, tagsOf, titleOf } from "./note-text.ts";
import { seededRandom, seededUuid } from "./random.ts";

export interface PeerUser extends User {
  tokens: string[];
}

export interface StoredComment {
  id: string;
  threadId: string;
  authorId: string | null;
  body: string;
  byAgent: boolean;
  mentions: string[];
  createdAt: string;
  editedAt: string | null;
}

export interface StoredThread {
  id: string;
  status: "open" | "resolved";
  anchor: { start: string; end: string } | null;
  range: { from: number; to: number } | null;
  quotedText: string;
  createdBy: string | null;
  createdAt: string;
  resolvedBy: string | null;
  resolvedAt: string | null;
  comments: StoredComment[];
}

export interface StoredVersion {
  id: string;
  kind: "auto" | "named" | "pre_restore" | "agent_checkpoint" | "published";
  label: string | null;
  body: string;
  createdBy: string | null;
  createdAt: string;
}

export interface StoredNote {
  id: string;
  seq: number;
  ownerId: string;
  body: string;
  pinned: boolean;
  archived: boolean;
  trashed: boolean;
  archivedAt: string | null;
  trashedAt: string | null;
  createdAt: string;
  updatedAt: string;
  revision: number;
  shares: Record<string, { role: GrantableRole; createdAt: string }>;
  invitations: { id: string; email: string; role: GrantableRole; createdAt: string; expiresAt: string }[];
  shareLinks: { id: string; role: GrantableRole; token: string; expiresAt: string | null; revokedAt: string | null; createdAt: string }[];
  threads: StoredThread[];
  versions: StoredVersion[];
  activity: { id: string; kind: string; actorId: string | null; createdAt: string; data: Record<string, string | number> }[];
  publication: {
    slug: string;
    noindex: boolean;
    live: boolean;
    firstPublishedAt: string;
    publishedAt: string;
    unpublishedAt: string | null;
  } | null;
}

export interface StoredApiKey {
  id: string;
  userId: string;
  name: string;
  scopes: ("notes:read" | "notes:write" | "notes:delete" | "sharing:manage")[];
  key: string;
  expiresAt: string;
  createdAt: string;
  /** Set each time the key authenticates a request. */
  lastUsedAt?: string | null;
  /** A key the peer made for an agent that acts for its user. */
  agent?: boolean;
}

/** An app (an MCP client) the user approved. */
export interface StoredConnection {
  userId: string;
  clientId: string;
  name: string;
  verified: boolean;
  host: string | null;
  scopes: string[];
  approvedAt: string;
  lastUsedAt: string | null;
}

/** What one sign-in through the authorization server gave an account: a refresh-token family. */
export interface StoredGrant {
  id: string;
  userId: string;
  clientId: string;
  scope: string;
  resource: string;
  /** The refresh token to use next; null when the scope had no offline access. */
  refreshToken: string | null;
  /** Refresh tokens replaced by rotation: one used again revokes the whole grant. */
  retiredRefreshTokens: string[];
  /** Access tokens issued on this grant, with their expiry in ms since the epoch. */
  accessTokens: { token: string; expiresAt: number }[];
}

export interface PeerData {
  users: PeerUser[];
  notes: StoredNote[];
  apiKeys: StoredApiKey[];
  seq: number;
  /** Tokens that stopped working because they expired (not revoked). */
  expiredTokens?: string[];
  /** Per note id: the Yjs state of its live document (base64), so live history continues. */
  collab?: Record<string, string>;
  /** Absent in data files written before sign-in had grants. */
  grants?: StoredGrant[];
  /** Absent in data files written before connected apps. */
  connections?: StoredConnection[];
}

/** Why a bearer token gets no user. */
export type TokenRefusal = "unknown" | "expired";

export interface NewUser {
  id?: string;
  name: string;
  email?: string;
  token: string;
  /** Defaults to true. */
  emailVerified?: boolean;
}

/** The users every fresh peer has: "ada" (token "ada-token") and "bo" (token "bo-token"). */
export const defaultUsers: NewUser[] = [
  { id: "5b1e6a2c-7d3f-4e8a-9b0c-1d2e3f4a5b6c", name: "Ada Lovelace", email: "ada@example.com", token: "ada-token" },
  { id: "6c2f7b3d-8e4a-4f9b-8c1d-2e3f4a5b6c7d", name: "Bo Marsh", email: "bo@example.com", token: "bo-token" },
];
const allScopes = ["notes:read", "notes:write", "notes:delete", "sharing:manage", "account:manage"] as const;

export const devUserId = "7d3a8c4e-9f5b-4a0c-9d2e-3f4a5b6c7d8e";

export class PeerState {
  data: PeerData;
  now: () => string;
  /** Development tokens ("dev-session-…") are the demo account, which then exists from the start. */
  devMode: boolean;
  /** The notes deleted since the last reset, as they were (kept in memory only, for tests). */
  deleted: { id: string; body: string }[] = [];
  /** Tokens of deleted accounts: refused even where a development token would make an account. */
  deletedTokens = new Set<string>();
  /** The device each note created over REST was created from (in memory only, for tests). */
  createdOn = new Map<string, string>();

  /** The note's live shared text when it has one (set by the collaboration server). */
  liveText: (noteId: string) => Y.Text | null = () => null;

  constructor(now: () => string = () => new Date().toISOString(), devMode = false) {
    this.now = now;
    this.devMode = devMode;
    this.data = { users: [], notes: [], apiKeys: [], seq: 0, grants: [] };
    this.reset();
  }

  reset(users: NewUser[] = defaultUsers): void {
    this.data = { users: [], notes: [], apiKeys: [], seq: 0, grants: [], connections: [] };
    this.deleted = [];
    this.deletedTokens = new Set();
    this.createdOn = new Map();
    for (const entry of users) this.addUser(entry);
    this.adopt(this.data);
  }

  /** Takes `data` (a fresh state, or one read from a file) as it is, adding what it may lack. */
  adopt(data: PeerData): void {
    data.grants ??= [];
    data.connections ??= [];
    this.data = data;
    if (this.devMode) this.devUser();
  }

  /** The demo account every development token reaches. */
  devUser(): PeerUser {
    const found = this.user(devUserId);
    if (found) return found;
    const dev = this.addUser({ id: devUserId, name: "Dev User", email: "dev@example.com", token: "" });
    dev.tokens = [];
    return dev;
  }

  /** The note's text as it is now: the live document's when one is loaded or kept. */
  currentText(note: StoredNote): string {
    return this.liveText(note.id)?.toString() ?? note.body;
  }

  /** Milliseconds since the epoch by the peer's clock. */
  nowMs(): number {
    return Date.parse(this.now());
  }

  get grants(): StoredGrant[] {
    return (this.data.grants ??= []);
  }

  get connections(): StoredConnection[] {
    return (this.data.connections ??= []);
  }

  /** The API key a token is, expired or not. */
  apiKey(token: string): StoredApiKey | undefined {
    return token ? this.data.apiKeys.find((k) => k.key === token) : undefined;
  }

  /** A key past its expiry no longer authenticates and is no longer listed. */
  keyExpired(key: StoredApiKey): boolean {
    return Date.parse(key.expiresAt) <= this.nowMs();
  }

  /**
   * Removes an account with everything it holds: its tokens, grants, keys and connected apps, the
   * notes it owns (for everyone) and its place in other people's notes.
   */
  deleteAccount(userId: string): void {
    for (const token of this.user(userId)?.tokens ?? []) this.deletedTokens.add(token);
    for (const note of this.data.notes.filter((n) => n.ownerId === userId)) this.deleteNote(note.id);
    for (const note of this.data.notes) delete note.shares[userId];
    this.data.users = this.data.users.filter((u) => u.id !== userId);
    this.data.apiKeys = this.data.apiKeys.filter((k) => k.userId !== userId);
    this.data.grants = this.grants.filter((g) => g.userId !== userId);
    this.data.connections = this.connections.filter((c) => c.userId !== userId);
  }

  addUser(entry: NewUser): PeerUser {
    const existing = this.data.users.find((u) => u.id === entry.id);
    if (existing) {
      existing.tokens.push(entry.token);
      return existing;
    }
    const user: PeerUser = {
      id: entry.id ?? crypto.randomUUID(),
      email: entry.email ?? `${entry.name.toLowerCase().replace(/[^a-z0-9]+/g, ".")}@example.com`,
      name: entry.name,
      image: null,
      emailVerified: entry.emailVerified ?? true,
      createdAt: "2026-01-01T00:00:00.000Z",
      tokens: [entry.token],
    };
    this.data.users.push(user);
    return user;
  }

  user(id: string | null): PeerUser | undefined {
    return id === null ? undefined : this.data.users.find((u) => u.id === id);
  }

  /** The one rule of what a bearer token is worth, for REST and the collaboration socket alike. */
  userByToken(token: string, devMode = this.devMode): PeerUser | undefined {
    const status = this.tokenStatus(token, devMode);
    return "user" in status ? status.user : undefined;
  }

  /** The user a bearer token stands for now, or why it stands for none. */
  tokenStatus(token: string, devMode = this.devMode): { user: PeerUser } | { refused: TokenRefusal } {
    if (!token || this.deletedTokens.has(token)) return { refused: "unknown" };
    if (this.data.expiredTokens?.includes(token)) return { refused: "expired" };
    const found = this.data.users.find((u) => u.tokens.includes(token));
    if (found) return { user: found };
    if (devMode && token.startsWith("dev-session-")) {
      // Every development sign-in of the demo is the same account, so notes survive sign-out.
      const dev = this.devUser();
      dev.tokens.push(token);
      return { user: dev };
    }
    const key = this.apiKey(token);
    if (key) {
      const user = this.user(key.userId);
      if (!user) return { refused: "unknown" };
      return this.keyExpired(key) ? { refused: "expired" } : { user };
    }
    for (const grant of this.grants) {
      const access = grant.accessTokens.find((a) => a.token === token);
      if (!access) continue;
      const user = this.user(grant.userId);
      if (!user) return { refused: "unknown" };
      return access.expiresAt > this.nowMs() ? { user } : { refused: "expired" };
    }
    return { refused: "unknown" };
  }

  /**
   * The note scopes a token carries: an API key its own, an access token those its sign-in was
   * granted; the peer's fixed user tokens and development sessions carry every scope.
   */
  scopesOf(token: string): readonly string[] {
    const key = this.apiKey(token);
    if (key) return key.scopes;
    const grant = this.grants.find((g) => g.accessTokens.some((a) => a.token === token));
    if (grant) return grant.scope.split(" ").filter(Boolean);
    return allScopes;
  }

  /**
   * The token stops working: a user's token or API key; an access token of a grant; a refresh
   * token (current or rotated away) ends its whole grant, access tokens included.
   */
  revokeToken(token: string): void {
    for (const user of this.data.users) user.tokens = user.tokens.filter((t) => t !== token);
    this.data.grants = this.grants.filter((g) => g.refreshToken !== token && !g.retiredRefreshTokens.includes(token));
    for (const grant of this.grants) grant.accessTokens = grant.accessTokens.filter((a) => a.token !== token);
  }

  /**
   * The token expires now: an access token of a grant runs out; any other token (a user's, an
   * API key) is refused as expired from now on, told apart from an unknown one.
   */
  expireToken(token: string): void {
    const access = this.grants.flatMap((g) => g.accessTokens).filter((a) => a.token === token);
    for (const a of access) a.expiresAt = 0;
    if (access.length === 0) (this.data.expiredTokens ??= []).push(token);
  }

  private readonly bodyListeners = new Set<(note: StoredNote) => void>();

  /** Calls `listener` after every accepted change of a note's body. */
  onBodyChange(listener: (note: StoredNote) => void): () => void {
    this.bodyListeners.add(listener);
    return () => this.bodyListeners.delete(listener);
  }

  // Lookups by id, rebuilt whenever the note list was replaced or changed behind our back.
  private index = new Map<string, StoredNote>();
  private indexed: StoredNote[] | null = null;
  private indexedLength = 0;

  note(id: string): StoredNote | undefined {
    if (this.indexed !== this.data.notes || this.indexedLength !== this.data.notes.length) {
      this.index = new Map(this.data.notes.map((n) => [n.id, n]));
      this.indexed = this.data.notes;
      this.indexedLength = this.data.notes.length;
    }
    return this.index.get(id);
  }

  /** The caller's role on a note, or undefined when the note is not theirs to see. */
  roleOf(note: StoredNote, userId: string): NoteRole | undefined {
    if (note.ownerId === userId) return "owner";
    return note.shares[userId]?.role;
  }

  createNote(ownerId: string, body: string, pinned = false, id?: string): StoredNote {
    const at = this.now();
    const note: StoredNote = {
      id: id ?? crypto.randomUUID(),
      seq: ++this.data.seq,
      ownerId,
      body,
      pinned,
      archived: false,
      trashed: false,
      archivedAt: null,
      trashedAt: null,
      createdAt: at,
      updatedAt: at,
      revision: 1,
      shares: {},
      invitations: [],
      shareLinks: [],
      threads: [],
      versions: [],
      activity: [],
      publication: null,
    };
    this.data.notes.push(note);
    this.recordVersion(note, ownerId, "auto");
    return note;
  }

  /** Applies a change; the revision grows by one when anything actually changed. */
  change(
    note: StoredNote,
    by: string | null,
    fields: { body?: string; pinned?: boolean; archived?: boolean; trashed?: boolean },
  ): void {
    const at = this.now();
    let changed = false;
    if (fields.body !== undefined && fields.body !== note.body) {
      note.body = fields.body;
      changed = true;
    }
    if (fields.pinned !== undefined && fields.pinned !== note.pinned) {
      note.pinned = fields.pinned;
      changed = true;
    }
    if (fields.archived !== undefined && fields.archived !== note.archived) {
      note.archived = fields.archived;
      note.archivedAt = fields.archived ? at : null;
      changed = true;
    }
    if (fields.trashed !== undefined && fields.trashed !== note.trashed) {
      note.trashed = fields.trashed;
      note.trashedAt = fields.trashed ? at : null;
      changed = true;
    }
    if (!changed) return;
    note.revision += 1;
    note.updatedAt = at;
    if (fields.body !== undefined) {
      this.recordVersion(note, by, "auto");
      for (const listener of [...this.bodyListeners]) listener(note);
    }
  }

  recordVersion(note: StoredNote, by: string | null, kind: StoredVersion["kind"], label: string | null = null, body = note.body): StoredVersion {
    const version: StoredVersion = { id: crypto.randomUUID(), kind, label, body, createdBy: by, createdAt: this.now() };
    note.versions.unshift(version);
    if (note.versions.length > 200) note.versions.length = 200;
    return version;
  }

  deleteNote(id: string): void {
    const note = this.note(id);
    if (note) this.deleted.push({ id, body: note.body });
    if (this.data.collab) delete this.data.collab[id];
    this.data.notes = this.data.notes.filter((n) => n.id !== id);
  }

  noteFor(note: StoredNote, userId: string): Note {
    const owner = this.user(note.ownerId);
    return {
      id: note.id,
      ownerId: note.ownerId,
      owner: { name: owner?.name ?? "", isYou: note.ownerId === userId },
      title: titleOf(note.body),
      body: note.body,
      tags: tagsOf(note.body),
      pinned: note.pinned,
      archived: note.archived,
      trashed: note.trashed,
      archivedAt: note.archivedAt,
      trashedAt: note.trashedAt,
      createdAt: note.createdAt,
      updatedAt: note.updatedAt,
      revision: note.revision,
      contentHash: contentHash(note.body),
      role: this.roleOf(note, userId) ?? "viewer",
    };
  }

  summaryFor(note: StoredNote, userId: string): NoteSummary {
    const { body, ...rest } = this.noteFor(note, userId);
    return { ...rest, excerpt: excerptOf(body) };
  }

  /** Makes `count` notes for a user from `seed`; the same seed gives the same notes. */
  seed(count: number, seed: number, ownerId: string): string[] {
    const random = seededRandom(seed);
    const words = ["plan", "idea", "list", "draft", "notes", "recipe", "meeting", "todo", "trip", "book"];
    const made: string[] = [];
    for (let i = 0; i < count; i++) {
      const word = () => words[Math.floor(random() * words.length)];
      const lines = [`# ${word()} ${i + 1}`, ...Array.from({ length: 1 + Math.floor(random() * 6) }, () => `${word()} ${word()} ${word()}`)];
      if (random() < 0.2) lines.push(`#${word()}`);
      const note = this.createNote(ownerId, lines.join("\n"), random() < 0.1, seededUuid(random));
      if (random() < 0.1) this.change(note, ownerId, { archived: true });
      made.push(note.id);
    }
    return made;
  }
}
