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
        this.snapshot = { version: this.version, counts: new Map(this.counts) };
        for (const listener of [...this.listeners]) listener();
      },
      () => {
        if (current()) this.inFlight.delete(key);
      },
    );
  }

  invalidate(key: string): void {
    this.counts.delete(key);
    this.inFlight.delete(key);
    this.names.delete(key);
  }
}
