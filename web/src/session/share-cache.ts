// How many people each note is shared with, loaded once per note and kept for the session.
export interface SharePerson {
  readonly id: string;
  readonly name: string;
  readonly role: string;
}

export type ShareLoader = (serverId: string) => Promise<readonly SharePerson[]>;

export interface ShareSnapshot {
  readonly version: number;
  readonly counts: ReadonlyMap<string, number>;
}

const nobody: readonly SharePerson[] = [];

// A list's first screen asks for some sixty notes at once, and every listener re-renders a whole
// pane on each telling: answers landing this close together are told as one.
const tellGapMs = 100;

export class SharePeopleCache {
  private readonly loader: ShareLoader;
  private readonly counts = new Map<string, number>();
  private readonly names = new Map<string, readonly SharePerson[]>();
  /** The load each key waits for; an answer of any other is stale. */
  private readonly inFlight = new Map<string, number>();
  private loads = 0;
  private version = 0;
  private snapshot: ShareSnapshot = { version: 0, counts: new Map() };
  private readonly listeners = new Set<() => void>();
  private lastTold = Number.NEGATIVE_INFINITY;
  private tellTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(loader: ShareLoader) {
    this.loader = loader;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getSnapshot = (): ShareSnapshot => this.snapshot;

  people(key: string): readonly SharePerson[] {
    return this.names.get(key) ?? nobody;
  }

  request(key: string, serverId: string | null): void {
    if (!serverId || this.counts.has(key) || this.inFlight.has(key)) return;
    this.load(key, serverId);
  }

  /** Loads the note's people again, even while a load is on its way: that one may have left
   *  before the change that asks for the refresh, so its answer is dropped. */
  refresh(key: string, serverId: string | null): void {
    this.counts.delete(key);
    if (!serverId) return void this.inFlight.delete(key);
    this.load(key, serverId);
  }

  private load(key: string, serverId: string): void {
    const load = ++this.loads;
    this.inFlight.set(key, load);
    const current = () => this.inFlight.get(key) === load;
    this.loader(serverId).then(
      (people) => {
        if (!current()) return;
        this.inFlight.delete(key);
        this.names.set(key, people);
        this.counts.set(key, people.length);
        this.version += 1;
        this.tellSoon();
      },
      () => {
        if (current()) this.inFlight.delete(key);
      },
    );
  }

  private tellSoon(): void {
    if (this.tellTimer !== null) return;
    const wait = this.lastTold + tellGapMs - Date.now();
    if (wait <= 0) return this.tell();
    this.tellTimer = setTimeout(() => {
      this.tellTimer = null;
      this.tell();
    }, wait);
  }

  private tell(): void {
    this.lastTold = Date.now();
    this.snapshot = { version: this.version, counts: new Map(this.counts) };
    for (const listener of [...this.listeners]) listener();
  }

  invalidate(key: string): void {
    this.counts.delete(key);
    this.inFlight.delete(key);
    this.names.delete(key);
  }
}
