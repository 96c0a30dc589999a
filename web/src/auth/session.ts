// The session record kept in the secret store, and the token endpoint's answer.
import { z } from "../api/zod.ts";

export const StoredSession = z.object({
  accessToken: z.string().min(1),
  refreshToken: z.string().min(1).nullable(),
  /** Expiry of the access token in ms since the epoch; null when unknown. */
  expiresAt: z.number().nullable(),
});
export type StoredSession = z.output<typeof StoredSession>;

export const TokenResponse = z.object({
  access_token: z.string().min(1),
  token_type: z.string().optional(),
  expires_in: z.number().int().positive().optional(),
  refresh_token: z.string().min(1).optional(),
});
export type TokenResponse = z.output<typeof TokenResponse>;

/**
 * The stored text as a session: null for nothing stored or a value of another shape (extra keys
 * are dropped); text that is not JSON throws.
 */
export function parseStoredSession(text: string | null): StoredSession | null {
  if (text === null) return null;
  const parsed = StoredSession.safeParse(JSON.parse(text));
  return parsed.success ? parsed.data : null;
}

/** Compact JSON, as the secret store keeps it. */
export function serializeSession(session: StoredSession): string {
  return JSON.stringify({ accessToken: session.accessToken, refreshToken: session.refreshToken, expiresAt: session.expiresAt });
}
