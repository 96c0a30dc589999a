// Decides when the focused note goes live, mirrors the live text into the note store, takes over
// keystrokes typed before going live, and lists the peers.
import type { Awareness } from "y-protocols/awareness";
import type * as Y from "yjs";
import { NoteBody, type CollabDenial } from "../api/contract.ts";
import type { NoteStore } from "../store/note-store.ts";
import { conflictedCopyText, threeWayMerge } from "../sync/merge.ts";
import type { Appearance } from "../theme/editor-themes.ts";
import type { LiveConnection, LiveEvent, LiveTransport } from "./live-transport.ts";
import { peersChanged, peersOf, type Peer } from "./peers.ts";
import { fnv1a, presenceUser, type PresenceUser } from "./presence-user.ts";
import { KnownServerText } from "./server-text.ts";
import { applyTextDiff } from "./text-diff.ts";

export type LiveMode = "off" | "connecting" | "live";

export interface LiveState {
  readonly key: string | null;
  readonly mode: LiveMode;
  readonly connected: boolean;
  readonly readOnly: boolean;
  readonly denial: CollabDenial | null;
  readonly peers: readonly Peer[];
  readonly session: number;
}

export interface LiveBinding {
  ytext: Y.Text;
  awareness: Awareness;
  user: PresenceUser;
  session: number;
}

type EventSource = Pick<EventTarget, "addEventListener" | "removeEventListener">;

export interface LiveSessionDependencies {
  transport: Pick<LiveTransport, "connect">;
  store: Pick<NoteStore, "get" | "subscribe" | "setLive" | "liveBody" | "create" | "update">;
  online(): boolean;
  subscribeOnline(listener: () => void): () => void;
  me(): { id: string; name: string } | null;
  appearance(): Appearance;
  onReleasedPending(): void;
  onConnectionLost(): void;
  onNotice(text: string): void;
  onRemoteText(key: string, humanActive: boolean): void;
  now?: () => number;
  /** Where "pagehide" is reported; default the window when there is one. */
  events?: EventSource;
}

export const mirrorDelayMs = 200;
export const humanActivityMs = 1_500;
export const denialMemoryMs = 60_000;
/** How long a synced shared text may take to show the note's text the server has taken by REST. */
export const textCatchUpMs = 3_000;
export const overlapNotice = "Your last few keystrokes overlapped an edit from someone else.";

const initialState: LiveState = { key: null, mode: "off", connected: false, readOnly: false, denial: null, peers: [], session: 0 };

export class LiveSessionController {
  private readonly deps: LiveSessionDependencies;
  private readonly now: () => number;
  private state: LiveState = initialState;
  private readonly listeners = new Set<() => void>();
  private connection: LiveConnection | null = null;
  private serverId: string | null = null;
  private readonly denials = new Map<string, { reason: CollabDenial; at: number }>();
  private typing = false;
  private lastHumanAt = -Infinity;
  private mirrorTimer: ReturnType<typeof setTimeout> | null = null;
  /** Whether the live text was past the longest body the server keeps at the last mirror. */
  private tooLong = false;
  private readonly detach: (() => void)[] = [];
  private readonly unsubscribe: (() => void)[] = [];
  private readonly origin = { liveSession: true };
  private disposed = false;
  /** What the server is known to hold of the live text, from the moment it went live. */
  private known: KnownServerText | null = null;
  /**
   * Set while a session ends: what it calls (the store, the sync engine asked to send the text)
   * reports back at once, and an evaluation then would connect the note being left again.
   */
  private ending = false;
  /** While a synced connection waits for its shared text to show the note's text. */
  private catchUp: { connection: LiveConnection; over: boolean; stop(): void } | null = null;

  constructor(deps: LiveSessionDependencies) {
    this.deps = deps;
    this.now = deps.now ?? (() => Date.now());
    this.unsubscribe.push(deps.subscribeOnline(() => this.evaluate()));
    this.unsubscribe.push(
      deps.store.subscribe(() => {
        if (this.state.mode === "connecting" && this.connection?.synced) this.maybeGoLive();
      }),
    );
    // The session services flush only the store at exit: the live text must be in it by then,
    // or edits made while disconnected (or within the last mirror delay) are lost.
    const events = deps.events ?? (typeof window !== "undefined" ? window : undefined);
    if (events) {
      const pageHide = () => this.mirror();
      events.addEventListener("pagehide", pageHide);
      this.unsubscribe.push(() => events.removeEventListener("pagehide", pageHide));
    }
  }

  // --- external store -----------------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): LiveState => this.state;

  // --- commands -----------------------------------------------------------------------------

  focus(key: string | null): void {
    if (this.disposed) return;
    if (key !== this.state.key) {
      this.end();
      this.set({ key, denial: null, readOnly: false });
    }
    this.evaluate();
  }

  setTyping(typing: boolean): void {
    this.typing = typing;
    if (!typing && this.state.mode === "connecting" && this.connection?.synced) this.maybeGoLive();
  }

  binding(): LiveBinding | null {
    if (this.state.mode !== "live" || !this.connection) return null;
    const me = this.deps.me();
    const user = presenceUser(me?.name ?? "Me", fnv1a(me?.id ?? "me"), { appearance: this.deps.appearance(), ...(me ? { id: me.id } : {}) });
    return { ytext: this.text(this.connection), awareness: this.connection.awareness, user, session: this.state.session };
  }

  adopt(key: string, base: string, local: string): void {
    const connection = this.connection;
    if (key !== this.state.key || this.state.mode !== "live" || !connection || local === base || this.reader(connection)) return;
    const ytext = this.text(connection);
    const remote = ytext.toString();
    if (remote === local) return;
    if (remote === base) return applyTextDiff(ytext, local, this.origin);
    const merged = threeWayMerge(base, local, remote);
    if (merged.clean) return applyTextDiff(ytext, merged.text, this.origin);
    // The shared text wins in the note; the early keystrokes are kept in a copy, as a sync
    // conflict would keep them, so nothing the user typed is lost.
    this.deps.store.create(conflictedCopyText(local));
    this.deps.onNotice(overlapNotice);
  }

  /** Writes the live text into the note store now (the page is about to go away). */
  mirrorNow(): void {
    if (!this.disposed) this.mirror();
  }

  retry(): void {
    this.denials.clear();
    this.evaluate();
  }

  dispose(): void {
    if (this.disposed) return;
    this.end();
    this.disposed = true;
    for (const stop of this.unsubscribe.splice(0)) stop();
    this.listeners.clear();
  }

  // --- internal steps -----------------------------------------------------------------------

  private evaluate(): void {
    if (this.disposed || this.ending || this.state.key === null || this.connection) return;
    const note = this.deps.store.get(this.state.key);
    if (!note || note.serverId === null || note.trashed || !this.deps.online()) return;
    const remembered = this.denials.get(note.serverId);
    if (remembered && this.now() - remembered.at < denialMemoryMs) {
      if (this.state.denial !== remembered.reason) this.set({ denial: remembered.reason });
      return;
    }
    this.connect(note.serverId);
  }

  private connect(serverId: string): void {
    const connection = this.deps.transport.connect(serverId);
    this.connection = connection;
    this.serverId = serverId;
    this.detach.push(connection.on((event) => this.handle(connection, event)));
    const onPresence = ({ added, updated }: { added: number[]; updated: number[] }) => {
      if (this.connection !== connection) return;
      for (const client of [...added, ...updated]) {
        if (client === connection.doc.clientID) continue;
        const user = connection.awareness.getStates().get(client)?.user as { kind?: unknown } | undefined;
        if (user && user.kind !== "agent") this.lastHumanAt = this.now();
      }
      this.updatePeers();
    };
    connection.awareness.on("change", onPresence);
    this.detach.push(() => connection.awareness.off("change", onPresence));
    this.set({ mode: "connecting", connected: connection.connected, denial: null, peers: [] });
  }

  private handle(connection: LiveConnection, event: LiveEvent): void {
    if (this.connection !== connection) return;
    switch (event.type) {
      case "authenticated":
        this.set({ readOnly: event.scope === "readonly" });
        break;
      case "denied":
        if (this.serverId !== null) this.denials.set(this.serverId, { reason: event.reason, at: this.now() });
        this.end();
        this.set({ denial: event.reason });
        break;
      case "synced":
        if (this.state.mode === "connecting") this.maybeGoLive();
        else if (this.state.mode === "live") this.mirror();
        break;
      case "connection":
        this.set(event.connected ? { connected: true } : { connected: false, peers: [] });
        if (!event.connected) {
          this.mirror();
          this.deps.onConnectionLost();
        }
        break;
      case "unsynced":
        if (event.count === 0 && connection.connected) this.known?.confirm();
        if (this.state.mode === "live") this.scheduleMirror();
        break;
    }
  }

  private maybeGoLive(): void {
    const key = this.state.key;
    const connection = this.connection;
    if (key === null || !connection || this.state.mode !== "connecting" || !connection.synced || this.typing) return;
    const note = this.deps.store.get(key);
    if (!note || note.pending.body === true) return;
    const ytext = this.text(connection);
    if (ytext.toString() !== note.body && !this.caughtUp(connection, ytext)) return;
    this.catchUp?.stop();
    this.deps.store.setLive(key, true);
    const observer = (event: Y.YTextEvent) => {
      if (this.connection !== connection) return;
      this.scheduleMirror();
      if (!event.transaction.local) this.deps.onRemoteText(key, this.now() - this.lastHumanAt < humanActivityMs);
    };
    ytext.observe(observer);
    this.detach.push(() => ytext.unobserve(observer));
    this.set({ mode: "live", session: this.state.session + 1 });
    // Synced and not yet written to: the server's text. Without it a session that was never
    // confirmed again (dropped right away) would release its text against the pulled base.
    this.known = new KnownServerText(connection.doc, "markdown");
    this.mirror();
    this.updatePeers();
  }

  /**
   * Whether to go live on a shared text that differs from the note's text in the store. The
   * server answers a body sent by REST before its change reaches a socket that has already
   * synced: gone live on the text without it, the note's editor would start over a text its
   * undo steps do not fit, and they would be lost. The session waits for the shared text to
   * change (or for the note's text to) and goes live when they agree, or after a while in any
   * case (someone else may have edited the shared text meanwhile).
   */
  private caughtUp(connection: LiveConnection, ytext: Y.Text): boolean {
    if (this.catchUp?.connection === connection) return this.catchUp.over;
    // After the transaction, not inside its observers.
    const retry = () => queueMicrotask(() => this.maybeGoLive());
    const timer = setTimeout(() => {
      entry.over = true;
      this.maybeGoLive();
    }, textCatchUpMs);
    const entry = {
      connection,
      over: false,
      stop: () => {
        ytext.unobserve(retry);
        clearTimeout(timer);
        if (this.catchUp === entry) this.catchUp = null;
      },
    };
    ytext.observe(retry);
    this.catchUp = entry;
    this.detach.push(entry.stop);
    return false;
  }

  /**
   * Mirrors within 200 ms of the first unmirrored change, without restarting the wait on later
   * ones: a steady stream of changes (typing, a remote writer) still reaches the store.
   */
  private scheduleMirror(): void {
    if (this.mirrorTimer !== null) return;
    this.mirrorTimer = setTimeout(() => this.mirror(), mirrorDelayMs);
  }

  private mirror(): void {
    if (this.mirrorTimer !== null) clearTimeout(this.mirrorTimer);
    this.mirrorTimer = null;
    const connection = this.connection;
    if (this.state.key === null || !connection || this.state.mode !== "live") return;
    // A reader has no text of its own to send: the server refuses its changes and never confirms
    // them (nor, at first, its part of the sync), so its count of unconfirmed changes says nothing,
    // and a body marked unsent would read as the user's edit and be pushed by REST on release.
    // The store takes only what came from the server.
    if (this.reader(connection)) {
      this.deps.store.liveBody(this.state.key, this.known?.text() ?? this.text(connection).toString(), false);
      return;
    }
    const text = this.text(connection).toString();
    // The server keeps no longer a body live than by REST: past the limit the text stays unsent
    // here, and a sync run (asked for whenever that changes) says the note is too long.
    const tooLong = !NoteBody.safeParse(text).success;
    const pending = connection.unsyncedChanges > 0 || !connection.connected || tooLong;
    if (!pending) this.known?.confirm();
    this.deps.store.liveBody(this.state.key, text, pending);
    if (tooLong !== this.tooLong) {
      this.tooLong = tooLong;
      this.deps.onReleasedPending();
    }
  }

  /** Read-only access: granted so by the server, or the note's role in the store is a reader's. */
  private reader(connection: LiveConnection): boolean {
    if (connection.scope === "readonly") return true;
    const role = this.state.key === null ? undefined : this.deps.store.get(this.state.key)?.role;
    return role === "viewer" || role === "commenter";
  }

  private updatePeers(): void {
    const connection = this.connection;
    if (!connection) return;
    const next = peersOf(connection.awareness.getStates() as Map<number, Record<string, unknown>>, connection.doc.clientID, this.deps.me()?.id ?? null, this.deps.appearance());
    this.set(peersChanged(this.state.peers, next) ? { peers: next } : {});
  }

  private end(): void {
    const connection = this.connection;
    if (!connection) return;
    this.ending = true;
    try {
      this.release(connection);
    } finally {
      this.ending = false;
      this.tooLong = false;
    }
  }

  /** The steps of `end`, for the connection it ends. */
  private release(connection: LiveConnection): void {
    const key = this.state.key;
    const wasLive = this.state.mode === "live";
    if (wasLive) this.mirror();
    for (const stop of this.detach.splice(0)) stop();
    if (this.mirrorTimer !== null) clearTimeout(this.mirrorTimer);
    this.mirrorTimer = null;
    this.connection = null;
    this.serverId = null;
    connection.destroy();
    if (key !== null) {
      this.deps.store.setLive(key, false);
      const note = this.deps.store.get(key);
      // While live, the store's revision and base text followed the server's pulls, which may
      // be ahead of the text this window had (its frames from the server held up): sent from
      // that base, this text or a later edit of it would silently undo whatever it lacks. The
      // base is the text the server is known to hold (what came from it, and the window's own
      // changes up to the last moment all of them were confirmed), and a stale revision makes
      // the sync engine merge with the server's text. There is no revision before the first
      // (the server refuses one below it): a note still at its first revision keeps it, as the
      // text there is the one every live text began from, and any later one on the server
      // answers with a conflict all the same.
      const pending = note?.pending.body === true;
      const base = pending ? (this.known?.text() ?? null) : (note?.body ?? null);
      if (wasLive && note && note.revision !== null && base !== null && note.baseBody !== base) this.deps.store.update(key, { baseBody: base, revision: Math.max(1, note.revision - 1) });
      if (wasLive && pending) this.deps.onReleasedPending();
    }
    this.known?.destroy();
    this.known = null;
    this.set({ mode: "off", connected: false, peers: [], readOnly: false, session: wasLive ? this.state.session + 1 : this.state.session });
  }

  private set(patch: Partial<LiveState>): void {
    const changed = (Object.keys(patch) as (keyof LiveState)[]).some((k) => patch[k] !== this.state[k]);
    if (changed) this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private text(connection: LiveConnection): Y.Text {
    return connection.doc.getText("markdown");
  }
}
