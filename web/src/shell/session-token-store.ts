// The sign-in service's secret store: the shell's keyring inside the shell, nothing outside it.
import { inShell } from "./bridge.ts";
import { shellCommands, unwrapCommand } from "./commands.ts";

export interface SessionTokenStore {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export const sessionTokenStore: SessionTokenStore = {
  async get() {
    return inShell() ? unwrapCommand(await shellCommands.sessionTokenGet()) : null;
  },
  async set(token) {
    if (inShell()) unwrapCommand(await shellCommands.sessionTokenSet(token));
  },
  async clear() {
    if (inShell()) unwrapCommand(await shellCommands.sessionTokenClear());
  },
};

/**
 * The store with its first read already asked for: boot asks the keyring beside the shell's
 * other start-up answers instead of after them. The first `get` takes that answer (or its
 * failure); a write or clear before it drops it, and every later `get` asks again.
 */
export function withEarlyRead(store: SessionTokenStore): SessionTokenStore {
  let early: Promise<string | null> | null = store.get();
  // Its failure belongs to the first get; until then it must not count as unhandled.
  early.catch(() => undefined);
  return {
    get() {
      const answer = early ?? store.get();
      early = null;
      return answer;
    },
    set(token) {
      early = null;
      return store.set(token);
    },
    clear() {
      early = null;
      return store.clear();
    },
  };
}
