// Routes the shell's events: sign-in callbacks to the sign-in service at once, menu actions and
// deep links to whichever view is attached. Deep links wait for a view (the signed-in shell may
// appear only after they arrived); menu actions do not.
import type { AuthCallbackFailure, DeepLink, MenuAction } from "./bindings.ts";
import { subscribeShellEvents, type ShellEventHandlers, type Unlisten } from "./events.ts";

export interface ShellEventListener {
  onMenuAction(action: MenuAction): void;
  onDeepLink(link: DeepLink): void;
}

/** The sign-in service as the router sees it. */
export interface CallbackHandler<C> {
  handleCallback(callback: C): unknown;
}

/** The conversions of the sign-in area (`authCallbackParsers`), which the router cannot import. */
export interface CallbackParsers<C> {
  link(link: unknown): C | null;
  failure(payload: unknown): C | null;
}

export type SubscribeShellEvents = (handlers: ShellEventHandlers) => Promise<Unlisten>;

export interface ShellEventRouterOptions<C> {
  parsers: CallbackParsers<C>;
  subscribe?: SubscribeShellEvents;
}

const maxPending = 20;

export class ShellEventRouter<C = unknown> {
  private readonly auth: CallbackHandler<C>;
  private readonly parsers: CallbackParsers<C>;
  private readonly subscribe: SubscribeShellEvents;
  private listener: ShellEventListener | null = null;
  private readonly pending: DeepLink[] = [];
  private subscription: Promise<Unlisten> | null = null;
  private stop: Unlisten | null = null;
  private generation = 0;

  constructor(auth: CallbackHandler<C>, options: ShellEventRouterOptions<C>) {
    this.auth = auth;
    this.parsers = options.parsers;
    this.subscribe = options.subscribe ?? subscribeShellEvents;
  }

  start(): Promise<Unlisten> {
    if (this.subscription) return this.subscription;
    const generation = this.generation;
    const subscription = this.subscribe({
      onMenuAction: (action) => this.listener?.onMenuAction(action),
      onDeepLink: (link) => this.route(link),
      onAuthCallbackFailed: (failure: AuthCallbackFailure) => this.handOver(this.parsers.failure(failure)),
    });
    this.subscription = subscription;
    subscription.then(
      (stop) => {
        if (this.generation === generation) this.stop = stop;
        else stop();
      },
      () => {
        // A failed subscription is forgotten, so the next start tries afresh.
        if (this.subscription === subscription) this.subscription = null;
      },
    );
    return subscription;
  }

  attach(listener: ShellEventListener): () => void {
    this.listener = listener;
    for (const link of this.pending.splice(0)) listener.onDeepLink(link);
    return () => {
      if (this.listener === listener) this.listener = null;
    };
  }

  dispose(): void {
    this.generation += 1;
    this.stop?.();
    this.stop = null;
    this.subscription = null;
  }

  // The sign-in service reports its own outcome; a failure in it must not stop the routing.
  private handOver(callback: C | null): void {
    if (callback === null) return;
    try {
      Promise.resolve(this.auth.handleCallback(callback)).catch((error: unknown) => console.error("the sign-in callback failed", error));
    } catch (error) {
      console.error("the sign-in callback failed", error);
    }
  }

  private route(link: DeepLink): void {
    if (link.kind === "authCallback") {
      this.handOver(this.parsers.link(link));
      return;
    }
    if (this.listener) {
      this.listener.onDeepLink(link);
      return;
    }
    this.pending.push(link);
    if (this.pending.length > maxPending) this.pending.shift();
  }
}
