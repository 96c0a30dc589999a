// The signed-in user as the views see it: cached on this device per server, refreshed from `me`.
import type { ApiClient } from "../api/client.ts";
import type { User } from "../api/contract.ts";
import { originOf, readCachedAccount, writeCachedAccount } from "./local-records.ts";

export interface AccountSnapshot {
  readonly user: User | null;
  readonly error: string | null;
  readonly loading: boolean;
}

export const accountLoadFailedText = "Could not load your account.";

export class AccountStore {
  private readonly api: Pick<ApiClient, "me" | "updateMe">;
  private readonly origin: string;
  private snapshot: AccountSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(api: Pick<ApiClient, "me" | "updateMe">, apiBaseUrl: string) {
    this.api = api;
    this.origin = originOf(apiBaseUrl);
    this.snapshot = { user: readCachedAccount(this.origin)?.user ?? null, error: null, loading: true };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getSnapshot = (): AccountSnapshot => this.snapshot;

  seed(user: User): void {
    this.set({ user, error: null, loading: false });
  }

  async refresh(): Promise<User | null> {
    try {
      const user = await this.api.me();
      this.set({ user, error: null, loading: false });
      return user;
    } catch (error) {
      this.set({ error: error instanceof Error ? error.message : accountLoadFailedText, loading: false });
      return this.snapshot.user;
    }
  }

  async rename(name: string): Promise<void> {
    const user = await this.api.updateMe(name);
    this.set({ user });
  }

  clear(): void {
    writeCachedAccount(this.origin, null);
  }

  private set(fields: Partial<AccountSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...fields };
    if ("user" in fields) writeCachedAccount(this.origin, fields.user ? { user: fields.user } : null);
    for (const listener of [...this.listeners]) listener();
  }
}
