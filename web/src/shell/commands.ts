// Typed shell commands whose failures are values: the page decides per call whether a refusal
// is worth an error message, and only a broken bridge (an `Error`) propagates.
import { createCommands, type IpcError, type IpcErrorKind, type ShellCommands } from "./bindings.ts";
import { invokeShell } from "./bridge.ts";

/** The error of a failed command: the shell's `IpcError`, or a bridge refusal that is not one. */
export type CommandError = IpcError | BridgeRefusal;

/** A rejection of the command bridge itself (such as a plain-text ACL refusal), kept as `cause`. */
export interface BridgeRefusal {
  readonly kind?: undefined;
  readonly message: "";
  readonly cause: unknown;
}

export type CommandResult<T> = { status: "ok"; data: T } | { status: "error"; error: CommandError };

const ipcErrorKinds: readonly string[] = ["invalidInput", "secureStorageUnavailable", "secureStorageDenied", "internal"];

export function isIpcError(value: unknown): value is IpcError {
  if (typeof value !== "object" || value === null) return false;
  const { kind, message } = value as Record<string, unknown>;
  return typeof kind === "string" && ipcErrorKinds.includes(kind) && typeof message === "string";
}

/** The page's error for a failed command; callers word it by `kind` or show `message`. */
export class IpcFailure extends Error {
  override readonly name = "IpcFailure";
  readonly kind: IpcErrorKind | undefined;

  constructor(error: CommandError) {
    super(error.message, "cause" in error ? { cause: error.cause } : undefined);
    this.kind = error.kind;
  }
}

export function isIpcFailure(error: unknown): error is IpcFailure {
  return error instanceof IpcFailure;
}

/** Turns a rejection into a result; an `Error` (a broken bridge) is rethrown unchanged. */
export async function commandResult<T>(call: () => Promise<T>): Promise<CommandResult<T>> {
  try {
    return { status: "ok", data: await call() };
  } catch (error) {
    if (error instanceof Error) throw error;
    return { status: "error", error: isIpcError(error) ? { kind: error.kind, message: error.message } : { message: "", cause: error } };
  }
}

/** The data of an "ok" result; an "error" result throws its `IpcFailure`. */
export function unwrapCommand<T>(result: CommandResult<T>): T {
  if (result.status === "ok") return result.data;
  throw new IpcFailure(result.error);
}

type Resulting<C> = {
  readonly [K in keyof C]: C[K] extends (...args: infer A) => Promise<infer R> ? (...args: A) => Promise<CommandResult<R>> : never;
};

export type ShellCommandResults = Resulting<ShellCommands>;

const raw: ShellCommands = createCommands(invokeShell);

function wrap(commands: ShellCommands): ShellCommandResults {
  const wrapped: Record<string, unknown> = {};
  for (const [name, call] of Object.entries(commands) as [string, (...args: unknown[]) => Promise<unknown>][]) {
    wrapped[name] = (...args: unknown[]) => {
      // Sent at once, and the arguments not kept while the answer is awaited: an export's
      // archive can go as soon as the bridge has written its message.
      let sent: Promise<unknown>;
      try {
        sent = call(...args);
      } catch (error) {
        sent = Promise.reject(error);
      }
      return commandResult(() => sent);
    };
  }
  return Object.freeze(wrapped) as ShellCommandResults;
}

/** One property per shell command; each yields a `CommandResult`. */
export const shellCommands: ShellCommandResults = wrap(raw);
