// Every text the sign-in services put on the sign-in screen.

export const signInTexts = {
  storageDenied: "Orvu was not allowed to read your saved sign-in. Sign in again.",
  storageUnavailable: "Secure storage is unavailable on this computer, so you will need to sign in each time.",
  storageUnreadable: "Could not read your saved sign-in. Sign in again.",
  unverified: "That sign-in couldn’t be verified. Try again.",
  foreignIssuer: "That sign-in came from a different server. Try again.",
  cancelledInBrowser: "Sign-in was cancelled in the browser.",
  serverFailedPlain: "The server couldn’t complete the sign-in. Try again.",
  incomplete: "The sign-in response was incomplete. Try again.",
  offline: "You’re offline. Connect to sign in; your notes on this device stay available.",
  failed: "Sign-in failed. Try again.",
  sessionEnded: "Your session ended. Sign in again to keep syncing.",
} as const;

/** The text for an error code the server sent back through the browser. */
export function serverErrorText(error: string): string {
  if (error === "access_denied") return signInTexts.cancelledInBrowser;
  if (/^[a-z_]{1,40}$/.test(error)) return `The server couldn’t complete the sign-in (${error}). Try again.`;
  return signInTexts.serverFailedPlain;
}

export const refusedText = (status: number) => `The server refused the sign-in (${status}).`;
