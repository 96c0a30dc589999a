// The peer's OAuth 2 authorization server for the desktop app's sign-in: authorization code
// with PKCE (RFC 7636, S256 only), the issuer in the answer (RFC 9207), refresh-token rotation
// with reuse detection, and revocation (RFC 7009). One public client, "orvu-native", with one
// redirect, "orvu://auth/callback". The authorize page is plain HTML without script: it offers
// every account of the peer and "Deny", so a test (or a person trying the demo) picks who signs in.
import { createHash, randomBytes } from "node:crypto";
import type { PeerState, PeerUser, StoredGrant } from "./state.ts";

export const clientId = "orvu-native";
export const redirectUri = "orvu://auth/callback";
export const authorizePath = "/api/auth/oauth2/authorize";
export const tokenPath = "/api/auth/oauth2/token";
export const revokePath = "/api/auth/oauth2/revoke";
/** The scopes a client may ask for; a request may ask for fewer. */
export const knownScopes = ["openid", "profile", "email", "offline_access", "notes:read", "notes:write", "notes:delete", "sharing:manage"];

const codeLifetimeMs = 60_000;
/** How long the authorize page's choice stays open. */
const requestLifetimeMs = 10 * 60_000;

export interface OAuthSettings {
  /** `expires_in` of every access token issued from now on. */
  accessTokenSeconds: number;
  /** Whether a refresh grant replaces the refresh token. */
  rotate: boolean;
}

const defaultSettings: OAuthSettings = { accessTokenSeconds: 3600, rotate: true };

/** An answer for the server to send. */
export type OAuthAnswer =
  | { kind: "json"; status: number; body: unknown }
  | { kind: "html"; status: number; body: string }
  | { kind: "redirect"; location: string }
  | { kind: "empty"; status: number };

interface AuthorizeRequest {
  state: string;
  challenge: string;
  scope: string;
  resource: string;
  expiresAt: number;
}

interface IssuedCode {
  userId: string;
  clientId: string;
  redirectUri: string;
  challenge: string;
  scope: string;
  resource: string;
  expiresAt: number;
  /** The grant the first exchange made; a second use of the code revokes it. */
  grantId: string | null;
  used: boolean;
}

const token = () => randomBytes(32).toString("base64url");
const challengeShape = /^[A-Za-z0-9_-]{43}$/;
const verifierShape = /^[A-Za-z0-9._~-]{43,128}$/;

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function oauthError(status: number, error: string, description: string): OAuthAnswer {
  return { kind: "json", status, body: { error, error_description: description } };
}

function errorPage(message: string): OAuthAnswer {
  return {
    kind: "html",
    status: 400,
    body: `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign-in error</title></head><body><h1>This sign-in request cannot be served</h1><p>${escapeHtml(message)}</p></body></html>`,
  };
}

export class OAuthServer {
  readonly state: PeerState;
  settings: OAuthSettings = { ...defaultSettings };
  // Short-lived records stay in memory; grants live in the peer's data (saved with --data).
  private requests = new Map<string, AuthorizeRequest>();
  private codes = new Map<string, IssuedCode>();

  constructor(state: PeerState) {
    this.state = state;
  }

  reset(): void {
    this.settings = { ...defaultSettings };
    this.requests.clear();
    this.codes.clear();
  }

  configure(args: Partial<OAuthSettings>): OAuthSettings {
    if (args.accessTokenSeconds !== undefined) {
      if (!Number.isInteger(args.accessTokenSeconds) || args.accessTokenSeconds < 1) throw new Error("accessTokenSeconds must be a positive integer");
      this.settings.accessTokenSeconds = args.accessTokenSeconds;
    }
    if (args.rotate !== undefined) this.settings.rotate = args.rotate;
    return { ...this.settings };
  }

  /**
   * Answers a request under /api/auth. `origin` is the peer's own origin as the caller reached
   * it: the issuer and the resource are made from it.
   */
  handle(method: string, url: URL, form: URLSearchParams | null, origin: string): OAuthAnswer {
    const path = url.pathname;
    if (path === authorizePath && method === "GET") return this.authorize(url.searchParams, origin);
    if (path === authorizePath && method === "POST") return this.choose(form ?? new URLSearchParams(), origin);
    if (path === tokenPath && method === "POST") {
      if (!form) return oauthError(400, "invalid_request", "send the request as application/x-www-form-urlencoded");
      return this.token(form, origin);
    }
    if (path === revokePath && method === "POST") {
      if (!form) return oauthError(400, "invalid_request", "send the request as application/x-www-form-urlencoded");
      return this.revoke(form);
    }
    if (path === authorizePath || path === tokenPath || path === revokePath) return { kind: "json", status: 405, body: { error: "method not allowed" } };
    return { kind: "json", status: 404, body: { error: "not found" } };
  }

  /** The accounts the authorize page offers: the demo account first in dev mode. */
  accounts(): PeerUser[] {
    const users = this.state.data.users;
    if (!this.state.devMode) return users;
    const dev = this.state.devUser();
    return [dev, ...users.filter((u) => u !== dev)];
  }

  private authorize(params: URLSearchParams, origin: string): OAuthAnswer {
    // Without a known client and its registered redirect there is nowhere safe to send an
    // answer: the browser shows the error instead.
    if (params.get("client_id") !== clientId) return errorPage("Unknown client.");
    if (params.get("redirect_uri") !== redirectUri) return errorPage("The redirect address is not registered for this client.");
    const state = params.get("state") ?? "";
    const back = (error: string, description: string): OAuthAnswer => ({
      kind: "redirect",
      location: this.callback(origin, { error, error_description: description, ...(state ? { state } : {}) }),
    });
    if (params.get("response_type") !== "code") return back("unsupported_response_type", "only the code flow is offered");
    if (params.get("code_challenge_method") !== "S256") return back("invalid_request", "code_challenge_method must be S256");
    const challenge = params.get("code_challenge") ?? "";
    if (!challengeShape.test(challenge)) return back("invalid_request", "code_challenge must be 43 base64url characters");
    if (!state) return back("invalid_request", "state is required");
    const scopes = (params.get("scope") ?? "").split(" ").filter(Boolean);
    if (scopes.length === 0 || scopes.some((s) => !knownScopes.includes(s))) return back("invalid_scope", "unknown scope");
    const resource = params.get("resource");
    if (resource !== `${origin}/api`) return back("invalid_target", "unknown resource");

    this.forgetExpired();
    const id = token();
    this.requests.set(id, { state, challenge, scope: scopes.join(" "), resource, expiresAt: this.state.nowMs() + requestLifetimeMs });
    const buttons = this.accounts()
      .map((u) => `<p><button type="submit" name="account" value="${escapeHtml(u.id)}">Continue as ${escapeHtml(u.name)}</button></p>`)
      .join("");
    return {
      kind: "html",
      status: 200,
      body:
        `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign in to the notes peer</title></head><body>` +
        `<h1>Sign in to the notes peer</h1><p>Orvu asks to reach your notes.</p>` +
        `<form method="post" action="${authorizePath}"><input type="hidden" name="request" value="${id}">` +
        `${buttons}<p><button type="submit" name="deny" value="1">Deny</button></p></form></body></html>`,
    };
  }

  private choose(form: URLSearchParams, origin: string): OAuthAnswer {
    const id = form.get("request") ?? "";
    const request = this.requests.get(id);
    this.requests.delete(id);
    if (!request || request.expiresAt <= this.state.nowMs()) return errorPage("This sign-in request has expired. Start the sign-in again in the app.");
    if (form.has("deny")) {
      return { kind: "redirect", location: this.callback(origin, { error: "access_denied", state: request.state }) };
    }
    const user = this.state.user(form.get("account"));
    if (!user) return errorPage("Unknown account.");
    const code = token();
    this.codes.set(code, {
      userId: user.id,
      clientId,
      redirectUri,
      challenge: request.challenge,
      scope: request.scope,
      resource: request.resource,
      expiresAt: this.state.nowMs() + codeLifetimeMs,
      grantId: null,
      used: false,
    });
    return { kind: "redirect", location: this.callback(origin, { code, state: request.state }) };
  }

  private callback(origin: string, fields: Record<string, string>): string {
    const query = new URLSearchParams({ ...fields, iss: `${origin}/api/auth` });
    return `${redirectUri}?${query}`;
  }

  private token(form: URLSearchParams, origin: string): OAuthAnswer {
    if (form.get("client_id") !== clientId) return oauthError(401, "invalid_client", "unknown client");
    const grantType = form.get("grant_type");
    if (grantType === "authorization_code") return this.exchange(form, origin);
    if (grantType === "refresh_token") return this.refresh(form, origin);
    if (!grantType) return oauthError(400, "invalid_request", "grant_type is required");
    return oauthError(400, "unsupported_grant_type", "only authorization_code and refresh_token are offered");
  }

  private exchange(form: URLSearchParams, origin: string): OAuthAnswer {
    const codeText = form.get("code");
    const verifier = form.get("code_verifier");
    if (!codeText || !verifier || !form.get("redirect_uri")) return oauthError(400, "invalid_request", "code, code_verifier and redirect_uri are required");
    const code = this.codes.get(codeText);
    if (!code) return oauthError(400, "invalid_grant", "unknown code");
    if (code.used) {
      // A code used twice may have been stolen: what the first use gave stops working.
      if (code.grantId) this.state.data.grants = this.state.grants.filter((g) => g.id !== code.grantId);
      code.grantId = null;
      return oauthError(400, "invalid_grant", "the code was used already");
    }
    code.used = true;
    if (code.expiresAt <= this.state.nowMs()) return oauthError(400, "invalid_grant", "the code has expired");
    if (form.get("redirect_uri") !== code.redirectUri) return oauthError(400, "invalid_grant", "redirect_uri differs from the authorization request");
    if (!verifierShape.test(verifier)) return oauthError(400, "invalid_request", "code_verifier must be 43 to 128 unreserved characters");
    if (createHash("sha256").update(verifier).digest("base64url") !== code.challenge) return oauthError(400, "invalid_grant", "code_verifier does not match the challenge");
    const resource = form.get("resource") ?? code.resource;
    if (resource !== code.resource || resource !== `${origin}/api`) return oauthError(400, "invalid_target", "resource differs from the authorization request");

    const grant: StoredGrant = {
      id: crypto.randomUUID(),
      userId: code.userId,
      clientId: code.clientId,
      scope: code.scope,
      resource: code.resource,
      refreshToken: code.scope.split(" ").includes("offline_access") ? token() : null,
      retiredRefreshTokens: [],
      accessTokens: [],
    };
    this.state.grants.push(grant);
    code.grantId = grant.id;
    return this.issue(grant, true);
  }

  private refresh(form: URLSearchParams, origin: string): OAuthAnswer {
    const presented = form.get("refresh_token");
    if (!presented) return oauthError(400, "invalid_request", "refresh_token is required");
    const reused = this.state.grants.find((g) => g.retiredRefreshTokens.includes(presented));
    if (reused) {
      // A rotated token came back: someone holds a copy. The whole family ends.
      this.state.data.grants = this.state.grants.filter((g) => g !== reused);
      return oauthError(400, "invalid_grant", "the refresh token was used already");
    }
    const grant = this.state.grants.find((g) => g.refreshToken === presented);
    if (!grant) return oauthError(400, "invalid_grant", "unknown refresh token");
    const resource = form.get("resource") ?? grant.resource;
    if (resource !== grant.resource || resource !== `${origin}/api`) return oauthError(400, "invalid_target", "resource differs from the grant's");
    if (this.settings.rotate) {
      grant.retiredRefreshTokens.push(presented);
      grant.refreshToken = token();
    }
    return this.issue(grant, this.settings.rotate);
  }

  private issue(grant: StoredGrant, withRefreshToken: boolean): OAuthAnswer {
    const now = this.state.nowMs();
    // Expired access tokens are kept a while, so that using one says "expired", not "unknown".
    grant.accessTokens = grant.accessTokens.filter((a) => a.expiresAt > now - 24 * 3600_000);
    const access = { token: token(), expiresAt: now + this.settings.accessTokenSeconds * 1000 };
    grant.accessTokens.push(access);
    const body: Record<string, unknown> = {
      access_token: access.token,
      token_type: "Bearer",
      expires_in: this.settings.accessTokenSeconds,
      scope: grant.scope,
    };
    if (withRefreshToken && grant.refreshToken) body.refresh_token = grant.refreshToken;
    return { kind: "json", status: 200, body };
  }

  private revoke(form: URLSearchParams): OAuthAnswer {
    if (form.get("client_id") !== clientId) return oauthError(401, "invalid_client", "unknown client");
    const presented = form.get("token");
    if (!presented) return oauthError(400, "invalid_request", "token is required");
    // Only this client's tokens: another account's static token is not the client's to end.
    const ofGrant = this.state.grants.some(
      (g) => g.refreshToken === presented || g.retiredRefreshTokens.includes(presented) || g.accessTokens.some((a) => a.token === presented),
    );
    if (ofGrant) this.state.revokeToken(presented);
    return { kind: "empty", status: 200 };
  }

  private forgetExpired(): void {
    const now = this.state.nowMs();
    for (const [id, r] of this.requests) if (r.expiresAt <= now) this.requests.delete(id);
    for (const [code, c] of this.codes) if (c.expiresAt + codeLifetimeMs <= now) this.codes.delete(code);
  }
}
