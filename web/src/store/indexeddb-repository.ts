import type { LocalNote } from "./local-note.ts";
import { metaStore, notesStore, openDatabase, runTransaction, type NoteWrite } from "./note-database.ts";
import { pageWriter, startNoteWriteWorker, workerWrites, type NoteWriter } from "./note-writes.ts";
import { MemoryNoteRepository, type NoteRepository } from "./repository.ts";

/** Each record read back carries its own copy of every string: the owner's name and role are
 *  the same in thousands of them, and an unedited body equals its base. Pointing the freshly
 *  read records at one copy keeps a large cache from holding the same text many times over. */
function shareRepeatedStrings(notes: LocalNote[]): LocalNote[] {
  const seen = new Map<string, string>();
  const one = (value: string) => {
    const known = seen.get(value);
    if (known !== undefined) return known;
    seen.set(value, value);
    return value;
  };
  for (const note of notes as { -readonly [K in keyof LocalNote]: LocalNote[K] }[]) {
    if (typeof note.ownerName === "string") note.ownerName = one(note.ownerName);
    if (typeof note.role === "string") note.role = one(note.role) as LocalNote["role"];
    if (note.baseBody === note.body) note.baseBody = note.body;
  }
  return notes;
}

/** The note cache in one IndexedDB database per server origin and account. */
export class IndexedDbNoteRepository implements NoteRepository {
  /** "orvu-cache-v1:<origin>:<account>", the origin being the API base URL's scheme, host and port. */
  static nameFor(apiBaseUrl: string, accountId: string): string {
    return `orvu-cache-v1:${new URL(apiBaseUrl).origin}:${accountId}`;
  }

  readonly name: string;
  private readonly db: Promise<IDBDatabase>;
  private readonly writer: NoteWriter;

  /**
   * Reads on the page's connection; writes through a worker (which opens the same database)
   * started by `worker` at the first write, when given, else on the page's connection as well.
   */
  constructor(name: string, factory: IDBFactory = indexedDB, options: { worker?: (() => Worker | null) | null } = {}) {
    this.name = name;
    this.db = openDatabase(factory, name);
    // A failed open is reported by every operation; keep it from counting as unhandled.
    this.db.catch(() => {});
    const onPage = () => pageWriter(this.db);
    this.writer = options.worker ? workerWrites(options.worker, name, onPage) : onPage();
  }

  private async read<T>(store: string, work: (tx: IDBTransaction) => IDBRequest<T>): Promise<T | undefined> {
    // Writes made elsewhere than on this connection: a read must not overtake one asked before it.
    await this.writer.settled();
    return runTransaction(await this.db, [store], "readonly", work);
  }

  private async write(write: NoteWrite): Promise<void> {
    await this.writer.write(write);
  }

  async loadAll(): Promise<LocalNote[]> {
    const notes = (await this.read(notesStore, (tx) => tx.objectStore(notesStore).getAll())) as LocalNote[];
    return shareRepeatedStrings(notes);
  }
  put(note: LocalNote): Promise<void> {
    return this.write({ op: "put", note });
  }
  /** One transaction for all: a pull of thousands of notes must not pay one commit per note. */
  putMany(notes: readonly LocalNote[]): Promise<void> {
    return this.write({ op: "putMany", notes });
  }
  delete(key: string): Promise<void> {
    return this.write({ op: "delete", key });
  }
  getMeta(key: string): Promise<unknown> {
    return this.read(metaStore, (tx) => tx.objectStore(metaStore).get(key));
  }
  setMeta(key: string, value: unknown): Promise<void> {
    return this.write({ op: "setMeta", key, value });
  }
  clear(): Promise<void> {
    return this.write({ op: "clear" });
  }
  /** Closes the connection once it is open, after the writes asked for so far (tests and teardown). */
  async close(): Promise<void> {
    await this.writer.settled();
    this.writer.close();
    (await this.db).close();
  }
}

/** The cache for this server and account, or an in-memory one when the page has no IndexedDB. */
export function openNoteRepository(apiBaseUrl: string, accountId: string): NoteRepository {
  if (typeof indexedDB === "undefined") return new MemoryNoteRepository();
  return new IndexedDbNoteRepository(IndexedDbNoteRepository.nameFor(apiBaseUrl, accountId), indexedDB, { worker: startNoteWriteWorker });
}
