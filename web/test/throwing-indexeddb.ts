// An IndexedDB (fake-indexeddb) whose object-store `put` can be made to throw the platform's
// QuotaExceededError, as a full disk does, for the records a test chooses.
import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { IndexedDbNoteRepository } from "../src/store/indexeddb-repository.ts";
import type { LocalNote } from "../src/store/local-note.ts";

export const quotaMessage = "The quota has been exceeded.";

export function throwingIndexedDb(name = "orvu-cache-v1:http://127.0.0.1:1:ada") {
  const factory = new IDBFactory();
  let failing: ((note: LocalNote) => boolean) | null = null;
  const original = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function put(this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    if (failing?.(value as LocalNote)) throw new DOMException(quotaMessage, "QuotaExceededError");
    return original.call(this, value, key);
  } as typeof original;
  const repositories: IndexedDbNoteRepository[] = [];
  return {
    /** A connection to the database, as a page opening it (again) would make. */
    open() {
      const repository = new IndexedDbNoteRepository(name, factory as unknown as globalThis.IDBFactory);
      repositories.push(repository);
      return repository;
    },
    /** Every `put` of a record that `when` picks (default: all) throws from now on. */
    fail(when: (note: LocalNote) => boolean = () => true) {
      failing = when;
    },
    heal() {
      failing = null;
    },
    async restore() {
      IDBObjectStore.prototype.put = original;
      for (const repository of repositories) await repository.close().catch(() => {});
    },
  };
}
