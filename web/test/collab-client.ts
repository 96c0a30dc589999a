// A bare collaboration client for tests: one Hocuspocus provider over `ws` on one note, with the
// events it saw, and a way to wait for a condition (never for a time).
import { HocuspocusProvider, HocuspocusProviderWebsocket } from "@hocuspocus/provider";
import WebSocket from "ws";
import * as Y from "yjs";
import type { Peer } from "./peer-harness.ts";

/**
 * `ws` as the provider's WebSocket. Unlike a browser's, it reports closing a socket that is still
 * connecting as an error event, which would be uncaught: the provider only reconnects anyway.
 */
export class NodeWebSocket extends WebSocket {
  constructor(...args: ConstructorParameters<typeof WebSocket>) {
    super(...args);
    this.on("error", () => {});
  }
}

export interface BareClient {
  doc: Y.Doc;
  text: Y.Text;
  provider: HocuspocusProvider;
  socket: HocuspocusProviderWebsocket;
  denials: string[];
  scopes: string[];
  close(): void;
}

export function collabUrl(peer: Peer): string {
  return `${peer.url.replace("http:", "ws:")}/collab`;
}

export function bareClient(peer: Peer, token: string, note: string, doc = new Y.Doc()): BareClient {
  const socket = new HocuspocusProviderWebsocket({ url: collabUrl(peer), WebSocketPolyfill: NodeWebSocket });
  const denials: string[] = [];
  const scopes: string[] = [];
  const provider = new HocuspocusProvider({
    websocketProvider: socket,
    name: note,
    document: doc,
    token,
    onAuthenticationFailed: ({ reason }) => denials.push(reason),
    onAuthenticated: ({ scope }) => scopes.push(scope),
  });
  // A provider on a socket it does not own joins it only when attached.
  provider.attach();
  return {
    doc,
    text: doc.getText("markdown"),
    provider,
    socket,
    denials,
    scopes,
    close() {
      provider.destroy();
      socket.destroy();
    },
  };
}

/** Resolves once `check` holds (checked every 10 ms); fails after `timeoutMs` with `what`. */
export function until(check: () => boolean | Promise<boolean>, what: string, timeoutMs = 15_000): Promise<void> {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const tick = async () => {
      try {
        if (await check()) return resolve();
      } catch (error) {
        return reject(error);
      }
      if (Date.now() - started > timeoutMs) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 10);
    };
    void tick();
  });
}
