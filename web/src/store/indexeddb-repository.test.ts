import { describe, expect, it } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { IndexedDbNoteRepository } from "./indexeddb-repository.ts";
import { localNote } from "./test-fixtures.ts";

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
