import { describe, expect, it } from "vitest";
import { peersChanged, peersOf, type Peer } from "./peers.ts";
import { fnv1a, presenceUser } from "./presence-user.ts";

const me = 1;
const states = (entries: [number, unknown][]) => new Map(entries.map(([id, user]) => [id, user === undefined ? {} : { user }]));

describe("peersOf", () => {
  it.each([
    { name: "this window is skipped", input: [[1, { name: "Me", id: "u0", kind: "human", color: "#111111" }]], ids: [] },
    { name: "the signed-in user elsewhere is skipped", input: [[2, { name: "Me", id: "me-id", kind: "human", color: "#111111" }]], ids: [] },
    { name: "no user.name, no peer", input: [[2, undefined], [3, { id: "x", kind: "human" }], [4, { name: "", kind: "human" }]], ids: [] },
    {
      name: "same id twice: the first wins",
      input: [[2, { name: "Bo", id: "bo", kind: "human", color: "#222222" }], [3, { name: "Bo", id: "bo", kind: "human", color: "#333333" }]],
      ids: ["bo"],
    },
    { name: "no id: the client number", input: [[7, { name: "Cy", kind: "human", color: "#444444" }]], ids: ["client-7"] },
  ] as { name: string; input: [number, unknown][]; ids: string[] }[])("$name", ({ input, ids }) => {
    expect(peersOf(states(input), me, "me-id", "light").map((p) => p.id)).toEqual(ids);
  });

  it("reads kind and colour, with the id's colour for a missing or unsafe one", () => {
    const peers = peersOf(
      states([
        [2, { name: "Bo’s agent", id: "a1", kind: "agent", color: "#525568" }],
        [3, { name: "Eve", id: "eve", kind: "human", color: "url(https://x.test/t)" }],
        [4, { name: "Cy", kind: "human" }],
      ]),
      me,
      null,
      "dark",
    );
    expect(peers).toEqual([
      { clientId: 2, id: "a1", name: "Bo’s agent", kind: "agent", color: "#525568" },
      { clientId: 3, id: "eve", name: "Eve", kind: "human", color: presenceUser("Eve", fnv1a("eve"), { appearance: "dark" }).color },
      { clientId: 4, id: "client-4", name: "Cy", kind: "human", color: presenceUser("Cy", fnv1a("client-4"), { appearance: "dark" }).color },
    ]);
  });
});

describe("peersChanged", () => {
  const peer = (id: string, color = "#111111", name = id): Peer => ({ clientId: 1, id, name, kind: "human", color });
  it.each([
    { name: "same", old: [peer("a")], next: [peer("a")], changed: false },
    { name: "a renamed peer alone is no change", old: [peer("a")], next: [peer("a", "#111111", "Other")], changed: false },
    { name: "length", old: [peer("a")], next: [peer("a"), peer("b")], changed: true },
    { name: "order", old: [peer("a"), peer("b")], next: [peer("b"), peer("a")], changed: true },
    { name: "colour", old: [peer("a")], next: [peer("a", "#222222")], changed: true },
  ])("$name", ({ old, next, changed }) => expect(peersChanged(old, next)).toBe(changed));
});
