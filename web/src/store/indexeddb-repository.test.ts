import { describe, expect, it } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { IndexedDbNoteRepository } from "./indexeddb-repository.ts";
import { NoteStore } from "./note-store.ts";
import { localNote } from "./test-fixtures.ts";

// A record as this version of the app writes it; caches already on users' disks look like this.
const storedRecord = {
  key: "4b8e2f1a-6c3d-4e5f-9a7b-8c9d0e1f2a3b",
  serverId: "0b6f4c1e-2d3a-4f5b-8c7d-9e0a1b2c3d4e",
  body: "# Groceries\n- milk",
  pinned: true,
  archived: false,
  trashed: false,
  createdAt: "2026-02-01T08:00:00.000Z",
  updatedAt: "2026-02-03T09:30:00.000Z",
  trashedAt: null,
  revision: 4,
  baseBody: "# Groceries",
  role: "editor",
  ownerName: "Bo Marsh",
  ownerIsYou: false,
  sharedWithMe: true,
  openedAt: "2026-02-03T09:00:00.000Z",
  pending: { body: true, trash: "restore" },
};

describe("IndexedDbNoteRepository", () => {
  it("names one database per server origin and account", () => {
    expect(IndexedDbNoteRepository.nameFor("https://Notes.Example.com:8443/base/path/", "u1")).toBe(
      "orvu-cache-v1:https://notes.example.com:8443:u1",
    );
    expect(IndexedDbNoteRepository.nameFor("https://notes.example.com:443/", "u2")).toBe(
      "orvu-cache-v1:https://notes.example.com:u2",
    );
  });

  it("stores whole records in key order, deletes, keeps meta and clears both stores", async () => {
    const factory = new IDBFactory();
    const repo = new IndexedDbNoteRepository("orvu-cache-v1:http://x:u", factory);
    const b = localNote({ key: "b", pending: { body: true, trash: "restore" } });
    await repo.put(b);
    await repo.put(localNote({ key: "a" }));
    await repo.delete("missing");
    await repo.setMeta("cursor", { at: 3 });
    expect((await repo.loadAll()).map((n) => n.key)).toEqual(["a", "b"]);
    expect((await repo.loadAll())[1]).toEqual(b);
    expect(await repo.getMeta("cursor")).toEqual({ at: 3 });
    expect(await repo.getMeta("none")).toBeUndefined();
    await repo.delete("a");
    await repo.close();

    // A second page of the same origin sees what the first committed.
    const again = new IndexedDbNoteRepository("orvu-cache-v1:http://x:u", factory);
    expect((await again.loadAll()).map((n) => n.key)).toEqual(["b"]);
    await again.clear();
    expect(await again.loadAll()).toEqual([]);
    expect(await again.getMeta("cursor")).toBeUndefined();
    await again.close();
  });

  it("loads a stored record of this version unchanged", async () => {
    const factory = new IDBFactory();
    const name = "orvu-cache-v1:https://notes.example.com:acct";
    await new Promise<void>((resolve) => {
      const request = factory.open(name, 1);
      request.onupgradeneeded = () => {
        request.result.createObjectStore("notes", { keyPath: "key" }).put(storedRecord);
        request.result.createObjectStore("meta");
      };
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    const store = new NoteStore(new IndexedDbNoteRepository(name, factory));
    await store.load();
    expect(store.get(storedRecord.key)).toEqual(storedRecord);
    expect(store.byServerId(storedRecord.serverId)?.key).toBe(storedRecord.key);
    expect(store.pendingCount()).toBe(1);
  });

  it("fails every operation with the platform's error when the database cannot be opened", async () => {
    const factory = new IDBFactory();
    await new Promise<void>((resolve) => {
      const request = factory.open("newer", 2);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    const repo = new IndexedDbNoteRepository("newer", factory);
    await expect(repo.loadAll()).rejects.toMatchObject({ name: "VersionError" });
    await expect(repo.put(localNote())).rejects.toMatchObject({ name: "VersionError" });
  });
});
