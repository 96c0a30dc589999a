import { describe, expect, it } from "vitest";
import { createNudgeMemory, nudgeMemoryKey } from "./nudge-memory";
import { appLinks, nudgeDevice, nudgeForm, shouldShowNudge } from "./nudge-rules";

const shared = { serverId: "n-1", ownerIsYou: false, trashed: false };
const browser = { signInKind: "dev", inShell: false, seen: () => false };

describe("whether the nudge shows", () => {
  it.each([
    { name: "a note shared with the user in a plain browser", note: shared, context: browser, expected: true },
    { name: "inside the shell", note: shared, context: { ...browser, inShell: true }, expected: false },
    { name: "another sign-in", note: shared, context: { ...browser, signInKind: "oauth" }, expected: false },
    { name: "an owned note", note: { ...shared, ownerIsYou: true }, context: browser, expected: false },
    { name: "a note without a server id", note: { ...shared, serverId: null }, context: browser, expected: false },
    { name: "a note in the trash", note: { ...shared, trashed: true }, context: browser, expected: false },
    { name: "a note seen before", note: shared, context: { ...browser, seen: (id: string) => id === "n-1" }, expected: false },
    { name: "no note", note: null, context: browser, expected: false },
  ])("$name: $expected", ({ note, context, expected }) => {
    expect(shouldShowNudge(note, context)).toBe(expected);
  });
});

describe("device and form", () => {
  it.each([
    { ua: "Mozilla/5.0 (Linux; android 14; Pixel 8)", touch: 5, expected: "android" },
    { ua: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", touch: 5, expected: "ios" },
    { ua: "Mozilla/5.0 (iPod touch; CPU iPhone OS 12_0 like Mac OS X)", touch: 5, expected: "ios" },
    // iPadOS asks for the desktop site: only its touch points give it away.
    { ua: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", touch: 5, expected: "ios" },
    { ua: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", touch: 0, expected: "desktop" },
    { ua: "Mozilla/5.0 (X11; Linux x86_64)", touch: 0, expected: "desktop" },
  ] as const)("$ua with $touch touch points → $expected", ({ ua, touch, expected }) => {
    expect(nudgeDevice(ua, touch)).toBe(expected);
  });
  it("is a banner only on a wide desktop", () => {
    expect(nudgeForm("desktop", false)).toBe("banner");
    expect(nudgeForm("desktop", true)).toBe("sheet");
    expect(nudgeForm("ios", false)).toBe("sheet");
    expect(nudgeForm("android", false)).toBe("sheet");
  });
});

describe("app links", () => {
  const settings = {
    appStoreUrl: "https://apps.example/orvu",
    playStoreUrl: "https://play.example/details?id=app.x&hl=en",
    androidPackage: "app.x",
    siteOrigin: "https://orvu.example",
  };
  it.each([
    { device: "ios", open: "orvu://note/a%2Fb%20c", store: "https://apps.example/orvu", label: "Get Orvu on the App Store" },
    {
      device: "android",
      open: "intent://note/a%2Fb%20c#Intent;scheme=orvu;package=app.x;S.browser_fallback_url=https%3A%2F%2Fplay.example%2Fdetails%3Fid%3Dapp.x%26hl%3Den;end",
      store: "https://play.example/details?id=app.x&hl=en",
      label: "Get Orvu on Google Play",
    },
    { device: "desktop", open: "orvu://note/a%2Fb%20c", store: "https://orvu.example/download/", label: "Get Orvu" },
  ] as const)("$device", ({ device, open, store, label }) => {
    expect(appLinks("a/b c", device, settings)).toEqual({ open, store, storeLabel: label });
  });
});

class FakeStorage implements Pick<Storage, "getItem" | "setItem"> {
  values = new Map<string, string>();
  refuse = false;
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.refuse) throw new DOMException("full", "QuotaExceededError");
    this.values.set(key, value);
  }
}

describe("seen memory", () => {
  const stored = (storage: FakeStorage) => JSON.parse(storage.getItem(nudgeMemoryKey) ?? "null");

  it("keeps the newest 200 ids, oldest first, and a repeat changes nothing", () => {
    const storage = new FakeStorage();
    const memory = createNudgeMemory(storage as unknown as Storage);
    for (let i = 1; i <= 200; i++) memory.remember(`id-${i}`);
    memory.remember("id-5");
    expect(stored(storage)).toHaveLength(200);
    expect(stored(storage)[4]).toBe("id-5");
    memory.remember("id-201");
    const list = stored(storage);
    expect(list).toHaveLength(200);
    expect(list[0]).toBe("id-2");
    expect(list.at(-1)).toBe("id-201");
    // A new page reads what this one wrote; the dropped id is not seen there.
    const later = createNudgeMemory(storage as unknown as Storage);
    expect(later.has("id-201")).toBe(true);
    expect(later.has("id-1")).toBe(false);
  });

  it("counts an id as seen for the page when the write is refused or there is no storage", () => {
    const storage = new FakeStorage();
    storage.refuse = true;
    const memory = createNudgeMemory(storage as unknown as Storage);
    memory.remember("n-1");
    expect(memory.has("n-1")).toBe(true);
    expect(storage.getItem(nudgeMemoryKey)).toBeNull();
    const none = createNudgeMemory(null);
    none.remember("n-2");
    expect(none.has("n-2")).toBe(true);
  });

  it.each([
    { name: "malformed", value: "[not json" },
    { name: "not a list", value: '{"a":1}' },
    { name: "with non-strings", value: '[1, null, "n-1", {"id": "x"}]' },
  ])("reads a $name value as what strings it holds", ({ value }) => {
    const storage = new FakeStorage();
    storage.values.set(nudgeMemoryKey, value);
    const memory = createNudgeMemory(storage as unknown as Storage);
    expect(memory.has("x")).toBe(false);
    memory.remember("n-2");
    expect(stored(storage).filter((id: string) => id !== "n-1")).toEqual(["n-2"]);
  });
});
