import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryNoteRepository } from "../store/repository.ts";
import { NoteStore } from "../store/note-store.ts";
import type { Note } from "../api/contract.ts";
import { NotesTelling } from "./notes-telling.ts";

const serverNote = (i: number): Note =>
  ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    body: `# Note ${i}`,
    pinned: false,
    archived: false,
    trashed: false,
    trashedAt: null,
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    revision: 1,
    role: "owner",
    owner: { id: "u", name: "Ada", isYou: true },
  }) as unknown as Note;

describe("NotesTelling", () => {
  let now = 0;
  let store: NoteStore;
  let telling: NotesTelling;
  let told: number[];
  const settle = () => Promise.resolve().then(() => Promise.resolve());
  const pull = (i: number) => store.batch(() => store.serverUpsert(serverNote(i)), { fromServer: true });

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    now = 0;
    store = new NoteStore(new MemoryNoteRepository(), undefined, { storage: null });
    await store.load();
    telling = new NotesTelling(store, { gapMs: 1000, clock: () => now });
    told = [];
    telling.subscribe(() => told.push(store.all().length));
  });
  afterEach(() => vi.useRealTimers());

  const advance = async (ms: number) => {
    now += ms;
    await vi.advanceTimersByTimeAsync(ms);
    await settle();
  };

  it.each([
    {
      name: "a lone change from the server is told at once",
      steps: async () => {
        pull(1);
        await settle();
      },
      expected: [1],
    },
    {
      name: "the pages of a pull landing within the gap are told once, at its end, with all of them",
      steps: async () => {
        pull(1);
        await settle();
        for (let i = 2; i <= 6; i++) {
          await advance(150);
          pull(i);
          await settle();
        }
        await advance(1000);
      },
      expected: [1, 6],
    },
    {
      name: "a change of the device's own is told at once, even while server pages wait",
      steps: async () => {
        pull(1);
        await settle();
        await advance(100);
        pull(2);
        await settle();
        store.create("# Mine");
        await settle();
        await advance(2000);
      },
      expected: [1, 3],
    },
    {
      name: "a change after a quiet gap is told at once again",
      steps: async () => {
        pull(1);
        await settle();
        await advance(1500);
        pull(2);
        await settle();
      },
      expected: [1, 2],
    },
  ])("$name", async ({ steps, expected }) => {
    await steps();
    expect(told).toEqual(expected);
  });

  it("answers the snapshot told last while only pull pages wait, and the store's once the device changed a note", async () => {
    pull(1);
    await settle();
    const first = telling.getSnapshot();
    expect(first.notes).toHaveLength(1);
    await advance(100);
    pull(2);
    await settle();
    // A render for another reason (a key) meanwhile takes the same snapshot, not the new page.
    expect(telling.getSnapshot()).toBe(first);
    const key = store.all()[1]!.key;
    store.markOpened(key);
    await settle();
    expect(telling.getSnapshot().notes.map((n) => n.key)).toEqual(store.all().map((n) => n.key));
    expect(telling.getSnapshot()).toBe(store.getSnapshot());
    await advance(1000);
    expect(told).toEqual([1, 2]);
    expect(telling.getSnapshot()).toBe(store.getSnapshot());
  });

  it("lets go of the store when its last listener leaves", async () => {
    const other = new NotesTelling(store, { gapMs: 1000, clock: () => now });
    const heard: number[] = [];
    const leave = other.subscribe(() => heard.push(1));
    pull(1);
    await settle();
    pull(2);
    await settle();
    leave();
    await advance(2000);
    expect(heard).toEqual([1]);
  });
});
