import type { LocalNote } from "./local-note.ts";

/** The device's database of notes. Every operation resolves once the data is committed. */
export interface NoteRepository {
  /** The database's name, when it has one that outlives the page. */
  readonly name?: string;
  loadAll(): Promise<LocalNote[]>;
  put(note: LocalNote): Promise<void>;
  /** Writes all the records together; resolves once all are committed, rejects when any is not. */
  putMany?(notes: readonly LocalNote[]): Promise<void>;
  delete(key: string): Promise<void>;
  getMeta(key: string): Promise<unknown>;
  setMeta(key: string, value: unknown): Promise<void>;
  clear(): Promise<void>;
}

/** Stands in when the page has no IndexedDB; nothing outlives the page. */
export class MemoryNoteRepository implements NoteRepository {
  readonly name: string | undefined;
  private readonly notes = new Map<string, LocalNote>();
  private readonly meta = new Map<string, unknown>();

  /** A name only for tests that stand it in for a database that outlives the page. */
  constructor(name?: string) {
    this.name = name;
  }

  async loadAll(): Promise<LocalNote[]> {
    return [...this.notes.values()];
  }
  async put(note: LocalNote): Promise<void> {
    this.notes.set(note.key, note);
  }
  async putMany(notes: readonly LocalNote[]): Promise<void> {
    await Promise.all(notes.map((note) => this.put(note)));
  }
  async delete(key: string): Promise<void> {
    this.notes.delete(key);
  }
  async getMeta(key: string): Promise<unknown> {
    return this.meta.get(key);
  }
  async setMeta(key: string, value: unknown): Promise<void> {
    this.meta.set(key, value);
  }
  async clear(): Promise<void> {
    this.notes.clear();
    this.meta.clear();
  }
}
