import type { LocalNote } from "./local-note.ts";
import { MemoryNoteRepository, type NoteRepository } from "./repository.ts";

const notesStore = "notes";
const metaStore = "meta";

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

function requestPromise<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("IndexedDB request failed"));
  });
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
  });
}

function openDatabase(factory: IDBFactory, name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(name, 1);
    } catch (error) {
      reject(error instanceof Error ? error : new Error("Could not open the local cache"));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(notesStore)) db.createObjectStore(notesStore, { keyPath: "key" });
      if (!db.objectStoreNames.contains(metaStore)) db.createObjectStore(metaStore);
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another window upgrading or deleting the database must not be held up by us.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error ?? new Error("Could not open the local cache"));
    request.onblocked = () => reject(new Error("The local cache is open in another window"));
  });
}

/** The note cache in one IndexedDB database per server origin and account. */
export class IndexedDbNoteRepository implements NoteRepository {
  /** "orvu-cache-v1:<origin>:<account>", the origin being the API base URL's scheme, host and port. */
  static nameFor(apiBaseUrl: string, accountId: string): string {
    return `orvu-cache-v1:${new URL(apiBaseUrl).origin}:${accountId}`;
  }

  readonly name: string;
  private readonly db: Promise<IDBDatabase>;

  constructor(name: string, factory: IDBFactory = indexedDB) {
    this.name = name;
    this.db = openDatabase(factory, name);
    // A failed open is reported by every operation; keep it from counting as unhandled.
    this.db.catch(() => {});
  }

  private async run<T>(
    stores: string[],
    mode: IDBTransactionMode,
    work: (tx: IDBTransaction) => IDBRequest<T> | void,
  ): Promise<T | undefined> {
    const db = await this.db;
    const tx = db.transaction(stores, mode);
    const done = transactionDone(tx);
    const request = work(tx);
    const [result] = await Promise.all([request ? requestPromise(request) : undefined, done]);
    return result;
  }

  async loadAll(): Promise<LocalNote[]> {
    const notes = (await this.run([notesStore], "readonly", (tx) => tx.objectStore(notesStore).getAll())) as LocalNote[];
    return shareRepeatedStrings(notes);
  }
  async put(note: LocalNote): Promise<void> {
    await this.run([notesStore], "readwrite", (tx) => tx.objectStore(notesStore).put(note));
  }
  /** One transaction for all: a pull of thousands of notes must not pay one commit per note. */
  async putMany(notes: readonly LocalNote[]): Promise<void> {
    await this.run([notesStore], "readwrite", (tx) => {
      const store = tx.objectStore(notesStore);
      for (const note of notes) store.put(note);
    });
  }
  async delete(key: string): Promise<void> {
    await this.run([notesStore], "readwrite", (tx) => tx.objectStore(notesStore).delete(key));
  }
  async getMeta(key: string): Promise<unknown> {
    return this.run([metaStore], "readonly", (tx) => tx.objectStore(metaStore).get(key));
  }
  async setMeta(key: string, value: unknown): Promise<void> {
    await this.run([metaStore], "readwrite", (tx) => tx.objectStore(metaStore).put(value, key));
  }
  async clear(): Promise<void> {
    await this.run([notesStore, metaStore], "readwrite", (tx) => {
      tx.objectStore(notesStore).clear();
      tx.objectStore(metaStore).clear();
    });
  }
  /** Closes the connection once it is open (tests and teardown). */
  async close(): Promise<void> {
    (await this.db).close();
  }
}

/** The cache for this server and account, or an in-memory one when the page has no IndexedDB. */
export function openNoteRepository(apiBaseUrl: string, accountId: string): NoteRepository {
  if (typeof indexedDB === "undefined") return new MemoryNoteRepository();
  return new IndexedDbNoteRepository(IndexedDbNoteRepository.nameFor(apiBaseUrl, accountId), indexedDB);
}
