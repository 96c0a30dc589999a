import { describe, expect, it, vi } from "vitest";
import type { RelayMessage } from "../shell/relay-message.ts";
import { chordToString, parseChord, type KeyEventLike, type ShortcutPlatform } from "./chord.ts";
import { ShortcutStore, type ShortcutStorage } from "./store.ts";

function memoryStorage(initial: Record<string, string> = {}): ShortcutStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

function fakeRelay() {
  const listeners = new Set<(m: RelayMessage) => void>();
  return {
    post: vi.fn(),
    on: (listener: (m: RelayMessage) => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    deliver: (message: RelayMessage) => listeners.forEach((l) => l(message)),
    listenerCount: () => listeners.size,
  };
}

const record = (bindings: Record<string, unknown>, over: Record<string, unknown> = {}) => JSON.stringify({ version: 1, platform: "other", bindings, ...over });

function storeOf(options: { stored?: string; platform?: ShortcutPlatform; web?: boolean; storage?: ShortcutStorage | null } = {}) {
  const storage = memoryStorage(options.stored ? { "orvu.shortcuts": options.stored } : {});
  const relay = fakeRelay();
  const store = new ShortcutStore({ platform: options.platform ?? "other", web: options.web ?? false, relay, storage: options.storage === undefined ? storage : options.storage });
  const combo = (id: string) => {
    const c = store.combo(id);
    return c ? chordToString(c) : null;
  };
  const stored = () => {
    const text = storage.data.get("orvu.shortcuts");
    return text === undefined ? undefined : JSON.parse(text);
  };
  return { store, storage, relay, combo, stored };
}

const c = (text: string) => parseChord(text)!;

describe("ShortcutStore", () => {
  it("starts from the defaults of its platform and mode", () => {
    expect(storeOf().combo("sidebar")).toBe("Mod-Shift-1");
    expect(storeOf().combo("editor.foldAll")).toBe("Mod-Alt-[");
    expect(storeOf({ platform: "mac" }).combo("sidebar")).toBe("Mod-Ctrl-S");
    expect(storeOf({ platform: "mac" }).combo("editor.foldAll")).toBe("Ctrl-Alt-[");
    const web = storeOf({ web: true });
    expect([web.combo("newNote"), web.combo("editor.task")]).toEqual(["Mod-Alt-N", null]);
    expect(storeOf().store.get().editor).toMatchObject({ bold: "Ctrl-b", foldAll: "Ctrl-Alt-[", task: "Ctrl-Shift-t" });
    expect(storeOf({ platform: "mac" }).store.get().editor).toMatchObject({ bold: "Meta-b", foldAll: "Ctrl-Alt-[" });
  });

  it("keeps only overrides, and removes the key when none is left", () => {
    const { store, stored, relay } = storeOf();
    store.set({ pin: c("Mod-Alt-P") });
    expect(stored()).toEqual({ version: 1, platform: "other", bindings: { pin: "Mod-Alt-P" } });
    expect(relay.post).toHaveBeenLastCalledWith({ type: "shortcuts-changed" });
    store.set({ pin: c("Mod-Shift-P") });
    expect(stored()).toBeUndefined();
    expect(store.get().custom.size).toBe(0);
    store.set({ exportNotes: null });
    expect(stored()).toBeUndefined();
  });

  it("displaces a default taken by a clashing command, and gives it back", () => {
    const { store, combo } = storeOf();
    store.set({ pin: c("Mod-Alt-F"), findInNote: null });
    store.reset("findInNote");
    expect(combo("findInNote")).toBeNull();
    expect(store.get().displaced).toEqual({ findInNote: "pin" });
    store.reset("pin");
    expect(combo("findInNote")).toBe("Mod-Alt-F");
    expect(store.get().displaced).toEqual({});
  });

  it("lets an app command share an editor command's key", () => {
    const { store, combo } = storeOf();
    store.set({ pin: c("Mod-B") });
    expect([combo("pin"), combo("editor.bold")]).toEqual(["Mod-B", "Mod-B"]);
    const ctrlB: KeyEventLike = { key: "b", code: "KeyB", ctrlKey: true, metaKey: false, altKey: false, shiftKey: false };
    expect(store.commandFor(ctrlB)).toBe("pin");
    expect(store.commandFor({ ...ctrlB, key: "i", code: "KeyI" })).toBeNull();
  });

  it.each([
    {
      name: "a newer record loads nothing and is read-only until the next save",
      stored: record({ pin: "Mod-Alt-P" }, { version: 2 }),
      loaded: { readOnly: true, custom: [] },
      afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } },
    },
    {
      name: "another platform's record loads nothing and is overwritten",
      stored: record({ pin: "Mod-Alt-P" }, { platform: "mac" }),
      loaded: { readOnly: false, custom: [] },
      afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } },
    },
    {
      name: "unknown ids are written back",
      stored: record({ "from.a.newer.build": "Mod-J", "gone": null, pin: "Mod-Alt-P" }),
      loaded: { readOnly: false, custom: ["pin"] },
      afterSave: { version: 1, platform: "other", bindings: { "from.a.newer.build": "Mod-J", gone: null, pin: "Mod-Alt-P", share: "Mod-Alt-Q" } },
    },
    {
      name: "the second of two app commands on one chord is dropped",
      stored: record({ pin: "Mod-Alt-P", archive: "Mod-Alt-P" }),
      loaded: { readOnly: false, custom: ["pin"] },
      afterSave: { version: 1, platform: "other", bindings: { pin: "Mod-Alt-P", share: "Mod-Alt-Q" } },
    },
    {
      name: "bad entries are dropped one by one",
      stored: record({ pin: "Mod-Z", archive: "Ctrl-K", comment: 3, history: "nonsense", share: null, "odd.value": 4 }),
      loaded: { readOnly: false, custom: ["share"] },
      afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } },
    },
    { name: "an id over 64 characters spoils the record", stored: record({ pin: "Mod-Alt-P", [`x${"y".repeat(64)}`]: "Mod-J" }), loaded: { readOnly: false, custom: [] }, afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } } },
    { name: "not JSON", stored: "{", loaded: { readOnly: false, custom: [] }, afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } } },
    { name: "a fractional version", stored: record({ pin: "Mod-Alt-P" }, { version: 1.5 }), loaded: { readOnly: false, custom: [] }, afterSave: { version: 1, platform: "other", bindings: { share: "Mod-Alt-Q" } } },
  ])("$name", ({ stored: text, loaded, afterSave }) => {
    const { store, stored } = storeOf({ stored: text });
    expect({ readOnly: store.get().readOnly, custom: [...store.get().custom] }).toEqual(loaded);
    store.set({ share: c("Mod-Alt-Q") });
    expect(store.get().readOnly).toBe(false);
    expect(stored()).toEqual(afterSave);
  });

  it("forgets kept unknown entries only on reset all", () => {
    const { store, stored } = storeOf({ stored: record({ "from.a.newer.build": "Mod-J" }) });
    store.reset("pin");
    expect(stored()?.bindings).toEqual({ "from.a.newer.build": "Mod-J" });
    store.resetAll();
    expect(stored()).toBeUndefined();
  });

  it("follows another window's save, and reparses only a changed text", () => {
    const { store, storage, relay, combo } = storeOf();
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.get();
    relay.deliver({ type: "shortcuts-changed" });
    expect(listener).not.toHaveBeenCalled();
    expect(store.get()).toBe(before);
    storage.setItem("orvu.shortcuts", record({ pin: "Mod-Alt-P" }));
    relay.deliver({ type: "sync-now" });
    expect(listener).not.toHaveBeenCalled();
    relay.deliver({ type: "shortcuts-changed" });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(combo("pin")).toBe("Mod-Alt-P");
    store.reload();
    expect(listener).toHaveBeenCalledTimes(1);
    store.dispose();
    expect(relay.listenerCount()).toBe(0);
  });

  it("works on storage that throws, as if it were empty", () => {
    const throwing: ShortcutStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    };
    const { store, combo, relay } = storeOf({ storage: throwing });
    expect(combo("pin")).toBe("Mod-Shift-P");
    store.set({ pin: c("Mod-Alt-P") });
    expect(combo("pin")).toBe("Mod-Alt-P");
    expect(relay.post).toHaveBeenCalledTimes(1);
    store.resetAll();
    expect(combo("pin")).toBe("Mod-Shift-P");
    expect(storeOf({ storage: null }).combo("pin")).toBe("Mod-Shift-P");
  });

  it("keeps the snapshot object until something changes", () => {
    const { store } = storeOf();
    const first = store.get();
    expect(store.get()).toBe(first);
    store.set({ pin: c("Mod-Alt-P") });
    expect(store.get()).not.toBe(first);
  });
});
