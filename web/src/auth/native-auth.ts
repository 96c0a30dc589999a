// Sign-in inside the native shell: OAuth 2 authorization code with PKCE through the system
// browser, the session kept in the desktop's secret store, the access token refreshed shortly
// before it expires, the refresh token revoked on sign-out.
//
// Every sign-in, sign-out and session end moves `epoch` on. An exchange or refresh that settles
// in another epoch than the one it started in belongs to a session that has ended: it stores
// nothing and its new refresh token is revoked, so a late answer never revives a session.
import type { SessionTokenStore } from "../shell/session-token-store.ts";
import { createStateHolder, type AuthState } from "./auth-state.ts";
import type { AuthService } from "./auth-service.ts";
import type { AuthCallback } from "./callback.ts";
import { constantTimeEqual, createPkce, type PkceAttempt } from "./pkce.ts";
import { platformLocks, refreshLockName, type SessionLocks } from "./refresh-lock.ts";
import { parseStoredSession, serializeSession, TokenResponse, type StoredSession } from "./session.ts";
import { refusedText, serverErrorText, signInTexts } from "./texts.ts";

export const clientId = "orvu-native";
export const redirectUri = "orvu://auth/callback";
export const authorizePath = "/api/auth/oauth2/authorize";
export const tokenPath = "/api/auth/oauth2/token";
export const revokePath = "/api/auth/oauth2/revoke";
export const issuerPath = "/api/auth";
export const resourcePath = "/api";
export const scope = "openid profile email offline_access notes:read notes:write notes:delete sharing:manage";
/** A token expiring within this margin is refreshed before use. */
export const refreshMarginMs = 60_000;
/** The token endpoint and revocation get this long to answer in full; then it counts as none. */
export const tokenRequestTimeoutMs = 30_000;

export interface NativeAuthDependencies {
  apiBaseUrl: string;
  secrets: SessionTokenStore;
  openUrl: (url: string) => Promise<boolean>;
  fetch?: typeof fetch;
  now?: () => number;
  /** Serialises refreshes across windows; the platform's Web Locks by default. */
  locks?: SessionLocks;
}

/** The request got no complete answer: no connection, a dropped one, or none within the limit. */
class NoAnswer extends Error {
  override readonly name = "NoAnswer";
}

interface FormAnswer {
  status: number;
  text: string;
}

const storageKind = (error: unknown) => (error as { kind?: unknown } | null)?.kind;

function readFailureText(error: unknown): string {
  const kind = storageKind(error);
  if (kind === "secureStorageDenied") return signInTexts.storageDenied;
  if (kind === "secureStorageUnavailable") return signInTexts.storageUnavailable;
  return signInTexts.storageUnreadable;
}

const sameSession = (a: StoredSession, b: StoredSession) => a.accessToken === b.accessToken && a.refreshToken === b.refreshToken;

export class NativeAuth implements AuthService {
  readonly kind = "native";
  private readonly apiBaseUrl: string;
  private readonly secrets: SessionTokenStore;
  private readonly openUrl: (url: string) => Promise<boolean>;
  private readonly fetchImpl: typeof fetch;
  private readonly now: () => number;
  private readonly locks: SessionLocks;
  private readonly holder = createStateHolder<AuthState>({ status: "loading" });
  private session: StoredSession | null = null;
  private attempt: PkceAttempt | null = null;
  private refreshing: Promise<string | null> | null = null;
  private epoch = 0;
  // Writes to the secret store leave in the order they were made, so a clear made after a
  // write can never reach the store before it.
  private writes: Promise<unknown> = Promise.resolve();

  constructor(deps: NativeAuthDependencies) {
    this.apiBaseUrl = deps.apiBaseUrl;
    this.secrets = deps.secrets;
    this.openUrl = deps.openUrl;
    this.fetchImpl = deps.fetch ?? ((input, init) => fetch(input, init));
    this.now = deps.now ?? (() => Date.now());
    this.locks = deps.locks ?? platformLocks();
  }

  /** The path resolved against the API base URL's origin. */
  url(path: string): string {
    return new URL(path, this.apiBaseUrl).href;
  }

  get resource(): string {
    return this.url(resourcePath);
  }

  getState(): AuthState {
    return this.holder.get();
  }

  subscribe(listener: (state: AuthState) => void): () => void {
    return this.holder.subscribe(listener);
  }

  async init(): Promise<void> {
    try {
      this.session = await this.readStored();
      this.holder.set(this.session ? { status: "signedIn" } : { status: "signedOut" });
    } catch (error) {
      this.session = null;
      this.holder.set({ status: "signedOut", error: readFailureText(error) });
    }
  }

  /** The stored session, or null; a read failure or stored text that is not JSON throws. */
  async readStored(): Promise<StoredSession | null> {
    return parseStoredSession(await this.secrets.get());
  }

  /** Keeps the token answer as the session: in memory first, then in the secret store. */
  async store(response: TokenResponse): Promise<void> {
    const session: StoredSession = {
      accessToken: response.access_token,
      refreshToken: response.refresh_token ?? this.session?.refreshToken ?? null,
      expiresAt: response.expires_in !== undefined ? this.now() + response.expires_in * 1000 : null,
    };
    this.session = session;
    await this.write(() => this.secrets.set(serializeSession(session)));
  }

  async signIn(): Promise<void> {
    const attempt = await createPkce();
    this.attempt = attempt;
    const query = new URLSearchParams([
      ["response_type", "code"],
      ["client_id", clientId],
      ["redirect_uri", redirectUri],
      ["scope", scope],
      ["code_challenge", attempt.challenge],
      ["code_challenge_method", "S256"],
      ["state", attempt.state],
      ["resource", this.resource],
    ]);
    const url = `${this.url(authorizePath)}?${query}`;
    let opened = false;
    try {
      opened = await this.openUrl(url);
    } catch {
      opened = false;
    }
    // The browser may have answered (or the user cancelled) before the opener did.
    if (this.attempt !== attempt) return;
    this.holder.set({ status: "awaitingBrowser", url, opened });
  }

  cancel(): void {
    this.attempt = null;
    this.epoch++;
    this.holder.set({ status: "signedOut" });
  }

  async handleCallback(callback: AuthCallback): Promise<void> {
    const attempt = this.attempt;
    if (!attempt || !constantTimeEqual(callback.state, attempt.state)) return;
    this.attempt = null;
    const signedOut = (error: string) => this.holder.set({ status: "signedOut", error });

    if (!callback.iss) return signedOut(signInTexts.unverified);
    if (callback.iss !== this.url(issuerPath)) return signedOut(signInTexts.foreignIssuer);
    if (callback.error !== null) return signedOut(serverErrorText(callback.error));
    if (!callback.code) return signedOut(signInTexts.incomplete);

    const epoch = this.epoch;
    let tokens: TokenResponse;
    try {
      const answer = await this.postForm(
        tokenPath,
        {
          grant_type: "authorization_code",
          code: callback.code,
          redirect_uri: redirectUri,
          client_id: clientId,
          code_verifier: attempt.verifier,
          resource: this.resource,
        },
        true,
      );
      if (answer.status < 200 || answer.status > 299) throw new Error(refusedText(answer.status));
      tokens = parseTokens(answer.text);
    } catch (error) {
      if (this.epoch === epoch) signedOut(exchangeFailureText(error));
      return;
    }
    if (this.epoch !== epoch) return this.revokeQuietly(tokens.refresh_token);
    try {
      // Under the refresh lock, as a refresh stores: another window's check of a refused session
      // reads the store and then empties it, and must not empty this new session in between.
      const kept = await this.locks.request(refreshLockName, async () => {
        if (this.epoch !== epoch) return false;
        await this.store(tokens);
        return true;
      });
      if (!kept) return this.revokeQuietly(tokens.refresh_token);
    } catch (error) {
      if (this.epoch !== epoch) return;
      // Without any secret store the session lasts for this run, as the start-up text says.
      if (storageKind(error) !== "secureStorageUnavailable") {
        this.session = null;
        this.revokeQuietly(tokens.refresh_token);
        return signedOut(exchangeFailureText(error));
      }
    }
    if (this.epoch !== epoch) return;
    this.holder.set({ status: "signedIn" });
  }

  async getToken(): Promise<string | null> {
    const session = this.session;
    if (!session) return null;
    if (this.fresh(session) || !session.refreshToken) return session.accessToken;
    if (!this.refreshing) {
      const shared = this.locks.request(refreshLockName, () => this.refreshUnderLock());
      this.refreshing = shared;
      const forget = () => {
        if (this.refreshing === shared) this.refreshing = null;
      };
      shared.then(forget, forget);
    }
    return this.refreshing;
  }

  private fresh(session: StoredSession): boolean {
    return session.expiresAt === null || session.expiresAt - refreshMarginMs > this.now();
  }

  // Inside the lock the stored session is the latest any window made: another window may have
  // refreshed while this one waited.
  private async refreshUnderLock(): Promise<string | null> {
    const epoch = this.epoch;
    let stored: StoredSession | null = null;
    try {
      stored = await this.readStored();
    } catch {
      stored = null;
    }
    const held = this.session;
    if (this.epoch !== epoch || !held) return held?.accessToken ?? null;
    // Adopted meanwhile (resync) or refreshed by this window's previous holder of the lock.
    if (this.fresh(held) || !held.refreshToken) return held.accessToken;
    if (stored && (stored.expiresAt === null || (held.expiresAt !== null && stored.expiresAt > held.expiresAt))) {
      this.session = stored;
      if (this.fresh(stored)) return stored.accessToken;
    }
    const current = this.session!;
    if (!current.refreshToken) return current.accessToken;
    return this.refresh(current.refreshToken);
  }

  /** Refreshes with `refreshToken`; answers the access token to use (null: the session ended). */
  async refresh(refreshToken: string): Promise<string | null> {
    const epoch = this.epoch;
    const current = () => this.session?.accessToken ?? null;
    let answer: FormAnswer;
    try {
      answer = await this.postForm(tokenPath, { grant_type: "refresh_token", refresh_token: refreshToken, client_id: clientId, resource: this.resource }, true);
    } catch {
      return current();
    }
    if (this.epoch !== epoch) {
      if (answer.status >= 200 && answer.status <= 299) this.revokeQuietly(tokensOrNull(answer.text)?.refresh_token);
      return current();
    }
    if (answer.status === 400 || answer.status === 401) {
      // Another window may have spent this refresh token and stored what it got for it.
      let stored: StoredSession | null = null;
      try {
        stored = await this.readStored();
      } catch {
        stored = null;
      }
      if (this.epoch !== epoch) return current();
      if (stored && stored.refreshToken !== refreshToken) {
        this.session = stored;
        return stored.accessToken;
      }
      this.invalidate();
      return null;
    }
    if (answer.status < 200 || answer.status > 299) return current();
    const tokens = tokensOrNull(answer.text);
    if (!tokens) return current();
    try {
      await this.store(tokens);
    } catch {
      // Kept in memory for this run; the next refresh tries the store again.
    }
    return current();
  }

  async signOut(): Promise<void> {
    const refreshToken = this.session?.refreshToken ?? null;
    this.session = null;
    this.attempt = null;
    this.epoch++;
    if (refreshToken) {
      try {
        await this.revoke(refreshToken);
      } catch {
        // The session ends here whatever the server made of it.
      }
    }
    let failure: unknown = null;
    try {
      await this.write(() => this.secrets.clear());
    } catch (error) {
      failure = error ?? new Error("clearing the secret store failed");
    }
    this.holder.set({ status: "signedOut" });
    if (failure !== null) throw failure;
  }

  invalidate(refusedToken?: string | null): void {
    // A refusal of a request sent before a sign-out finished reaches a session already ended:
    // it is no news, and must not turn the user's sign-out into "your session ended".
    if (this.session === null && this.holder.get().status === "signedOut") return;
    // Nor may the answer to a request sent with an older token end a session signed in or
    // refreshed since, or a sign-in under way.
    if (refusedToken !== undefined && (this.session === null || refusedToken !== this.session.accessToken)) return;
    const refused = this.session;
    this.session = null;
    this.attempt = null;
    this.epoch++;
    this.holder.set({ status: "signedOut", error: signInTexts.sessionEnded });
    if (refused) void this.clearIfStillHeld(refused).catch(() => {});
  }

  // Another window may already have stored a new session; only the refused one is cleared.
  private clearIfStillHeld(refused: StoredSession): Promise<void> {
    return this.locks.request(refreshLockName, async () => {
      let stored: StoredSession | null;
      try {
        stored = await this.readStored();
      } catch {
        // Unreadable: nothing in there can still be used.
        stored = refused;
      }
      if (stored && sameSession(stored, refused)) await this.write(() => this.secrets.clear());
    });
  }

  async resync(): Promise<void> {
    if (this.holder.get().status !== "signedIn") return;
    const epoch = this.epoch;
    let stored: StoredSession | null;
    try {
      stored = await this.readStored();
    } catch {
      return;
    }
    if (this.epoch !== epoch || this.holder.get().status !== "signedIn") return;
    if (stored) {
      this.session = stored;
      return;
    }
    this.session = null;
    this.epoch++;
    this.holder.set({ status: "signedOut" });
  }

  private write(operation: () => Promise<void>): Promise<void> {
    const run = this.writes.then(operation);
    this.writes = run.catch(() => {});
    return run;
  }

  private revoke(refreshToken: string): Promise<FormAnswer> {
    return this.postForm(revokePath, { token: refreshToken, token_type_hint: "refresh_token", client_id: clientId }, false);
  }

  private revokeQuietly(refreshToken: string | undefined): void {
    if (refreshToken) void this.revoke(refreshToken).catch(() => {});
  }

  /** POSTs a form without cookies; the whole answer is read within the time limit. */
  private async postForm(path: string, form: Record<string, string>, acceptJson: boolean): Promise<FormAnswer> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), tokenRequestTimeoutMs);
    try {
      const headers: Record<string, string> = { "content-type": "application/x-www-form-urlencoded" };
      if (acceptJson) headers.accept = "application/json";
      const response = await this.fetchImpl(this.url(path), {
        method: "POST",
        headers,
        body: new URLSearchParams(form).toString(),
        credentials: "omit",
        signal: abort.signal,
      });
      return { status: response.status, text: await response.text() };
    } catch (error) {
      throw new NoAnswer("no answer", { cause: error });
    } finally {
      clearTimeout(timer);
    }
  }
}

/** A 2xx token answer; one that is not JSON or not a token answer is a failure without a message. */
function parseTokens(text: string): TokenResponse {
  const tokens = tokensOrNull(text);
  if (!tokens) throw new Error("");
  return tokens;
}

function tokensOrNull(text: string): TokenResponse | null {
  try {
    const parsed = TokenResponse.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

function exchangeFailureText(error: unknown): string {
  if (error instanceof NoAnswer) return signInTexts.offline;
  const message = error instanceof Error ? error.message : "";
  return message || signInTexts.failed;
}
