// The shell's four events, and the one subscription the main window keeps to them.
import { EVENTS, type AuthCallbackFailure, type DeepLink, type EventPayloads, type MenuAction } from "./bindings.ts";
import { inShell, shellGlobal, type ShellEvent } from "./bridge.ts";
import { shellCommands, unwrapCommand } from "./commands.ts";

/** Ends a listening; safe to call more than once. */
export type Unlisten = () => void;

export interface ShellEventChannel<T> {
  listen(handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  once(handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  emit(payload: T): Promise<void>;
}

/** Listens to a shell event from any window. */
export async function listenShellEvent<T>(name: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const end = await shellGlobal().listen(name, handler as (event: ShellEvent<unknown>) => void);
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    // The framework stops delivering at once; its answer about the shell's side changes nothing here.
    try {
      Promise.resolve(end()).catch(() => {});
    } catch {
      // Nothing more to end.
    }
  };
}

/** Emits a shell event to every window. */
export async function emitShellEvent(name: string, payload: unknown): Promise<void> {
  await shellGlobal().emit(name, payload);
}

function channel<N extends keyof EventPayloads>(name: N): ShellEventChannel<EventPayloads[N]> {
  return {
    listen: (handler) => listenShellEvent(name, handler),
    once: async (handler) => {
      let fired = false;
      const end = await listenShellEvent<EventPayloads[N]>(name, (event) => {
        if (fired) return;
        fired = true;
        end();
        handler(event);
      });
      return end;
    },
    emit: (payload) => emitShellEvent(name, payload),
  };
}

/** The shell's events by name. */
export const shellEvents = {
  appInfoChanged: channel(EVENTS.appInfoChanged),
  authCallbackFailed: channel(EVENTS.authCallbackFailed),
  deepLinkReceived: channel(EVENTS.deepLinkReceived),
  menuActionTriggered: channel(EVENTS.menuActionTriggered),
} as const;

export interface ShellEventHandlers {
  onMenuAction(action: MenuAction): void;
  onDeepLink(link: DeepLink): void;
  onAuthCallbackFailed?(failure: AuthCallbackFailure): void;
}

/**
 * Listens first and drains the shell's inbox second: the shell keeps links in the inbox until the
 * first drain and emits them as events from then on, so this order loses none and repeats none.
 * On any failure every listener already registered is ended before the promise rejects, so a
 * later attempt does not hear each event twice.
 */
export async function subscribeShellEvents(handlers: ShellEventHandlers): Promise<Unlisten> {
  if (!inShell()) return () => {};
  const registrations: Promise<Unlisten>[] = [
    shellEvents.menuActionTriggered.listen((event) => handlers.onMenuAction(event.payload)),
    shellEvents.deepLinkReceived.listen((event) => handlers.onDeepLink(event.payload)),
  ];
  const onFailed = handlers.onAuthCallbackFailed;
  if (onFailed) registrations.push(shellEvents.authCallbackFailed.listen((event) => onFailed(event.payload)));
  const settled = await Promise.allSettled(registrations);
  const ends = settled.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
  const endAll: Unlisten = () => ends.forEach((end) => end());
  const failed = settled.find((s) => s.status === "rejected");
  if (failed) {
    endAll();
    throw failed.reason;
  }
  try {
    const pending = unwrapCommand(await shellCommands.takePendingDeepLinks());
    for (const link of pending) {
      // One view's failure must not cost the links behind it, nor the subscription.
      try {
        handlers.onDeepLink(link);
      } catch (error) {
        console.error("a deep link handler failed", error);
      }
    }
  } catch (error) {
    endAll();
    throw error;
  }
  return endAll;
}
