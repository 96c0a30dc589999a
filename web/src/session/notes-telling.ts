// The note store's changes as the views hear of them. Each telling re-renders the sidebar, the
// list and the editor screen, and lays the page out again: a first sync of thousands of notes
// changes the store once per page of a hundred, and telling each of them cost more than the
// sync itself. A change the device made (an edit, a new note) is told at once; changes from
// elsewhere that land within the gap after the last telling are told together at its end.
//
// Until a page of a pull is told, the views read the snapshot as it was told last: a render for
// another reason (a key in the search field) must not take in the pages that landed meanwhile,
// as a new snapshot under a render that gives way to input makes it start again and finish in
// one piece, and the key then waits for the sync.
import type { NoteSnapshot, NoteStore } from "../store/note-store.ts";

type Source = Pick<NoteStore, "subscribe" | "getSnapshot"> & Partial<Pick<NoteStore, "onLocalChange" | "publishingFromServer">>;

export const tellGapMs = 1000;

export class NotesTelling {
  private readonly listeners = new Set<() => void>();
  private lastTold = Number.NEGATIVE_INFINITY;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private changed = false;
  private checking = false;
  private local = false;
  // A change since the last telling that did not come from the server alone.
  private fromDevice = false;
  private told: NoteSnapshot | null = null;
  private stop: (() => void) | null = null;
  private readonly source: Source;
  private readonly gapMs: number;
  private readonly clock: () => number;

  constructor(source: Source, options: { gapMs?: number; clock?: () => number } = {}) {
    this.source = source;
    this.gapMs = options.gapMs ?? tellGapMs;
    this.clock = options.clock ?? (() => performance.now());
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    if (!this.stop) {
      const offChange = this.source.subscribe(() => this.heard());
      const offLocal = this.source.onLocalChange?.(() => {
        this.local = true;
        this.heard();
      });
      this.stop = () => {
        offChange();
        offLocal?.();
      };
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size > 0) return;
      this.stop?.();
      this.stop = null;
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = null;
      this.changed = this.local = this.fromDevice = false;
    };
  };

  /** The store's snapshot, or the one told last while only pages from the server wait. */
  getSnapshot = (): NoteSnapshot => {
    if (this.told === null || !this.changed || this.local || this.fromDevice) this.told = this.source.getSnapshot();
    return this.told;
  };

  // The store tells its change before it tells that the change was local: the choice waits for
  // the end of the store's own step.
  private heard(): void {
    this.changed = true;
    if (!this.source.publishingFromServer) this.fromDevice = true;
    if (this.checking) return;
    this.checking = true;
    queueMicrotask(() => {
      this.checking = false;
      if (!this.changed) return;
      const wait = this.local ? 0 : this.lastTold + this.gapMs - this.clock();
      if (wait <= 0) return this.tell();
      this.timer ??= setTimeout(() => this.tell(), wait);
    });
  }

  private tell(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.changed = this.local = this.fromDevice = false;
    this.lastTold = this.clock();
    for (const listener of [...this.listeners]) listener();
  }
}

const tellings = new WeakMap<Source, NotesTelling>();

/** The one telling of a store's changes that every view shares. */
export function notesTellingOf(store: Source): NotesTelling {
  let telling = tellings.get(store);
  if (!telling) tellings.set(store, (telling = new NotesTelling(store)));
  return telling;
}
