// Messages between the windows of the app. The broadcast channel carries them between pages of
// one origin; inside the shell each is also sent as the shell event "orvu-relay" (refused today:
// no window may emit, but the path is ready once one may). A message can thus arrive twice, and
// the ids seen lately let it through once.
import { inShell } from "./bridge.ts";
import { emitShellEvent, listenShellEvent, type Unlisten } from "./events.ts";
import { parseRelayEnvelope, type RelayMessage, type RelayMessageInput } from "./relay-message.ts";

export const relayChannelName = "orvu-relay";
const seenLimit = 200;

export type RelayListener = (message: RelayMessage) => void;

export class WindowRelay {
  private readonly self = crypto.randomUUID();
  private readonly seen: string[] = [];
  private readonly seenSet = new Set<string>();
  private readonly listeners = new Set<RelayListener>();
  private readonly channel: BroadcastChannel | null;
  private stopShell: Unlisten | null = null;
  private disposed = false;

  constructor() {
    this.channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(relayChannelName) : null;
    this.channel?.addEventListener("message", (event) => this.receive(event.data));
    if (inShell()) {
      listenShellEvent(relayChannelName, (event) => this.receive(event.payload)).then(
        (stop) => {
          if (this.disposed) stop();
          else this.stopShell = stop;
        },
        () => {},
      );
    }
  }

  post(message: RelayMessageInput): void {
    const envelope = { id: crypto.randomUUID(), from: this.self, message };
    try {
      this.channel?.postMessage(envelope);
    } catch {
      // A closed channel (after dispose) or a message the channel cannot copy: nothing to do.
    }
    if (inShell()) {
      try {
        emitShellEvent(relayChannelName, envelope).catch(() => {});
      } catch {
        // The bridge is missing: the broadcast channel is the carrier.
      }
    }
  }

  on(listener: RelayListener): () => void {
    if (this.disposed) return () => {};
    // A function added twice is still one listener, so wrap it: each `on` is its own subscription.
    const entry: RelayListener = (message) => listener(message);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.listeners.clear();
    this.channel?.close();
    this.stopShell?.();
    this.stopShell = null;
  }

  private receive(data: unknown): void {
    if (this.disposed) return;
    const envelope = parseRelayEnvelope(data);
    if (!envelope || envelope.from === this.self || this.seenSet.has(envelope.id)) return;
    this.seen.push(envelope.id);
    this.seenSet.add(envelope.id);
    if (this.seen.length > seenLimit) this.seenSet.delete(this.seen.shift()!);
    for (const listener of [...this.listeners]) {
      try {
        listener(envelope.message);
      } catch (error) {
        console.error("a relay listener failed", error);
      }
    }
  }
}
