export { authCallbackParsers, parseAuthCallback, parseAuthCallbackFailure, type AuthCallback, type AuthCallbackHandler } from "./callback.ts";
