import { afterEach, describe, expect, it, vi } from "vitest";
import { forgetDeviceIdForTests, getDeviceId } from "./device-id.ts";

function storage(initial: Record<string, string> = {}, failing = false) {
  const data = new Map(Object.entries(initial));
  const fail = () => {
    if (failing) throw new Error("denied");
  };
  return {
    data,
    getItem: (k: string) => (fail(), data.get(k) ?? null),
    setItem: (k: string, v: string) => (fail(), void data.set(k, v)),
  };
}

const uuid = /^[0-9a-f-]{36}$/;
afterEach(() => {
  forgetDeviceIdForTests();
  vi.unstubAllGlobals();
});

describe("getDeviceId", () => {
  const cases = [
    { name: "7 characters are replaced", stored: "abcdefg", kept: false },
    { name: "a space is replaced", stored: "abcd efgh", kept: false },
    { name: "64 characters are kept", stored: "a".repeat(64), kept: true },
    { name: "65 characters are replaced", stored: "a".repeat(65), kept: false },
    { name: "dots, underscores and hyphens are kept", stored: "a.b_c-d.e", kept: true },
  ];
  it.each(cases)("$name", ({ stored, kept }) => {
    const local = storage({ "orvu.device-id.v1": stored });
    vi.stubGlobal("localStorage", local);
    const id = getDeviceId();
    if (kept) expect(id).toBe(stored);
    else {
      expect(id).toMatch(uuid);
      expect(local.data.get("orvu.device-id.v1")).toBe(id);
    }
  });

  it("without local storage keeps one id until reload", () => {
    vi.stubGlobal("localStorage", storage({}, true));
    const first = getDeviceId();
    expect(first).toMatch(uuid);
    expect(getDeviceId()).toBe(first);
    forgetDeviceIdForTests();
    expect(getDeviceId()).not.toBe(first);
  });
});
