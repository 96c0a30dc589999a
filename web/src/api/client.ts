// The one way the page talks REST to the notes server: every operation goes through `request`,
// which adds the token and device header, turns failures into the three error classes and
// validates every answer against the contract.
import * as c from "./contract.ts";
import { z } from "./zod.ts";
import { ApiError, ContractError, NetworkError } from "./errors.ts";
import { queryString } from "./query-string.ts";
import { readNote, readNoteSummary } from "./summary-reader.ts";

export interface ApiClientOptions {
  baseUrl: string;
  fetch?: typeof fetch;
  getToken: () => Promise<string | null | undefined>;
  /** A 401 answer, given the token its request carried (null: none). */
  onUnauthorized?: (token: string | null) => void;
  deviceId?: string;
  /**
   * A request whose answer has not begun after this long, or whose answer stops moving for this
   * long, fails as a `NetworkError` (default 30 s). A slow answer that keeps coming is waited for.
   */
  timeoutMs?: number;
}

type Method = "GET" | "POST" | "PATCH" | "PUT" | "DELETE";
const enc = encodeURIComponent;

/** A Retry-After header given in seconds; the HTTP-date form is not read. */
function retryAfterSeconds(header: string | null): number | null {
  const text = header?.trim() ?? "";
  return /^\d{1,9}$/.test(text) ? Number(text) : null;
}

/** A listed item that does not match the contract: its id when one can be read, and why. */
export interface InvalidItem {
  id: string | null;
  issues: string;
}

/** A page of note summaries checked item by item. */
export interface SummaryPage {
  items: c.NoteSummary[];
  invalid: InvalidItem[];
  nextCursor: string | null;
}

const loosePage = z.object({ items: z.array(z.unknown()), nextCursor: z.string().nullable() });

/**
 * The slowest upload still waited for: a request body is sent before any answer can begin, and
 * the page cannot see its bytes go, so the wait for the answer grows by its size at this rate.
 */
const slowestUploadBytesPerSecond = 16_384;

/** A body announced at most this long is read in one piece: it comes in a packet or two, and
 *  reading it chunk by chunk cost more than the request in a pull of thousands of notes. */
const wholeBodyBytes = 64 * 1024;

/** The body's text; `moved` is called whenever bytes arrive (for a short body, once at the start). */
async function readText(response: Response, moved: () => void): Promise<string> {
  const length = Number(response.headers.get("content-length") ?? Number.NaN);
  if (!response.body || length <= wholeBodyBytes) {
    moved();
    return response.text();
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    moved();
    text += decoder.decode(value, { stream: true });
  }
}

function readableId(item: unknown): string | null {
  const id = typeof item === "object" && item !== null ? (item as { id?: unknown }).id : undefined;
  return typeof id === "string" ? id : null;
}

export function createApiClient(options: ApiClientOptions) {
  const base = `${options.baseUrl.replace(/\/+$/, "")}/api/v1`;
  const fetchImpl = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const timeoutMs = options.timeoutMs ?? 30_000;

  async function request<T extends z.ZodType>(
    method: Method,
    path: string,
    schema: T | null,
    body?: unknown,
    quick?: (value: unknown) => z.output<T> | null,
  ): Promise<z.output<T> | null> {
    const token = await options.getToken();
    const headers: Record<string, string> = { accept: "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    if (options.deviceId) headers["x-orvu-device"] = options.deviceId;
    if (body !== undefined) headers["content-type"] = "application/json";

    // A request that stalls must not hold up its caller (the sync engine) forever; one that is
    // merely slow (a long note on a poor link) must be let through. One timer for the whole
    // request: arriving bytes only note the time, and a timer that fires after some did waits
    // out the rest from the last of them (a new timer for every chunk cost more than reading
    // it, in a pull of thousands of small notes).
    const abort = new AbortController();
    let timedOut = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let movedAt = 0;
    let movedSinceArmed = false;
    const check = () => {
      if (movedSinceArmed) {
        movedSinceArmed = false;
        timer = setTimeout(check, Math.max(0, movedAt + timeoutMs - performance.now()));
        return;
      }
      timedOut = true;
      abort.abort();
    };
    const moved = () => {
      movedAt = performance.now();
      movedSinceArmed = true;
    };
    const sent = body === undefined ? undefined : JSON.stringify(body);
    timer = setTimeout(check, timeoutMs + ((sent?.length ?? 0) / slowestUploadBytesPerSecond) * 1_000);
    try {
      let response: Response;
      try {
        response = await fetchImpl(base + path, {
          method,
          headers,
          body: sent,
          credentials: "omit",
          signal: abort.signal,
        });
      } catch (error) {
        throw new NetworkError(error);
      }
      moved();
      if (!response.ok) {
        // The session is over whatever becomes of the body, so say so before reading it.
        const unauthorized = response.status === 401;
        if (unauthorized) options.onUnauthorized?.(token ?? null);
        let problem: c.ProblemDetails | null = null;
        try {
          const parsed = c.ProblemDetails.safeParse(JSON.parse(await readText(response, moved)));
          if (parsed.success) problem = parsed.data;
        } catch (error) {
          if (timedOut && !unauthorized) throw new NetworkError(error);
        }
        throw new ApiError(response.status, problem, retryAfterSeconds(response.headers.get("retry-after")));
      }
      if (response.status === 204 || schema === null) {
        // Release the connection without reading what a server may have sent anyway.
        void response.body?.cancel().catch(() => {});
        return null;
      }
      // A body cut short (dropped connection, timeout) is a transport failure; a complete body
      // that is not JSON fails with the platform's JSON error.
      let text: string;
      try {
        text = await readText(response, moved);
      } catch (error) {
        throw new NetworkError(error);
      }
      const value: unknown = JSON.parse(text);
      const read = quick?.(value);
      if (read) return read;
      const parsed = schema.safeParse(value);
      if (!parsed.success) throw new ContractError(`${method} ${path}`, z.prettifyError(parsed.error));
      return parsed.data;
    } finally {
      clearTimeout(timer);
    }
  }

  const get = <T extends z.ZodType>(path: string, schema: T) => request("GET", path, schema) as Promise<z.output<T>>;
  const send = <T extends z.ZodType>(m: Method, path: string, schema: T, body?: unknown) =>
    request(m, path, schema, body) as Promise<z.output<T>>;
  const none = (m: Method, path: string) => request(m, path, null).then(() => null);
  /** A listing whose items are checked one by one: one bad item does not fail the page. */
  const summaries = async (path: string): Promise<SummaryPage> => {
    const page = await get(path, loosePage);
    const items: c.NoteSummary[] = [];
    const invalid: InvalidItem[] = [];
    for (const item of page.items) {
      const read = readNoteSummary(item);
      if (read) {
        items.push(read);
        continue;
      }
      const parsed = c.NoteSummary.safeParse(item);
      if (parsed.success) items.push(parsed.data);
      else invalid.push({ id: readableId(item), issues: z.prettifyError(parsed.error) });
    }
    return { items, invalid, nextCursor: page.nextCursor };
  };
  const note = (id: string) => `/notes/${enc(id)}`;

  return {
    listNotes: (q: { view?: c.NoteView; tag?: string; q?: string; limit?: number; cursor?: string } = {}) =>
      get(`/notes${queryString({ view: q.view, tag: q.tag, q: q.q, limit: q.limit, cursor: q.cursor })}`, c.NotePage),
    listSharedNotes: (cursor?: string) => get(`/notes/shared${queryString({ cursor, limit: 100 })}`, c.NotePage),
    /** `listNotes` with each item checked on its own (the sync engine's pull). */
    listNoteSummaries: (q: { view?: c.NoteView; limit?: number; cursor?: string } = {}) =>
      summaries(`/notes${queryString({ view: q.view, limit: q.limit, cursor: q.cursor })}`),
    /** `listSharedNotes` with each item checked on its own. */
    listSharedNoteSummaries: (cursor?: string) => summaries(`/notes/shared${queryString({ cursor, limit: 100 })}`),
    // A pull fetches every note it lacks: one exactly as the contract has it is taken as it is.
    getNote: (id: string) => request("GET", note(id), c.Note, undefined, readNote) as Promise<c.Note>,
    createNote: (body: c.CreateNoteRequest) => send("POST", "/notes", c.Note, body),
    updateNote: (id: string, body: c.UpdateNoteRequest) => send("PATCH", note(id), c.Note, body),
    trashNote: (id: string) => send("POST", `${note(id)}/trash`, c.Note),
    restoreNote: (id: string) => send("POST", `${note(id)}/restore`, c.Note),
    deleteNote: (id: string) => none("DELETE", note(id)),
    listTags: () => get("/tags", z.array(c.Tag)),
    me: () => get("/me", c.User),
    updateMe: (name: string) => send("PATCH", "/me", c.User, { name }),
    listApiKeys: () => get("/api-keys", z.array(c.ApiKey)),
    createApiKey: (body: c.CreateApiKeyRequest) => send("POST", "/api-keys", c.CreatedApiKey, body),
    revokeApiKey: (id: string) => none("DELETE", `/api-keys/${enc(id)}`),
    listConnections: () => get("/me/connections", z.array(c.ConnectedApp)),
    revokeConnection: (clientId: string) => none("DELETE", `/me/connections/${enc(clientId)}`),
    listShares: (id: string) => get(`${note(id)}/shares`, z.array(c.Share)),
    updateShare: (id: string, userId: string, role: c.GrantableRole) =>
      send("PATCH", `${note(id)}/shares/${enc(userId)}`, c.Share, { role }),
    removeShare: (id: string, userId: string) => none("DELETE", `${note(id)}/shares/${enc(userId)}`),
    listInvitations: (id: string) => get(`${note(id)}/invitations`, z.array(c.Invitation)),
    invite: (id: string, body: c.CreateInvitationRequest) =>
      send("POST", `${note(id)}/invitations`, c.InvitationSent, body),
    revokeInvitation: (id: string, invitationId: string) =>
      none("DELETE", `${note(id)}/invitations/${enc(invitationId)}`),
    listShareLinks: (id: string) => get(`${note(id)}/share-links`, z.array(c.ShareLink)),
    createShareLink: (id: string, body: c.CreateShareLinkRequest) =>
      send("POST", `${note(id)}/share-links`, c.CreatedShareLink, body),
    revokeShareLink: (id: string, linkId: string) => none("DELETE", `${note(id)}/share-links/${enc(linkId)}`),
    listThreads: (id: string, q: { status?: "open" | "resolved" | "all"; limit?: number; cursor?: string } = {}) =>
      get(`${note(id)}/threads${queryString({ status: q.status, limit: q.limit, cursor: q.cursor })}`, c.CommentThreadPage),
    createThread: (id: string, body: c.CreateThreadRequest) =>
      send("POST", `${note(id)}/threads`, c.CommentThread, body),
    setThreadStatus: (id: string, threadId: string, status: c.ThreadStatus) =>
      send("PATCH", `${note(id)}/threads/${enc(threadId)}`, c.CommentThread, { status }),
    deleteThread: (id: string, threadId: string) => none("DELETE", `${note(id)}/threads/${enc(threadId)}`),
    reply: (id: string, threadId: string, body: c.CreateCommentRequest) =>
      send("POST", `${note(id)}/threads/${enc(threadId)}/comments`, c.Comment, body),
    editComment: (id: string, threadId: string, commentId: string, body: c.UpdateCommentRequest) =>
      send("PATCH", `${note(id)}/threads/${enc(threadId)}/comments/${enc(commentId)}`, c.Comment, body),
    deleteComment: (id: string, threadId: string, commentId: string) =>
      none("DELETE", `${note(id)}/threads/${enc(threadId)}/comments/${enc(commentId)}`),
    mentionable: (id: string) => get(`${note(id)}/mentionable`, z.array(c.Mentionable)),
    noteLinks: (id: string) => get(`${note(id)}/links`, c.NoteLinkList),
    backlinks: (id: string, cursor?: string, limit = 50) =>
      get(`${note(id)}/backlinks${queryString({ cursor, limit })}`, c.BacklinkPage),
    listVersions: (id: string, cursor?: string, limit = 100) =>
      get(`${note(id)}/versions${queryString({ cursor, limit })}`, c.VersionPage),
    listActivity: (id: string, limit = 20) => get(`${note(id)}/activity${queryString({ limit })}`, c.ActivityPage),
    historySummary: (id: string) => get(`${note(id)}/versions/summary`, c.HistorySummary),
    getVersion: (id: string, versionId: string) => get(`${note(id)}/versions/${enc(versionId)}`, c.Version),
    nameVersion: (id: string, label: string) => send("POST", `${note(id)}/versions`, c.VersionSummary, { label }),
    restoreVersion: (id: string, versionId: string) =>
      send("POST", `${note(id)}/versions/${enc(versionId)}/restore`, c.Note),
    getPublication: async (id: string) => {
      try {
        return await get(`${note(id)}/publication`, c.Publication);
      } catch (error) {
        if (error instanceof ApiError && error.isNotFound) return null;
        throw error;
      }
    },
    publish: (id: string, body: c.PublishRequest = {}) => send("PUT", `${note(id)}/publication`, c.Publication, body),
    unpublish: (id: string) => none("DELETE", `${note(id)}/publication`),
  };
}


export type ApiClient = ReturnType<typeof createApiClient>;
