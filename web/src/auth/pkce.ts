// PKCE (RFC 7636) for the native sign-in: the verifier, its S256 challenge and the state that
// ties the browser's answer to this attempt.

/** One sign-in attempt; it lives only in memory. */
export interface PkceAttempt {
  verifier: string;
  challenge: string;
  state: string;
}

/** base64 with "-" for "+", "_" for "/" and no "=" padding. */
export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

const randomText = (length: number) => base64Url(crypto.getRandomValues(new Uint8Array(length)));

/** The S256 challenge of a verifier: base64url of the SHA-256 digest of its UTF-8 bytes. */
export async function challengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

/** A fresh attempt: 48 random bytes of verifier (64 characters), 16 of state (22 characters). */
export async function createPkce(): Promise<PkceAttempt> {
  const verifier = randomText(48);
  return { verifier, challenge: await challengeOf(verifier), state: randomText(16) };
}

/**
 * Whether two texts are equal, comparing every UTF-16 unit without an early exit, so the time
 * taken says nothing about where a guessed state first differs. Texts of different length differ.
 */
export function constantTimeEqual(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return difference === 0;
}
