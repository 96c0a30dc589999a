// One per window: holds the preferences, applies them, and follows changes made in the
// other window (storage events, and again on focus) and changes of the system appearance.
import {
  applyPreferences,
  loadPreferences,
  preferencesKey,
  savePreferences,
  storedPreferencesText,
  type Preferences,
} from "./preferences";

type Listener = () => void;

export class PreferenceStore {
  private prefs: Preferences;
  private systemDark = false;
  private readonly listeners = new Set<Listener>();
  private readonly media: MediaQueryList | null;
  private readonly onMedia = (event: MediaQueryListEvent) => {
    this.systemDark = event.matches;
    this.apply();
    this.notify();
  };
  // Set when `set` could not write its record: the stored text it failed to replace. Until a
  // write succeeds or that text changes, the stored record is older than the one held.
  private unwritten: { stored: string | null | undefined } | null = null;
  private readonly onStorage = (event: StorageEvent) => {
    if (event.key !== preferencesKey && event.key !== null) return;
    // Another window wrote or cleared the record: its choice is now the latest.
    this.unwritten = null;
    this.reload();
  };
  private readonly onFocus = () => this.reload();

  constructor(initial: Preferences = loadPreferences()) {
    this.prefs = initial;
    const win = typeof window === "undefined" ? undefined : window;
    this.media = win?.matchMedia ? win.matchMedia("(prefers-color-scheme: dark)") : null;
    if (this.media) {
      this.systemDark = this.media.matches;
      this.media.addEventListener("change", this.onMedia);
    }
    win?.addEventListener("storage", this.onStorage);
    win?.addEventListener("focus", this.onFocus);
    this.apply();
  }

  /** The current record; the same object until the next change. */
  get = (): Preferences => this.prefs;

  set(partial: Partial<Preferences>): void {
    this.prefs = { ...this.prefs, ...partial };
    if (savePreferences(this.prefs)) this.unwritten = null;
    else this.unwritten ??= { stored: storedPreferencesText() };
    this.apply();
    this.notify();
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  isSystemDark(): boolean {
    return this.systemDark;
  }

  /** Reads the stored record again; notifies only when it differs from the one held. A record
   *  that could not be written is kept until the stored one really changes. */
  reload(): void {
    if (this.unwritten) {
      if (storedPreferencesText() === this.unwritten.stored) return;
      this.unwritten = null;
    }
    const loaded = loadPreferences();
    if (JSON.stringify(loaded) === JSON.stringify(this.prefs)) return;
    this.prefs = loaded;
    this.apply();
    this.notify();
  }

  dispose(): void {
    this.media?.removeEventListener("change", this.onMedia);
    if (typeof window !== "undefined") {
      window.removeEventListener("storage", this.onStorage);
      window.removeEventListener("focus", this.onFocus);
    }
  }

  private apply(): void {
    applyPreferences(this.prefs, this.systemDark);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
