// A stand-in for what the shell injects, for tests in Node: commands answered by handlers, the
// event facility, and the deep-link inbox that keeps links until the first drain.
import { vi } from "vitest";
import type { DeepLink } from "./bindings.ts";
import type { ShellEvent, ShellGlobal } from "./bridge.ts";

type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeShell {
  global: ShellGlobal;
  /** Every command and emit sent, in order. */
  calls: { command: string; args: Record<string, unknown> | undefined }[];
  /** Answers a command; a handler that throws makes the call reject with the thrown value. */
  handle(command: string, handler: Handler): void;
  /** Makes `listen` of this event reject with the value (once). */
  failListen(event: string, reason: unknown): void;
  /** Sends an event to every listener of it. */
  fire(event: string, payload: unknown): void;
  /** A deep link accepted by the shell: queued until the first drain, an event after it. */
  deepLink(link: DeepLink): void;
  listenerCount(event?: string): number;
  /** Runs just before the shell answers the next drain of its inbox. */
  beforeDrain: (() => void) | null;
  setFlag(value: boolean): void;
}

export function installFakeShell(label = "main"): FakeShell {
  const listeners = new Map<number, { event: string; handler: (event: ShellEvent<unknown>) => void }>();
  const handlers = new Map<string, Handler>();
  const listenFailures = new Map<string, unknown>();
  const calls: FakeShell["calls"] = [];
  let inbox: DeepLink[] | null = [];
  let nextId = 1;
  let fake: FakeShell;
  handlers.set("take_pending_deep_links", () => {
    fake.beforeDrain?.();
    fake.beforeDrain = null;
    const links = inbox ?? [];
    inbox = null;
    return links;
  });
  const global: ShellGlobal = {
    windowLabel: label,
    async invoke(command, args) {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    },
    async listen(event, handler) {
      if (listenFailures.has(event)) {
        const reason = listenFailures.get(event);
        listenFailures.delete(event);
        throw reason;
      }
      const id = nextId++;
      listeners.set(id, { event, handler });
      return async () => {
        listeners.delete(id);
      };
    },
    async emit(event, payload) {
      calls.push({ command: "plugin:event|emit", args: { event, payload } });
      throw "Command plugin:event|emit not allowed by ACL";
    },
  };
  const fire = (event: string, payload: unknown) => {
    for (const [id, entry] of [...listeners]) if (entry.event === event) entry.handler({ event, id, payload });
  };
  const win = { __ORVU_SHELL__: true, __ORVU__: global } as Window;
  vi.stubGlobal("window", win);
  fake = {
    beforeDrain: null,
    global,
    calls,
    handle: (command, handler) => handlers.set(command, handler),
    failListen: (event, reason) => listenFailures.set(event, reason),
    fire,
    deepLink(link) {
      if (inbox) inbox.push(link);
      else fire("deep-link-received", link);
    },
    listenerCount: (event) => [...listeners.values()].filter((l) => event === undefined || l.event === event).length,
    setFlag(value) {
      win.__ORVU_SHELL__ = value;
    },
  };
  return fake;
}
