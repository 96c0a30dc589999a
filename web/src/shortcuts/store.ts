// One window's shortcuts: the user's overrides in local storage, the effective bindings, and
// the other window's changes followed through the relay, the storage event and focus.
import type { WindowRelay } from "../shell/relay.ts";
import { chordFromEvent, chordsEqual, chordToString, type Chord, type KeyEventLike, type ShortcutPlatform } from "./chord.ts";
import { defaultChord, getShortcutCommand } from "./registry.ts";
import {
  buildShortcutSnapshot,
  parseShortcutOverrides,
  serializeShortcutOverrides,
  shortcutStorageKey,
  type ShortcutOverrides,
  type ShortcutSnapshot,
} from "./snapshot.ts";

/** The part of `Storage` the store uses. */
export type ShortcutStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export interface ShortcutStoreOptions {
  platform: ShortcutPlatform;
  web: boolean;
  relay: Pick<WindowRelay, "post" | "on">;
  /** Defaults to local storage, or none where it is missing or refused. */
  storage?: ShortcutStorage | null;
}

function localStorageOrNull(): ShortcutStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export class ShortcutStore {
  readonly platform: ShortcutPlatform;
  readonly web: boolean;
  private readonly relay: ShortcutStoreOptions["relay"];
  private disposed = false;
  private readonly storage: ShortcutStorage | null;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];
  private lastText: string | null = null;
  private state: ShortcutOverrides;
  private snapshot!: ShortcutSnapshot;
  private commandByChord!: ReadonlyMap<string, string>;

  constructor(options: ShortcutStoreOptions) {
    this.platform = options.platform;
    this.web = options.web;
    this.relay = options.relay;
    this.storage = options.storage === undefined ? localStorageOrNull() : options.storage;
    this.lastText = this.read();
    this.state = parseShortcutOverrides(this.lastText, this);
    this.rebuild();
    this.cleanups.push(
      this.relay.on((message) => {
        if (message.type === "shortcuts-changed") this.reloadAfterMessage(0);
      }),
    );
    if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
      const onStorage = (event: StorageEvent) => {
        if (event.key === null || event.key === shortcutStorageKey) this.reload();
      };
      const onFocus = () => this.reload();
      window.addEventListener("storage", onStorage);
      window.addEventListener("focus", onFocus);
      this.cleanups.push(() => {
        window.removeEventListener("storage", onStorage);
        window.removeEventListener("focus", onFocus);
      });
    }
  }

  get = (): ShortcutSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  combo(id: string): Chord | null {
    return this.snapshot.bindings[id] ?? null;
  }

  defaultFor(id: string): Chord | null {
    return defaultChord(getShortcutCommand(id), this.platform, this.web);
  }

  /** Gives each command its chord (null: no shortcut); a command set to its default loses its override. */
  set(changes: Readonly<Record<string, Chord | null>>): void {
    const overrides = new Map(this.state.overrides);
    for (const [id, next] of Object.entries(changes)) {
      const fallback = this.defaultFor(id);
      if ((next === null && fallback === null) || chordsEqual(next, fallback)) overrides.delete(id);
      else overrides.set(id, next);
    }
    this.save({ overrides, unknown: this.state.unknown, readOnly: false });
  }

  reset(id: string): void {
    getShortcutCommand(id);
    const overrides = new Map(this.state.overrides);
    overrides.delete(id);
    this.save({ overrides, unknown: this.state.unknown, readOnly: false });
  }

  resetAll(): void {
    this.save({ overrides: new Map(), unknown: new Map(), readOnly: false });
  }

  /** The app or menu command the key press runs, or null. Editor commands belong to the editor keymap. */
  commandFor(event: KeyEventLike): string | null {
    const c = chordFromEvent(event, this.platform);
    return c ? (this.commandByChord.get(chordToString(c)) ?? null) : null;
  }

  /** Reads the stored record again; only a changed text is parsed and announced (answers whether it changed). */
  reload(): boolean {
    const text = this.read();
    if (text === this.lastText) return false;
    this.lastText = text;
    this.state = parseShortcutOverrides(text, this);
    this.rebuild();
    this.notify();
    return true;
  }

  // The other window's message can arrive before its storage write is visible here (the two
  // pages may run in different processes): when nothing changed yet, look again a few times.
  private reloadAfterMessage(attempt: number): void {
    if (this.disposed || this.reload() || attempt >= 5) return;
    setTimeout(() => this.reloadAfterMessage(attempt + 1), 20 * 2 ** attempt);
  }

  dispose(): void {
    this.disposed = true;
    this.cleanups.splice(0).forEach((cleanup) => cleanup());
    this.listeners.clear();
  }

  private read(): string | null {
    try {
      return this.storage?.getItem(shortcutStorageKey) ?? null;
    } catch {
      return null;
    }
  }

  private save(next: ShortcutOverrides): void {
    const text = serializeShortcutOverrides(this.platform, next);
    try {
      if (text === null) this.storage?.removeItem(shortcutStorageKey);
      else this.storage?.setItem(shortcutStorageKey, text);
    } catch {
      // Storage that refuses writes keeps the change for this window's life only.
    }
    this.lastText = this.read();
    this.state = next;
    this.rebuild();
    this.notify();
    this.relay.post({ type: "shortcuts-changed" });
  }

  private rebuild(): void {
    const built = buildShortcutSnapshot(this.platform, this.web, this.state);
    this.snapshot = built.snapshot;
    this.commandByChord = built.commandByChord;
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
