// The two ways a sign-in comes back to the native app, as the one record the sign-in service
// checks: the redirect deep link, and the shell's event for an OAuth error redirect.
import { z } from "../api/zod.ts";

/** What `handleCallback` of a sign-in service receives. */
export interface AuthCallback {
  state: string;
  code: string | null;
  iss: string | null;
  error: string | null;
}

/** Anything that can finish a sign-in from a callback. */
export interface AuthCallbackHandler {
  handleCallback(callback: AuthCallback): unknown;
}

const optionalText = z.string().nullish();

const callbackLink = z.object({
  kind: z.literal("authCallback"),
  state: z.string(),
  code: optionalText,
  iss: optionalText,
});

const callbackFailure = z.object({
  error: z.string(),
  state: z.string().min(1),
  iss: optionalText,
});

/** The redirect deep link as a callback, or null for a link of another shape. */
export function parseAuthCallback(link: unknown): AuthCallback | null {
  const parsed = callbackLink.safeParse(link);
  if (!parsed.success) return null;
  const { state, code, iss } = parsed.data;
  return { state, code: code ?? null, iss: iss ?? null, error: null };
}

/** An OAuth error redirect as a callback, or null without a `state` to match it to a sign-in. */
export function parseAuthCallbackFailure(payload: unknown): AuthCallback | null {
  const parsed = callbackFailure.safeParse(payload);
  if (!parsed.success) return null;
  const { state, error, iss } = parsed.data;
  return { state, code: null, iss: iss ?? null, error };
}

/** The two conversions, as the shell's event router takes them. */
export const authCallbackParsers = { link: parseAuthCallback, failure: parseAuthCallbackFailure } as const;
