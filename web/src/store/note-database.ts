// The note cache's IndexedDB database as both the page and the write worker open it, and the
// writes either of them makes. Nothing here touches the page: the worker imports it too.
import type { LocalNote } from "./local-note.ts";

export const notesStore = "notes";
export const metaStore = "meta";

/** One write to the database, as plain data so that it can be posted to the write worker. */
export type NoteWrite =
  | { readonly op: "put"; readonly note: LocalNote }
  | { readonly op: "putMany"; readonly notes: readonly LocalNote[] }
  | { readonly op: "delete"; readonly key: string }
  | { readonly op: "setMeta"; readonly key: string; readonly value: unknown }
  | { readonly op: "clear" };

export function requestPromise<T>(request: IDBRequest<T>): Promise<T> {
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

export function openDatabase(factory: IDBFactory, name: string): Promise<IDBDatabase> {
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

/** Runs `work` in one transaction; resolves with its request's result once the transaction is committed. */
export async function runTransaction<T>(
  db: IDBDatabase,
  stores: string[],
  mode: IDBTransactionMode,
  work: (tx: IDBTransaction) => IDBRequest<T> | void,
): Promise<T | undefined> {
  const tx = db.transaction(stores, mode);
  const done = transactionDone(tx);
  let request: IDBRequest<T> | void;
  try {
    request = work(tx);
  } catch (error) {
    // A record that cannot be stored (a DataCloneError) must not leave a transaction behind.
    done.catch(() => {});
    tx.abort();
    throw error;
  }
  const [result] = await Promise.all([request ? requestPromise(request) : undefined, done]);
  return result;
}

/**
 * Makes one write in its own transaction. Transactions of one connection over the same stores
 * run in the order they were made, so writes made in order land in order.
 */
export async function applyWrite(db: IDBDatabase, write: NoteWrite): Promise<void> {
  switch (write.op) {
    case "put":
      await runTransaction(db, [notesStore], "readwrite", (tx) => tx.objectStore(notesStore).put(write.note));
      return;
    case "putMany":
      // One transaction for all: a pull of thousands of notes must not pay one commit per note.
      await runTransaction(db, [notesStore], "readwrite", (tx) => {
        const store = tx.objectStore(notesStore);
        for (const note of write.notes) store.put(note);
      });
      return;
    case "delete":
      await runTransaction(db, [notesStore], "readwrite", (tx) => tx.objectStore(notesStore).delete(write.key));
      return;
    case "setMeta":
      await runTransaction(db, [metaStore], "readwrite", (tx) => tx.objectStore(metaStore).put(write.value, write.key));
      return;
    case "clear":
      await runTransaction(db, [notesStore, metaStore], "readwrite", (tx) => {
        tx.objectStore(notesStore).clear();
        tx.objectStore(metaStore).clear();
      });
      return;
  }
}
