import { describe, expect, it } from "vitest";
import { checkedPresenceUser, colorLight, fnv1a, presenceUser } from "./presence-user.ts";

describe("fnv1a", () => {
  it.each([
    { text: "", hash: 2166136261, index: 5 },
    { text: "a", hash: 468965076, index: 4 },
    { text: "foobar", hash: Math.abs(0xbf9cf968 | 0), index: Math.abs(0xbf9cf968 | 0) % 8 },
  ])("$text → $hash", ({ text, hash, index }) => {
    expect(fnv1a(text)).toBe(hash);
    expect(fnv1a(text) % 8).toBe(index);
  });
});

describe("colorLight", () => {
  it.each([
    { color: "#1F5FD1", light: "#1F5FD138" },
    { color: "#abc", light: "#abc" },
    { color: "#1F5FD1CC", light: "#1F5FD1CC" },
    { color: "red", light: "red" },
  ])("$color → $light", ({ color, light }) => expect(colorLight(color)).toBe(light));
});

describe("presenceUser", () => {
  it.each([
    { name: "index 4 is vermilion on light", args: [4, {}], color: "#BF3A0C", label: "#FFFFFF", kind: "human" },
    { name: "dark appearance", args: [0, { appearance: "dark" }], color: "#7DA8FF", label: "#111310", kind: "human" },
    { name: "wraps past eight", args: [9, {}], color: "#0B7470", label: "#FFFFFF", kind: "human" },
    { name: "agent on light", args: [3, { kind: "agent" }], color: "#525568", label: "#FFFFFF", kind: "agent" },
    { name: "agent on dark", args: [3, { kind: "agent", appearance: "dark" }], color: "#B7B9CC", label: "#111310", kind: "agent" },
  ] as const)("$name", ({ args, color, label, kind }) => {
    const user = presenceUser("Ada", args[0], args[1]);
    expect(user).toEqual({ name: "Ada", color, colorLight: `${color}38`, labelColor: label, kind });
  });

  it("carries the id only when given", () => {
    expect(presenceUser("Ada", 1, { id: "u1" }).id).toBe("u1");
    expect("id" in presenceUser("Ada", 1)).toBe(false);
  });
});

describe("checkedPresenceUser", () => {
  const fallback = presenceUser("Eve", fnv1a("e1")).color;
  it.each([
    { name: "six digits kept", raw: { name: "Eve", id: "e1", kind: "human", color: "#112233" }, color: "#112233", light: "#11223338" },
    { name: "eight digits kept", raw: { name: "Eve", id: "e1", kind: "human", color: "#112233AA", colorLight: "#11223322" }, color: "#112233AA", light: "#11223322" },
    { name: "css injection replaced", raw: { name: "Eve", id: "e1", kind: "human", color: "red; background-image:url(https://x.test/t.png)" }, color: fallback, light: `${fallback}38` },
    { name: "hostile colorLight replaced", raw: { name: "Eve", id: "e1", kind: "human", color: "#112233", colorLight: "#000;background:url(https://x.test)" }, color: "#112233", light: "#11223338" },
    { name: "named colour replaced", raw: { name: "Eve", id: "e1", kind: "human", color: "red" }, color: fallback, light: `${fallback}38` },
    { name: "id optional, colour by name", raw: { name: "Eve", kind: "human" }, color: presenceUser("Eve", fnv1a("Eve")).color, light: `${presenceUser("Eve", fnv1a("Eve")).color}38` },
  ])("$name", ({ raw, color, light }) => {
    expect(checkedPresenceUser(raw)).toMatchObject({ name: "Eve", color, colorLight: light });
  });

  it.each([{ raw: null }, { raw: "Eve" }, { raw: { name: 3 } }, { raw: { name: "Eve", kind: "robot" } }, { raw: { name: "Eve", color: 7 } }])(
    "refuses $raw",
    ({ raw }) => expect(checkedPresenceUser(raw)).toBeNull(),
  );
});
