// A small least-recently-used cache of asynchronous results: one request per key in flight,
// settled values (null included) kept, failures kept until the key is asked for again.

export interface CacheEntry<V> {
  value?: V;
  error?: unknown;
  pending?: boolean;
}

interface Slot<V> {
  value?: V;
  hasValue: boolean;
  error?: unknown;
  hasError: boolean;
  inFlight?: Promise<V>;
}

export class LruCache<V> {
  private readonly slots = new Map<string, Slot<V>>();
  /** `get` lookups that found an entry and those that did not (for benchmarks). */
  readonly stats = { hits: 0, misses: 0 };

  constructor(readonly capacity = 300) {}

  get size(): number {
    return this.slots.size;
  }

  /** The entry for the key, made the most recent; undefined when there is none. */
  get(key: string): CacheEntry<V> | undefined {
    const slot = this.touch(key);
    if (slot) this.stats.hits++;
    else this.stats.misses++;
    if (!slot) return undefined;
    const entry: CacheEntry<V> = {};
    if (slot.hasValue) entry.value = slot.value;
    if (slot.hasError) entry.error = slot.error;
    if (slot.inFlight) entry.pending = true;
    return entry;
  }

  /** Whether the key holds a settled value (which may be null). */
  has(key: string): boolean {
    return this.slots.get(key)?.hasValue ?? false;
  }

  set(key: string, value: V): void {
    this.slots.delete(key);
    this.slots.set(key, { value, hasValue: true, hasError: false });
    this.evict();
  }

  /** The key's value: shared while in flight, stored once settled; an error alone is retried. */
  request(key: string, producer: () => Promise<V>): Promise<V> {
    const known = this.touch(key);
    if (known?.inFlight) return known.inFlight;
    if (known?.hasValue && known.value !== undefined) return Promise.resolve(known.value as V);
    const slot: Slot<V> = { hasValue: false, hasError: false };
    let promise: Promise<V>;
    try {
      promise = Promise.resolve(producer());
    } catch (error) {
      promise = Promise.reject(error);
    }
    slot.inFlight = promise.then(
      (value) => {
        slot.value = value;
        slot.hasValue = true;
        slot.inFlight = undefined;
        return value;
      },
      (error: unknown) => {
        slot.error = error;
        slot.hasError = true;
        slot.inFlight = undefined;
        throw error;
      },
    );
    this.slots.delete(key);
    this.slots.set(key, slot);
    this.evict();
    return slot.inFlight;
  }

  clear(): void {
    this.slots.clear();
    this.stats.hits = this.stats.misses = 0;
  }

  private touch(key: string): Slot<V> | undefined {
    const slot = this.slots.get(key);
    if (slot) {
      this.slots.delete(key);
      this.slots.set(key, slot);
    }
    return slot;
  }

  private evict(): void {
    while (this.slots.size > this.capacity) {
      const oldest = this.slots.keys().next().value as string;
      this.slots.delete(oldest);
    }
  }
}
