// One collaboration socket per window, and a connection per note multiplexed over it by name.
// A connection turns the provider's callbacks into `LiveEvent`s and checks every remote presence
// record before anything else reads it.
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from "@hocuspocus/provider";
import { createDecoder, readVarString } from "lib0/decoding";
import { Awareness } from "y-protocols/awareness";
import * as Y from "yjs";
import { CollabDenial } from "../api/contract.ts";
import type { Appearance } from "../theme/editor-themes.ts";
import { checkedPresenceUser } from "./presence-user.ts";
import { collabSocketUrl } from "./socket-url.ts";

export type LiveEvent =
  | { type: "authenticated"; scope: string }
  | { type: "denied"; reason: CollabDenial }
  | { type: "synced" }
  | { type: "connection"; connected: boolean }
  | { type: "unsynced"; count: number };

export interface LiveConnection {
  readonly doc: Y.Doc;
  readonly awareness: Awareness;
  readonly scope: string | null;
  readonly synced: boolean;
  readonly connected: boolean;
  readonly unsyncedChanges: number;
  on(listener: (event: LiveEvent) => void): () => void;
  destroy(): void;
}

export interface LiveTransportOptions {
  apiBaseUrl: string;
  /** The access token, or null when there is none; asked afresh at every authentication. */
  getToken: () => Promise<string | null>;
  /** A WebSocket implementation (Node's tests pass `ws`); default the page's. */
  WebSocket?: unknown;
  /** The appearance whose colours replace unsafe presence colours. */
  appearance?: () => Appearance;
}

/** A denial reason the server sent, or "unauthenticated" for one outside the five. */
export function denialOf(reason: string): CollabDenial {
  const parsed = CollabDenial.safeParse(reason);
  return parsed.success ? parsed.data : "unauthenticated";
}

/**
 * Replaces each changed remote `user` by its checked form (or removes it): the editor binding
 * writes a presence colour into inline styles, so it must only ever see a plain colour.
 */
function checkPresence(awareness: Awareness, clients: number[], appearance: Appearance): void {
  for (const client of clients) {
    if (client === awareness.clientID) continue;
    const state = awareness.states.get(client);
    if (!state || state.user === undefined) continue;
    const checked = checkedPresenceUser(state.user, appearance, `client-${client}`);
    if (checked) state.user = checked;
    else delete state.user;
  }
}

/** The provider a frame is from (every frame starts with its name and session), or null. */
function addressOf(frame: unknown): string | null {
  if (!(frame instanceof Uint8Array)) return null;
  try {
    return readVarString(createDecoder(frame));
  } catch {
    return null;
  }
}

/**
 * Forgets the frames of one provider that the shared socket holds back while it is not open. The
 * socket sends its held frames when it reconnects, also those of a provider destroyed meanwhile,
 * whose unconfirmed text has by then gone to the store and by REST: nothing may act on those
 * updates again, and the server would keep their session waiting for an authentication that never
 * comes (it drops a socket with a hundred such). The queue has no public accessor; without one
 * nothing is dropped.
 */
function dropHeldFrames(socket: HocuspocusProviderWebsocket, address: string): void {
  const held = socket as unknown as { messageQueue?: unknown[] };
  if (Array.isArray(held.messageQueue)) held.messageQueue = held.messageQueue.filter((frame) => addressOf(frame) !== address);
}

export class LiveTransport {
  private readonly options: LiveTransportOptions;
  private socket: HocuspocusProviderWebsocket | null = null;

  constructor(options: LiveTransportOptions) {
    this.options = options;
  }

  private shared(): HocuspocusProviderWebsocket {
    // The provider's default policy: reconnect without limit (1 s, doubling to 30 s, with jitter),
    // and close a connection silent for 30 s.
    this.socket ??= new HocuspocusProviderWebsocket({
      url: collabSocketUrl(this.options.apiBaseUrl),
      ...(this.options.WebSocket ? { WebSocketPolyfill: this.options.WebSocket } : {}),
    });
    return this.socket;
  }

  connect(serverId: string): LiveConnection {
    const socket = this.shared();
    const listeners: ((event: LiveEvent) => void)[] = [];
    const emit = (event: LiveEvent) => {
      for (const listener of [...listeners]) listener(event);
    };
    const doc = new Y.Doc();
    const awareness = new Awareness(doc);
    const appearance = () => this.options.appearance?.() ?? "light";
    // Registered before anyone else listens, so every later listener sees checked records.
    const check = ({ added, updated }: { added: number[]; updated: number[] }) => checkPresence(awareness, [...added, ...updated], appearance());
    awareness.on("change", check);
    awareness.on("update", check);

    let scope: string | null = null;
    let connected = socket.status === WebSocketStatus.Connected;
    let destroyed = false;
    const getToken = this.options.getToken;
    const provider = new HocuspocusProvider({
      websocketProvider: socket,
      name: serverId,
      // Frames carry the note's id with this provider's own session after it, so the server keeps
      // each provider of a note apart on the shared socket. With the bare id, a note left and
      // opened again at once has its new authentication taken by the old connection the server
      // is still closing, and the new provider, answered for the old one, seems synced while
      // nothing it sends is confirmed until the socket times out.
      sessionAwareness: true,
      document: doc,
      awareness,
      token: async () => {
        try {
          return (await getToken()) ?? "";
        } catch {
          return "";
        }
      },
      onAuthenticated: ({ scope: granted }) => {
        scope = granted;
        emit({ type: "authenticated", scope: granted });
      },
      onAuthenticationFailed: ({ reason }) => emit({ type: "denied", reason: denialOf(reason) }),
      onSynced: ({ state }) => {
        if (state) emit({ type: "synced" });
      },
      onStatus: ({ status }) => {
        const now = status === WebSocketStatus.Connected;
        if (now === connected) return;
        connected = now;
        emit({ type: "connection", connected: now });
      },
      onUnsyncedChanges: ({ number }) => emit({ type: "unsynced", count: number }),
    });
    provider.attach();

    return {
      doc,
      awareness,
      get scope() {
        return scope;
      },
      get synced() {
        return provider.isSynced;
      },
      get connected() {
        return connected;
      },
      get unsyncedChanges() {
        return provider.unsyncedChanges;
      },
      on(listener) {
        listeners.push(listener);
        return () => {
          const at = listeners.indexOf(listener);
          if (at >= 0) listeners.splice(at, 1);
        };
      },
      destroy() {
        if (destroyed) return;
        destroyed = true;
        listeners.length = 0;
        provider.destroy();
        dropHeldFrames(socket, provider.effectiveName);
        awareness.destroy();
        doc.destroy();
      },
    };
  }

  dispose(): void {
    this.socket?.destroy();
    this.socket = null;
  }
}
