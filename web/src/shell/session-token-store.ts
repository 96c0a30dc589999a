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
