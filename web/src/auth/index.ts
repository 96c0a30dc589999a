export { authCallbackParsers, parseAuthCallback, parseAuthCallbackFailure, type AuthCallback, type AuthCallbackHandler } from "./callback.ts";
export { createStateHolder, type AuthState, type AuthStatus, type StateHolder } from "./auth-state.ts";
export { withSignOutHook, type AuthService } from "./auth-service.ts";
export { base64Url, challengeOf, constantTimeEqual, createPkce, type PkceAttempt } from "./pkce.ts";
export { parseStoredSession, serializeSession, StoredSession, TokenResponse } from "./session.ts";
export { refusedText, serverErrorText, signInTexts } from "./texts.ts";
export { memoryLocks, platformLocks, refreshLockName, type SessionLocks } from "./refresh-lock.ts";
export {
  authorizePath,
  clientId,
  issuerPath,
  NativeAuth,
  redirectUri,
  refreshMarginMs,
  resourcePath,
  revokePath,
  scope,
  tokenPath,
  tokenRequestTimeoutMs,
  type NativeAuthDependencies,
} from "./native-auth.ts";
export { DevAuth, devSessionKey, devTokenPrefix } from "./dev-auth.ts";
