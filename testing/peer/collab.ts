// The collaboration socket /collab: a real Hocuspocus server on the peer's own HTTP server, so
// REST and live editing share one origin and one state. Sockets authenticate by the REST rules,
// a loaded document's text is the note's body, and tests can drop, delay or refuse sockets.
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { Hocuspocus, OutgoingMessage, type Document } from "@hocuspocus/server";
import crossws from "crossws/adapters/node";
import * as Y from "yjs";
import { maxBodyLength } from "./checks.ts";
import { replaceText } from "./live-text.ts";
import type { CollabDenial } from "../../web/src/api/contract.ts";
import { seededRandom } from "./random.ts";
import type { PeerState, StoredNote } from "./state.ts";

export interface CollabOptions {
  devMode: boolean;
  /** Quiet time before live changes are written back to the note (Hocuspocus's store debounce). */
  storeDebounceMs?: number;
  /** Called after the peer's data changed outside a request (write-back, kept state). */
  save?: () => void;
}

/** What a socket's authentication settled on; kept as the connection's context. */
export interface CollabContext {
  userId: string;
  token: string;
  agent: boolean;
}

export interface CollabFaults {
  /** Close every socket now. */
  drop?: boolean;
  /** Delay each outgoing frame by this many milliseconds, or a seeded random time in [min, max]; 0 stops. */
  delayMs?: number | [number, number];
  seed?: number;
  /** Refuse new sockets for this many milliseconds. */
  refuseMs?: number;
}

class Denied extends Error {
  readonly reason: CollabDenial;
  constructor(reason: CollabDenial) {
    // No message: Hocuspocus logs a refused hook's message, and a denial is no fault.
    super("");
    this.reason = reason;
  }
}

/** A raw socket handed to Hocuspocus through a wrapper that can hold back its frames. */
interface Socket {
  raw: { send(data: unknown): void; close(code?: number, reason?: string): void; terminate(): void; readyState: number; on(event: string, listener: () => void): void };
  /** When the last delayed frame goes out; frames keep their order. */
  lastSendAt: number;
}

const agentBurstGapMs = 5_000;
const noteText = (doc: Y.Doc) => doc.getText("markdown");

export class CollabServer {
  readonly hocuspocus: Hocuspocus<CollabContext>;
  maxAuthPerMinute = 600;
  private readonly state: PeerState;
  private readonly options: CollabOptions;
  private readonly ws: ReturnType<typeof crossws>;
  private readonly sockets = new Set<Socket>();
  private readonly authTimes = new Map<string, number[]>();
  /**
   * Per document whose content is loaded (Hocuspocus lists it only after its remaining load
   * hooks): the document, the text as last seen, the last editor, the agent's current burst.
   */
  private readonly docs = new Map<string, { document: Document; shadow: string; lastEditor: string | null; burst: { last: number; activity: StoredNote["activity"][number] } | null }>();
  private readonly unloading = new Map<string, Document>();
  private refuseUntil = 0;
  private readonly expiryTimer: ReturnType<typeof setInterval>;
  /** Sockets already told why they end (each is told once). */
  private readonly ending = new WeakSet<Socket>();
  private delay: { range: [number, number]; random: () => number } | null = null;

  constructor(state: PeerState, options: CollabOptions) {
    this.state = state;
    this.options = options;
    const debounce = options.storeDebounceMs ?? 500;
    this.hocuspocus = new Hocuspocus<CollabContext>({
      quiet: true,
      debounce,
      maxDebounce: Math.max(debounce, 2_000),
      onAuthenticate: async ({ token, documentName, connectionConfig }) => {
        this.countAuthentication(token);
        const { context, readOnly } = this.authenticate(token, documentName);
        if (readOnly) connectionConfig.readOnly = true;
        return context;
      },
      // A token can run out between two checks of the sockets, and a role change must hold from
      // the moment it is made: nothing sent after either is taken.
      beforeHandleMessage: async ({ connection, documentName, context }) => {
        if (!context) return;
        const access = this.access(context, documentName);
        if (!("denial" in access) && access.readOnly === connection.readOnly) return;
        if ("denial" in access) connection.readOnly = true;
        this.recheck();
      },
      onLoadDocument: async ({ document, documentName }) => this.load(document, documentName),
      afterLoadDocument: async ({ document, documentName }) => this.keep(documentName, document),
      onStoreDocument: async ({ document, documentName, lastContext }) => {
        this.writeBack(documentName, document, lastContext?.userId ?? null);
        this.keep(documentName, document);
      },
      beforeUnloadDocument: async ({ documentName, document }) => {
        this.unloading.set(documentName, document);
        if (this.docs.get(documentName)?.document === document) {
          this.writeBack(documentName, document, this.docs.get(documentName)?.lastEditor ?? null);
          this.keep(documentName, document);
        }
      },
      afterUnloadDocument: async ({ documentName }) => {
        // A new document of the same note may have loaded meanwhile: keep its entry.
        if (this.docs.get(documentName)?.document === this.unloading.get(documentName)) this.docs.delete(documentName);
        this.unloading.delete(documentName);
      },
    });
    this.ws = crossws({
      hooks: {
        open: (peer) => {
          const raw = peer.websocket as unknown as Socket["raw"];
          const socket: Socket = { raw, lastSendAt: 0 };
          this.sockets.add(socket);
          const wrapped = {
            socketOf: socket,
            send: (data: unknown) => this.send(socket, data),
            close: (code?: number, reason?: string) => raw.close(code, reason),
            get readyState() {
              return raw.readyState;
            },
          };
          const connection = this.hocuspocus.handleConnection(wrapped as never, peer.request as Request);
          (peer as unknown as { collab: unknown }).collab = { connection, socket };
          raw.on?.("pong", () => connection.touch());
        },
        message: (peer, message) => {
          const entry = (peer as unknown as { collab?: { connection: { handleMessage(data: Uint8Array): void } } }).collab;
          entry?.connection.handleMessage(message.uint8Array());
        },
        close: (peer, event) => {
          const entry = (peer as unknown as { collab?: { connection: { handleClose(e: unknown): void }; socket: Socket } }).collab;
          if (!entry) return;
          this.sockets.delete(entry.socket);
          entry.connection.handleClose({ code: event.code, reason: event.reason });
        },
      },
    });
    // Tokens also run out while nobody asks anything: sockets are checked again every second.
    this.expiryTimer = setInterval(() => {
      if (this.sockets.size > 0) this.recheck();
    }, 1_000);
    this.expiryTimer.unref();
    state.onBodyChange((note) => this.bodyChanged(note));
    state.liveText = (id) => this.liveText(id);
  }

  /** The shared text of a loaded document, or of the kept one brought up to the body; null without either. */
  liveText(name: string): Y.Text | null {
    const loaded = this.hocuspocus.documents.get(name);
    if (loaded && !loaded.isLoading) return noteText(loaded);
    const kept = this.state.data.collab?.[name];
    const note = this.state.note(name);
    if (!kept || !note) return null;
    const document = new Y.Doc();
    Y.applyUpdate(document, Buffer.from(kept, "base64"));
    replaceText(noteText(document), note.body);
    return noteText(document);
  }

  /** Takes over an HTTP upgrade of /collab (unless new sockets are being refused). */
  handleUpgrade(request: IncomingMessage, socket: Duplex, head: Buffer): void {
    if (Date.now() < this.refuseUntil) {
      socket.destroy();
      return;
    }
    void this.ws.handleUpgrade(request, socket, head);
  }

  /** How many sockets are open now. */
  get socketCount(): number {
    return this.sockets.size;
  }

  /** Writes every loaded document's text back to its note, so REST sees the live text. */
  flush(): void {
    for (const [name, entry] of this.docs) this.writeBack(name, entry.document, entry.lastEditor);
  }

  /**
   * Closes each socket whose token or access no longer holds (revoked, expired, the note taken
   * away), after telling each of its documents why, as a refused authentication says it: its
   * provider must authenticate again. A connection whose user's role now reads (lowered to
   * viewer or commenter) or writes again is told its new scope as a fresh authentication, and
   * its writes are taken or refused from now on.
   */
  recheck(): void {
    const closing = new Set<Socket>();
    for (const document of this.hocuspocus.documents.values()) {
      for (const connection of document.getConnections()) {
        const context = connection.context as CollabContext | undefined;
        const socket = (connection.webSocket as unknown as { socketOf?: Socket }).socketOf;
        if (!context || !socket || this.ending.has(socket)) continue;
        const access = this.access(context, document.name);
        if ("denial" in access) {
          // Past any frames a delay fault holds back: those are dropped with the socket.
          socket.raw.send(new OutgoingMessage(connection.messageAddress).writePermissionDenied(access.denial).toUint8Array());
          closing.add(socket);
        } else if (access.readOnly !== connection.readOnly) {
          connection.readOnly = access.readOnly;
          this.send(socket, new OutgoingMessage(connection.messageAddress).writeAuthenticated(access.readOnly).toUint8Array());
        }
      }
      if (!this.state.note(document.name)) this.hocuspocus.closeConnections(document.name);
    }
    for (const socket of closing) {
      this.ending.add(socket);
      socket.raw.close(4401, "Authentication changed");
    }
  }

  faults(faults: CollabFaults): void {
    if (faults.delayMs !== undefined) {
      const range: [number, number] = Array.isArray(faults.delayMs) ? faults.delayMs : [faults.delayMs, faults.delayMs];
      this.delay = range[1] > 0 ? { range, random: seededRandom(faults.seed ?? 1) } : null;
    }
    if (faults.refuseMs !== undefined) this.refuseUntil = Date.now() + faults.refuseMs;
    if (faults.drop) for (const socket of this.sockets) socket.raw.terminate();
  }

  /** Drops kept live state and faults (the peer's reset). */
  reset(): void {
    this.delay = null;
    this.refuseUntil = 0;
    this.authTimes.clear();
    this.maxAuthPerMinute = 600;
    for (const socket of this.sockets) socket.raw.terminate();
  }

  async close(): Promise<void> {
    clearInterval(this.expiryTimer);
    this.flush();
    for (const [name, document] of this.hocuspocus.documents) this.keep(name, document);
    for (const socket of this.sockets) socket.raw.terminate();
    this.hocuspocus.closeConnections();
  }

  // --- authentication ------------------------------------------------------------------------

  /** An authenticated socket's access to a document now: why it no longer holds, or whether it only reads. */
  private access(context: CollabContext, documentName: string): { denial: CollabDenial } | { readOnly: boolean } {
    try {
      return { readOnly: this.authenticate(context.token, documentName).readOnly };
    } catch (error) {
      return { denial: error instanceof Denied ? error.reason : "unauthenticated" };
    }
  }

  private countAuthentication(token: string): void {
    const now = Date.now();
    const times = (this.authTimes.get(token) ?? []).filter((t) => now - t < 60_000);
    times.push(now);
    this.authTimes.set(token, times);
    if (times.length > this.maxAuthPerMinute) throw new Denied("rate-limited");
  }

  /** The REST rules for a socket: who the token is, whether it may see the note, and may write it. */
  private authenticate(token: string, documentName: string): { context: CollabContext; readOnly: boolean } {
    const status = this.state.tokenStatus(token, this.options.devMode);
    if (!("user" in status)) throw new Denied(status.refused === "expired" ? "session-expired" : "unauthenticated");
    const user = status.user;
    const key = this.state.apiKey(token);
    const scopes = this.state.scopesOf(token);
    if (!scopes.includes("notes:read")) throw new Denied("insufficient-scope");
    const note = this.state.note(documentName);
    const role = note && this.state.roleOf(note, user.id);
    if (!note || !role) throw new Denied("not-found");
    const readOnly = role === "viewer" || role === "commenter" || !scopes.includes("notes:write");
    return { context: { userId: user.id, token, agent: key?.agent === true }, readOnly };
  }

  // --- documents -----------------------------------------------------------------------------

  private load(document: Document, name: string): void {
    const note = this.state.note(name);
    const kept = this.state.data.collab?.[name];
    if (kept) Y.applyUpdate(document, Buffer.from(kept, "base64"));
    // The kept state may be behind REST changes made while nobody was live: one minimal change
    // brings it up. Only a note with no kept state is seeded, so clients never get a second copy.
    if (note) replaceText(noteText(document), note.body);
    const text = noteText(document);
    this.docs.set(name, { document, shadow: text.toString(), lastEditor: null, burst: null });
    text.observe((event) => this.observed(name, text, event.transaction.origin));
  }

  private observed(name: string, text: Y.Text, origin: unknown): void {
    const entry = this.docs.get(name);
    if (!entry) return;
    const before = entry.shadow;
    entry.shadow = text.toString();
    const context = (origin as { source?: string; connection?: { context?: CollabContext } } | null)?.connection?.context;
    if (!context) return;
    entry.lastEditor = context.userId;
    if (!context.agent) return;
    const note = this.state.note(name);
    if (!note) return;
    const now = Date.now();
    if (entry.burst && now - entry.burst.last < agentBurstGapMs) {
      entry.burst.last = now;
      entry.burst.activity.data.edits = Number(entry.burst.activity.data.edits) + 1;
      return;
    }
    this.state.recordVersion(note, context.userId, "agent_checkpoint", null, before);
    const activity = { id: crypto.randomUUID(), kind: "agent_edited", actorId: context.userId, createdAt: this.state.now(), data: { edits: 1 } as Record<string, string | number> };
    note.activity.unshift(activity);
    entry.burst = { last: now, activity };
    this.options.save?.();
  }

  /** A loaded document's text becomes the note's body (a new revision when it differs). */
  private writeBack(name: string, document: Y.Doc, by: string | null): void {
    const note = this.state.note(name);
    // A store hook of a document unloaded since must not overwrite what its successor holds.
    if (!note || this.docs.get(name)?.document !== document) return;
    const text = noteText(document).toString();
    // The live path keeps no longer a body than REST takes: past it the note keeps its last body.
    if (text === note.body || text.length > maxBodyLength) return;
    this.state.change(note, by, { body: text });
    this.options.save?.();
  }

  /**
   * An accepted body change from REST goes into a loaded document as one minimal change, also
   * while Hocuspocus still runs its later load hooks: skipped then, the change would be undone by
   * the next write-back.
   */
  private bodyChanged(note: StoredNote): void {
    const document = this.docs.get(note.id)?.document;
    if (!document) return;
    replaceText(noteText(document), note.body, { source: "local", skipStoreHooks: true });
    this.keep(note.id, document);
  }

  /** Keeps the Yjs state of a note, so a reload or a restarted peer continues the same history. */
  private keep(name: string, document: Y.Doc): void {
    if (!this.state.note(name) || this.docs.get(name)?.document !== document) return;
    this.state.data.collab ??= {};
    this.state.data.collab[name] = Buffer.from(Y.encodeStateAsUpdate(document)).toString("base64");
    this.options.save?.();
  }

  // --- sockets -------------------------------------------------------------------------------

  private send(socket: Socket, data: unknown): void {
    if (!this.delay) {
      if (socket.lastSendAt <= Date.now()) return socket.raw.send(data);
    }
    const [min, max] = this.delay?.range ?? [0, 0];
    const at = Math.max(socket.lastSendAt, Date.now() + min + (this.delay ? this.delay.random() : 0) * (max - min));
    socket.lastSendAt = at;
    setTimeout(() => {
      if (socket.raw.readyState === 1) socket.raw.send(data);
    }, at - Date.now());
  }
}
