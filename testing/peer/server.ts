// The local notes peer: a notes server for tests and the demo. It checks every request by its
// own rules (the only check of what the client sends), answers CORS for the dev server and the
// shell, and offers a control API under /__peer for tests.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { issuesOf } from "./checks.ts";
import { HttpProblem, scopeFor, matchRoute } from "./routes.ts";
import { OAuthServer, type OAuthAnswer, type OAuthSettings } from "./oauth.ts";
import { PeerState, type PeerData, type NewUser } from "./state.ts";
import { seededRandom } from "./random.ts";
import { CollabServer, type CollabFaults } from "./collab.ts";
import { runAgent, type AgentEdit } from "./agent.ts";

export interface PeerOptions {
  port?: number;
  host?: string;
  /** Origins allowed to call from a browser; default the dev server's and the shell's. */
  allowedOrigins?: string[];
  /** Accept "dev-session-…" tokens as the demo user. */
  devMode?: boolean;
  /** Offer the control API. */
  testMode?: boolean;
  /**
   * Checks each answer against the type its route names (a contract id, "Tag[]" for an array),
   * answering the issues or null; an answer with issues becomes a 500. The test harness gives the
   * client's contract here, so the peer's answers are held to it without the peer sharing its code.
   */
  checkAnswer?: (type: string, value: unknown) => string[] | null;
  /** Keep the data in this JSON file (read at start, written after every change). */
  dataFile?: string;
  /** Seed of the random choices of fault rules with a probability. */
  faultSeed?: number;
  /** Quiet time before live changes are written back to their note. */
  collabStoreDebounceMs?: number;
}

/** A fault injected on matching requests. */
export interface FaultRule {
  method?: string;
  /**
   * Regular expression matched against the path under /api/v1 (without the query); for the
   * authorization server, against its whole path ("/api/auth/oauth2/token").
   */
  path?: string;
  status?: number;
  /** Answer a body that is not JSON (with `status`, default 200). */
  malformed?: boolean;
  /** Answer this JSON body (with `status`, default 200) instead of the real answer. */
  body?: unknown;
  /** Extra headers of an injected answer (e.g. "retry-after"). */
  headers?: Record<string, string>;
  delayMs?: number;
  /** Drop the connection before the request is applied, or after it was applied. */
  drop?: "before" | "after";
  /** Send the status, the headers and half of the body, then drop the connection or leave it hanging. */
  cut?: "drop" | "hang";
  /** How many matching requests the rule applies to (default: all). */
  count?: number;
  /** Apply to a matching request only with this probability (seeded). */
  probability?: number;
}

export interface LoggedRequest {
  method: string;
  path: string;
  status: number;
  device: string | null;
  user: string | null;
  body?: unknown;
}

export const defaultAllowedOrigins = [
  "http://localhost:1420",
  "http://127.0.0.1:1420",
  "http://localhost:4173",
  "http://127.0.0.1:4173",
  // The shell serves the app from its own scheme.
  "orvu-app://localhost",
];

export interface Peer {
  url: string;
  port: number;
  state: PeerState;
  control: PeerControl;
  close(): Promise<void>;
}

function problem(res: ServerResponse, status: number, title: string, extra: Record<string, unknown> = {}, cut?: FaultRule["cut"]): void {
  send(res, status, { type: "about:blank", title, status, ...extra }, "application/problem+json", cut);
}

function send(res: ServerResponse, status: number, body: unknown, type = "application/json", cut?: FaultRule["cut"]): void {
  if (body === undefined) {
    res.writeHead(status).end();
    return;
  }
  sendText(res, status, JSON.stringify(body), type, cut);
}

function sendText(res: ServerResponse, status: number, text: string, type: string, cut?: FaultRule["cut"]): void {
  if (!cut) {
    // Announced as servers commonly do, rather than in chunks.
    res.writeHead(status, { "content-type": type, "content-length": String(Buffer.byteLength(text)) }).end(text);
    return;
  }
  // The announced length tells the client that the body stopped short.
  const bytes = Buffer.from(text);
  res.writeHead(status, { "content-type": type, "content-length": String(bytes.length) });
  res.write(bytes.subarray(0, Math.floor(bytes.length / 2)), () => {
    if (cut === "drop") res.socket?.destroy();
  });
}

function sendOAuth(res: ServerResponse, answer: OAuthAnswer, entry: LoggedRequest, cut?: FaultRule["cut"]): void {
  // Token answers and the sign-in page must never come from a cache.
  res.setHeader("cache-control", "no-store");
  res.setHeader("pragma", "no-cache");
  switch (answer.kind) {
    case "redirect":
      entry.status = 303;
      res.writeHead(303, { location: answer.location }).end();
      return;
    case "empty":
      entry.status = answer.status;
      res.writeHead(answer.status).end();
      return;
    case "html":
      entry.status = answer.status;
      res.setHeader("content-security-policy", "default-src 'none'");
      res.setHeader("x-frame-options", "DENY");
      return sendText(res, answer.status, answer.body, "text/html; charset=utf-8", cut);
    case "json":
      entry.status = answer.status;
      return send(res, answer.status, answer.body, "application/json", cut);
  }
}

/** The media type of a content-type header, without its parameters ("; charset=utf-8"). */
function mediaType(header: string | undefined): string {
  return (header ?? "").split(";")[0].trim().toLowerCase();
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

/** The test-only operations, reachable in-process and as POST /__peer/<name>. */
export class PeerControl {
  readonly state: PeerState;
  readonly oauthServer: OAuthServer;
  faults: (FaultRule & { used: number })[] = [];
  log: LoggedRequest[] = [];
  inFlight = 0;
  maxInFlight = 0;
  /** CORS preflights answered since the last reset of the log (they are not in the log). */
  preflights = 0;
  random: () => number;
  collab!: CollabServer;
  /** The collaboration socket's URL, once the peer listens. */
  collabUrl = "";

  constructor(state: PeerState, faultSeed: number) {
    this.state = state;
    this.oauthServer = new OAuthServer(state);
    this.random = seededRandom(faultSeed);
  }

  reset(args: { users?: NewUser[] } = {}) {
    this.collab.reset();
    this.state.reset(args.users);
    this.oauthServer.reset();
    this.faults = [];
    this.clock({ at: null });
    this.clearLog();
    return { users: this.state.data.users.map((u) => ({ id: u.id, name: u.name, token: u.tokens[0] })) };
  }
  seed(args: { count: number; seed?: number; user?: string }) {
    return { ids: this.state.seed(args.count, args.seed ?? 1, this.userId(args.user)) };
  }
  addUser(args: NewUser) {
    const u = this.state.addUser(args);
    return { id: u.id };
  }
  /** Acts as another user or device: edits, creates, shares, trashes or deletes a note. */
  act(args: {
    as?: string;
    op: "create" | "edit" | "pin" | "archive" | "trash" | "restore" | "delete" | "share" | "unshare";
    note?: string;
    body?: string;
    value?: boolean;
    with?: string;
    role?: "editor" | "commenter" | "viewer";
  }) {
    const by = this.userId(args.as);
    if (args.op === "create") return { id: this.state.createNote(by, args.body ?? "").id };
    const note = this.state.note(args.note ?? "");
    if (!note) throw new HttpProblem(404, "Note not found");
    switch (args.op) {
      case "edit":
        this.state.change(note, by, { body: args.body ?? "" });
        break;
      case "pin":
        this.state.change(note, by, { pinned: args.value ?? true });
        break;
      case "archive":
        this.state.change(note, by, { archived: args.value ?? true });
        break;
      case "trash":
      case "restore":
        this.state.change(note, by, { trashed: args.op === "trash" });
        break;
      case "delete":
        this.state.deleteNote(note.id);
        break;
      case "share":
        note.shares[this.userId(args.with)] = { role: args.role ?? "editor", createdAt: this.state.now() };
        break;
      case "unshare":
        delete note.shares[this.userId(args.with)];
        break;
    }
    return { revision: note.revision };
  }
  /** Fixes the peer's clock at `at` (an ISO timestamp), or lets it run again with null. */
  clock(args: { at: string | null }) {
    if (args.at !== null && Number.isNaN(Date.parse(args.at))) throw new HttpProblem(400, "clock: at must be a timestamp or null");
    const at = args.at === null ? null : new Date(args.at).toISOString();
    this.state.now = at === null ? () => new Date().toISOString() : () => at;
    return { now: this.state.now() };
  }
  /**
   * Comments as `as`: a new thread on the first occurrence of `quote` in the note's current text
   * (the whole note without one), or a reply to `thread`.
   */
  comment(args: { note: string; as?: string; body: string; quote?: string; thread?: string; byAgent?: boolean }) {
    const note = this.state.note(args.note);
    if (!note) throw new HttpProblem(404, "Note not found");
    const authorId = this.userId(args.as);
    const at = this.state.now();
    const comment = (threadId: string) => ({ id: crypto.randomUUID(), threadId, authorId, body: args.body, byAgent: args.byAgent ?? false, mentions: [], createdAt: at, editedAt: null });
    if (args.thread !== undefined) {
      const thread = note.threads.find((t) => t.id === args.thread);
      if (!thread) throw new HttpProblem(404, "Thread not found");
      const reply = comment(thread.id);
      thread.comments.push(reply);
      return { thread: thread.id, comment: reply.id };
    }
    const quote = args.quote ?? "";
    const from = quote === "" ? -1 : this.state.currentText(note).indexOf(quote);
    if (quote !== "" && from === -1) throw new HttpProblem(400, "comment: the quote is not in the note");
    const id = crypto.randomUUID();
    const first = comment(id);
    note.threads.push({
      id,
      status: "open",
      anchor: null,
      range: quote === "" ? null : { from, to: from + quote.length },
      quotedText: quote,
      createdBy: authorId,
      createdAt: at,
      resolvedBy: null,
      resolvedAt: null,
      comments: [first],
    });
    return { thread: id, comment: first.id };
  }
  /** An app `as` approved (an MCP client), listed by /me/connections. */
  connectApp(args: { as?: string; clientId: string; name: string; verified?: boolean; host?: string | null; scopes?: string[]; approvedAt?: string; lastUsedAt?: string | null }) {
    const userId = this.userId(args.as);
    this.state.data.connections = this.state.connections.filter((a) => !(a.userId === userId && a.clientId === args.clientId));
    this.state.connections.push({
      userId,
      clientId: args.clientId,
      name: args.name,
      verified: args.verified ?? true,
      host: args.host ?? null,
      scopes: args.scopes ?? ["notes:read"],
      approvedAt: args.approvedAt ?? this.state.now(),
      lastUsedAt: args.lastUsedAt ?? null,
    });
    return {};
  }
  /** Deletes an account as its deletion page does: tokens, keys, connections and owned notes. */
  deleteAccount(args: { user: string }) {
    this.state.deleteAccount(this.userId(args.user));
    return {};
  }
  /** Removes a user's account: their tokens stop working and their comments lose the author. */
  removeUser(args: { user: string }) {
    const id = this.userId(args.user);
    this.state.data.users = this.state.data.users.filter((u) => u.id !== id);
    for (const note of this.state.data.notes) delete note.shares[id];
    return {};
  }
  faultRules(args: { rules: FaultRule[] }) {
    this.faults = args.rules.map((r) => ({ ...r, used: 0 }));
    return { rules: this.faults.length };
  }
  /** Ends a token: a user's, an access token, or a refresh token with its whole grant. */
  revoke(args: { token: string }) {
    this.state.revokeToken(args.token);
    return {};
  }
  /** The token stops working as expired: REST answers 401, the socket "session-expired". */
  expire(args: { token: string }) {
    this.state.expireToken(args.token);
    return {};
  }
  /** Settings of the collaboration socket. */
  collabSettings(args: { maxAuthPerMinute?: number }) {
    if (args.maxAuthPerMinute !== undefined) this.collab.maxAuthPerMinute = args.maxAuthPerMinute;
    return {};
  }
  collabFaults(args: CollabFaults) {
    this.collab.faults(args);
    return {};
  }
  /** Runs an agent acting for `as` on a note until its edits are confirmed; answers its text. */
  async agent(args: { as?: string; note: string; edits: AgentEdit[]; pauseMs?: number }) {
    const user = this.state.user(this.userId(args.as))!;
    let key = this.state.data.apiKeys.find((k) => k.userId === user.id && k.agent);
    if (!key) {
      key = { id: crypto.randomUUID(), userId: user.id, name: "Agent", scopes: ["notes:read", "notes:write"], key: `orvu_agent_${crypto.randomUUID().replaceAll("-", "")}`, expiresAt: "2999-01-01T00:00:00.000Z", createdAt: this.state.now(), agent: true };
      this.state.data.apiKeys.push(key);
    }
    const text = await runAgent({ url: this.collabUrl, token: key.key, note: args.note, onBehalfOf: user.name, agentId: `agent-${user.id}`, edits: args.edits, pauseMs: args.pauseMs });
    return { text };
  }
  /** The authorization server's lifetime of access tokens and whether refreshing rotates. */
  oauth(args: Partial<OAuthSettings>) {
    try {
      return this.oauthServer.configure(args);
    } catch (error) {
      throw new HttpProblem(400, (error as Error).message);
    }
  }
  requests() {
    return { requests: this.log, maxInFlight: this.maxInFlight, preflights: this.preflights };
  }
  clearLog() {
    this.log = [];
    this.preflights = 0;
    this.maxInFlight = this.inFlight;
    return {};
  }
  notes() {
    return {
      notes: this.state.data.notes.map(({ id, ownerId, body, pinned, archived, trashed, revision, shares }) => ({
        id,
        ownerId,
        body,
        pinned,
        archived,
        trashed,
        revision,
        shares,
        createdOn: this.state.createdOn.get(id) ?? null,
      })),
      deleted: this.state.deleted,
    };
  }

  private userId(nameOrId: string | undefined): string {
    const users = this.state.data.users;
    const found = nameOrId === undefined ? users[0] : users.find((u) => u.id === nameOrId || u.name.split(" ")[0].toLowerCase() === nameOrId.toLowerCase());
    if (!found) throw new HttpProblem(400, `No user ${nameOrId}`);
    return found.id;
  }

  /** The first rule that applies to this request, counted as used. */
  takeFault(method: string, path: string): FaultRule | undefined {
    for (const rule of this.faults) {
      if (rule.method && rule.method !== method) continue;
      if (rule.path && !new RegExp(rule.path).test(path)) continue;
      if (rule.count !== undefined && rule.used >= rule.count) continue;
      if (rule.probability !== undefined && this.random() >= rule.probability) continue;
      rule.used++;
      return rule;
    }
    return undefined;
  }
}

const controlOps = ["reset", "seed", "addUser", "connectApp", "deleteAccount", "act", "faultRules", "revoke", "expire", "oauth", "requests", "clearLog", "notes", "agent", "collabFaults", "collab", "clock", "comment", "removeUser"] as const;

export async function startPeer(options: PeerOptions = {}): Promise<Peer> {
  const state = new PeerState(undefined, options.devMode ?? false);
  if (options.dataFile) {
    try {
      state.adopt(JSON.parse(readFileSync(options.dataFile, "utf8")) as PeerData);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "ENOENT") throw error;
    }
  }
  const control = new PeerControl(state, options.faultSeed ?? 1);
  const allowed = new Set(options.allowedOrigins ?? defaultAllowedOrigins);
  const save = () => {
    if (!options.dataFile) return;
    const temp = `${options.dataFile}.tmp`;
    writeFileSync(temp, JSON.stringify(state.data));
    renameSync(temp, options.dataFile);
  };
  const collab = new CollabServer(state, { devMode: options.devMode ?? false, storeDebounceMs: options.collabStoreDebounceMs, save });
  control.collab = collab;

  const server: Server = createServer((req, res) => {
    handle(req, res).catch((error: unknown) => {
      console.error("peer: request failed", error);
      if (!res.headersSent) problem(res, 500, "Internal peer error");
      else res.destroy();
    });
  });

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const origin = req.headers.origin;
    if (origin && allowed.has(origin)) {
      res.setHeader("access-control-allow-origin", origin);
      res.setHeader("vary", "origin");
      // The sync engine waits as long as a refusal asks it to.
      res.setHeader("access-control-expose-headers", "retry-after");
    }
    if (req.method === "OPTIONS") {
      control.preflights++;
      res.setHeader("access-control-allow-methods", "GET, POST, PATCH, PUT, DELETE");
      res.setHeader("access-control-allow-headers", "authorization, content-type, accept, x-orvu-device, x-api-key");
      res.setHeader("access-control-max-age", "600");
      res.writeHead(204).end();
      return;
    }
    const url = new URL(req.url ?? "/", "http://peer");
    const method = req.method ?? "GET";

    if (url.pathname.startsWith("/__peer/")) {
      if (!options.testMode) return problem(res, 404, "Not found");
      const name = url.pathname.slice("/__peer/".length) as (typeof controlOps)[number];
      if (!controlOps.includes(name)) return problem(res, 404, "Not found");
      const op = name === "collab" ? "collabSettings" : name;
      const text = await readBody(req);
      try {
        collab.flush();
        const result = await (control[op] as (a: unknown) => unknown)(text ? JSON.parse(text) : {});
        collab.recheck();
        save();
        return send(res, 200, result);
      } catch (error) {
        if (error instanceof HttpProblem) return problem(res, error.status, error.message);
        throw error;
      }
    }
    if (url.pathname === "/account/delete" || url.pathname === "/account/passkey") {
      const page = accountPage(state, method, url.pathname, await readBody(req), req.headers["content-type"]);
      save();
      return sendText(res, page.status, page.html, "text/html; charset=utf-8");
    }
    const oauth = url.pathname.startsWith("/api/auth/");
    if (!oauth && !url.pathname.startsWith("/api/v1/")) return problem(res, 404, "Not found");
    const path = oauth ? url.pathname : url.pathname.slice("/api/v1".length);

    control.inFlight++;
    control.maxInFlight = Math.max(control.maxInFlight, control.inFlight);
    const entry: LoggedRequest = {
      method,
      path: path + url.search,
      status: 0,
      device: (req.headers["x-orvu-device"] as string | undefined) ?? null,
      user: null,
    };
    control.log.push(entry);
    res.on("close", () => {
      control.inFlight--;
      if (entry.status === 0) entry.status = res.writableFinished ? res.statusCode : -1;
    });
    const text = await readBody(req);
    const form = mediaType(req.headers["content-type"]) === "application/x-www-form-urlencoded" ? new URLSearchParams(text) : null;
    if (form) entry.body = Object.fromEntries(form);
    else if (text) {
      try {
        entry.body = JSON.parse(text);
      } catch {
        entry.body = text;
      }
    }

    const fault = control.takeFault(method, path);
    // Real time even under a test's fake timers: the delay is the network's, not the page's.
    if (fault?.delayMs) await sleep(fault.delayMs);
    if (fault?.drop === "before") return void req.socket.destroy();
    if (fault && !fault.drop && (fault.status !== undefined || fault.malformed || fault.body !== undefined)) {
      const status = fault.status ?? 200;
      entry.status = status;
      for (const [name, value] of Object.entries(fault.headers ?? {})) res.setHeader(name, value);
      if (fault.malformed) return sendText(res, status, "{not json", "application/json", fault.cut);
      if (fault.body !== undefined) return send(res, status, fault.body, "application/json", fault.cut);
      return problem(res, status, `Injected fault ${status}`, {}, fault.cut);
    }

    const answer = (status: number, body: unknown) => {
      if (fault?.drop === "after") return void req.socket.destroy();
      entry.status = status;
      send(res, status, body, "application/json", fault?.cut);
    };
    const fail = (status: number, title: string, extra: Record<string, unknown> = {}) => {
      if (fault?.drop === "after") return void req.socket.destroy();
      entry.status = status;
      problem(res, status, title, extra, fault?.cut);
    };

    if (oauth) {
      const answer = control.oauthServer.handle(method, url, form, `http://${req.headers.host}`);
      // A revoked grant (or a reused code or refresh token that ends one) ends its live sockets too.
      if (method === "POST") collab.recheck();
      save();
      if (fault?.drop === "after") return void req.socket.destroy();
      return sendOAuth(res, answer, entry, fault?.cut);
    }

    // A session's or an API key's bearer token, or an API key on its own header.
    const auth = req.headers.authorization;
    const keyHeader = req.headers["x-api-key"];
    const token = auth?.startsWith("Bearer ") ? auth.slice(7) : typeof keyHeader === "string" ? keyHeader : "";
    const user = token ? state.userByToken(token, options.devMode ?? false) : undefined;
    if (!user) return fail(401, "Sign in again");
    entry.user = user.id;
    const key = state.apiKey(token);
    if (key) key.lastUsedAt = state.now();

    const match = matchRoute(method, path);
    if (match === undefined) return fail(404, "Not found");
    if (match === "method") return fail(405, "Method not allowed");
    const { route, params } = match;
    // Every credential does only what its scopes allow; the account's own routes take a person.
    if (!key?.agent) {
      const needed = scopeFor(method, route.pattern);
      if (needed === null && key) return fail(403, "API keys can’t be used for this");
      if (needed !== null && !state.scopesOf(token).includes(needed)) {
        const detail = key ? `This API key lacks the scope ${needed}` : `This sign-in lacks the scope ${needed}`;
        return fail(403, "Insufficient scope", { detail });
      }
    }

    let query: unknown = {};
    if (route.query) {
      const parsed = route.query.safeParse(Object.fromEntries(url.searchParams));
      if (!parsed.success) return fail(422, "Invalid query", { errors: issuesOf(parsed.error) });
      query = parsed.data;
    } else if (url.search) {
      return fail(422, "Invalid query", { errors: ["This operation takes no query"] });
    }
    let body: unknown;
    if (route.body) {
      let json: unknown;
      try {
        json = JSON.parse(text);
      } catch {
        return fail(400, "The body is not JSON");
      }
      if (mediaType(req.headers["content-type"]) !== "application/json") return fail(415, "Send application/json");
      const parsed = route.body.safeParse(json);
      if (!parsed.success) return fail(422, "Invalid request", { errors: issuesOf(parsed.error) });
      body = parsed.data;
    } else if (text) {
      return fail(422, "Invalid request", { errors: ["This operation takes no body"] });
    }

    let result: unknown;
    // A loaded live document holds the newest text: REST reads and writes start from it.
    collab.flush();
    try {
      result = route.handle({ state, user, params, query, body, origin: `http://${req.headers.host}`, device: entry.device });
    } catch (error) {
      if (error instanceof HttpProblem) return fail(error.status, error.message, error.errors ? { errors: error.errors } : {});
      throw error;
    } finally {
      if (method !== "GET") collab.recheck();
    }
    save();
    if (route.answer === null) return answer(204, undefined);
    const issues = options.checkAnswer?.(route.answer, result) ?? null;
    if (issues) {
      console.error(`peer: answer to ${method} ${path} breaks the contract`, issues.join("\n"));
      return fail(500, "The peer's answer breaks the contract", { errors: issues });
    }
    answer(200, result);
  }

  server.on("upgrade", (req, socket, head) => {
    if (new URL(req.url ?? "/", "http://peer").pathname === "/collab") collab.handleUpgrade(req, socket, head);
    else socket.destroy();
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, options.host ?? "127.0.0.1", () => resolve());
  });
  const { port } = server.address() as AddressInfo;
  control.collabUrl = `ws://127.0.0.1:${port}/collab`;
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    state,
    control,
    close: async () => {
      await collab.close();
      save();
      await new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
    },
  };
}

const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
const pageOf = (title: string, body: string) =>
  `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head><body><h1>${escapeHtml(title)}</h1>${body}</body></html>`;

/**
 * The server's own account pages: deleting the account (a form that asks for its email) and a
 * plain passkey page. The real server signs the person in again first; the peer takes the email.
 */
function accountPage(state: PeerState, method: string, path: string, body: string, contentType: string | undefined): { status: number; html: string } {
  if (path === "/account/passkey") return { status: 200, html: pageOf("Passkeys", "<p>This test server has no passkeys.</p>") };
  if (method === "GET")
    return {
      status: 200,
      html: pageOf(
        "Delete your account",
        '<form method="post" action="/account/delete"><label>Email <input type="email" name="email" required></label> <button type="submit">Delete my account</button></form>',
      ),
    };
  if (method !== "POST") return { status: 405, html: pageOf("Not allowed", "") };
  const form = mediaType(contentType) === "application/x-www-form-urlencoded" ? new URLSearchParams(body) : new URLSearchParams();
  const email = (form.get("email") ?? "").trim().toLowerCase();
  const user = state.data.users.find((u) => u.email.toLowerCase() === email);
  if (!email || !user) return { status: 404, html: pageOf("No such account", "<p>No account has that email.</p>") };
  state.deleteAccount(user.id);
  return { status: 200, html: pageOf("Account deleted", "<p>Your account and your notes are deleted.</p>") };
}
