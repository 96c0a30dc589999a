// Sign-in in a plain browser: no shell, no deep link, no secret store. A made-up development
// token, kept in local storage, signs in at once (the local peer takes it as the demo account).
import { createStateHolder, type AuthState } from "./auth-state.ts";
import type { AuthService } from "./auth-service.ts";

export const devSessionKey = "orvu.dev-session";
export const devTokenPrefix = "dev-session-";

// Local storage can be missing or throw (a privacy mode, a sandboxed frame): that reads as nothing.
function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export class DevAuth implements AuthService {
  readonly kind = "dev";
  private readonly holder = createStateHolder<AuthState>({ status: "loading" });
  private token: string | null = null;

  getState(): AuthState {
    return this.holder.get();
  }

  subscribe(listener: (state: AuthState) => void): () => void {
    return this.holder.subscribe(listener);
  }

  async init(): Promise<void> {
    let stored: string | null = null;
    try {
      stored = storage()?.getItem(devSessionKey) ?? null;
    } catch {
      stored = null;
    }
    this.token = stored;
    this.holder.set(stored ? { status: "signedIn" } : { status: "signedOut" });
  }

  async signIn(): Promise<void> {
    this.token = devTokenPrefix + crypto.randomUUID();
    try {
      storage()?.setItem(devSessionKey, this.token);
    } catch {
      // Signed in for this page only.
    }
    this.holder.set({ status: "signedIn" });
  }

  cancel(): void {
    this.holder.set({ status: "signedOut" });
  }

  async handleCallback(): Promise<void> {}

  async signOut(): Promise<void> {
    this.token = null;
    try {
      storage()?.removeItem(devSessionKey);
    } catch {
      // Nothing stored to forget.
    }
    this.holder.set({ status: "signedOut" });
  }

  async getToken(): Promise<string | null> {
    return this.token;
  }

  invalidate(refusedToken?: string | null): void {
    // A refusal of a token given out before the latest sign-in is no news about this one.
    if (refusedToken !== undefined && refusedToken !== this.token) return;
    void this.signOut();
  }

  async resync(): Promise<void> {
    const store = storage();
    if (!store) return;
    let stored: string | null;
    try {
      stored = store.getItem(devSessionKey);
    } catch {
      return;
    }
    if (stored) this.token = stored;
    else if (this.holder.get().status === "signedIn") {
      this.token = null;
      this.holder.set({ status: "signedOut" });
    }
  }
}
