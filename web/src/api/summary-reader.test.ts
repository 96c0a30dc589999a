// The pull's quick summary and note readers against zod's NoteSummary and Note: it may take an item only when zod
// takes it and gives back the same thing, and must leave to zod whatever zod would strip or refuse.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { Note, NoteSummary } from "./contract.ts";
import { readNote, readNoteSummary } from "./summary-reader.ts";

const valid = {
  id: "0b6f1e7a-3c1d-4e5f-9a7b-1c2d3e4f5a6b",
  ownerId: "8a4e2b1c-5d6f-4a7b-8c9d-0e1f2a3b4c5d",
  owner: { name: "Ann", isYou: true },
  title: "Groceries",
  tags: ["home", "a/b"],
  pinned: false,
  archived: false,
  trashed: true,
  archivedAt: null,
  trashedAt: "2026-03-01T10:00:05.300Z",
  createdAt: "2026-02-28T09:00:00Z",
  updatedAt: "2026-03-01T10:00:05Z",
  revision: 3,
  contentHash: "h1",
  role: "owner",
  excerpt: "milk, eggs",
};

// Values a server might send in any field: the right ones for some field, and wrong ones.
const anyValue = fc.oneof(
  fc.constantFrom<unknown>(
    null,
    undefined,
    true,
    0,
    1,
    -1,
    1.5,
    2 ** 53,
    Number.NaN,
    "",
    "x",
    "viewer",
    "editor ",
    "00000000-0000-0000-0000-000000000000",
    "0b6f1e7a-3c1d-7e5f-9a7b-1c2d3e4f5a6b",
    "0b6f1e7a-3c1d-9e5f-9a7b-1c2d3e4f5a6b",
    "2026-02-29T00:00:00Z",
    "2024-02-29T23:59:59.1Z",
    "2026-03-01T10:00Z",
    [],
    ["a", 1],
    {},
    { name: "Bo", isYou: false },
    { name: "Bo", isYou: false, extra: 1 },
    { name: "Bo" },
  ),
  fc.string(),
  fc.integer(),
);

const mutation = fc.array(
  fc.oneof(
    fc.record({ kind: fc.constant("set" as const), key: fc.constantFrom(...Object.keys(valid), "extra"), value: anyValue }),
    fc.record({ kind: fc.constant("drop" as const), key: fc.constantFrom(...Object.keys(valid)) }),
  ),
  { maxLength: 3 },
);

const { excerpt: _excerpt, ...sharedFields } = valid;
const validNote = { ...sharedFields, body: "# Groceries\nmilk, eggs" };

const noteMutation = fc.array(
  fc.oneof(
    fc.record({ kind: fc.constant("set" as const), key: fc.constantFrom(...Object.keys(validNote), "extra", "excerpt"), value: anyValue }),
    fc.record({ kind: fc.constant("drop" as const), key: fc.constantFrom(...Object.keys(validNote)) }),
  ),
  { maxLength: 3 },
);

function mutated(changes: readonly { kind: "set" | "drop"; key: string; value?: unknown }[], from: object = valid): unknown {
  const item: Record<string, unknown> = structuredClone(from) as Record<string, unknown>;
  for (const change of changes) {
    if (change.kind === "drop") delete item[change.key];
    else item[change.key] = change.value;
  }
  return item;
}

describe("readNoteSummary", () => {
  it("takes a summary exactly as the schema has it, without a copy", () => {
    const item = structuredClone(valid);
    expect(readNoteSummary(item)).toBe(item);
  });

  it.each<[string, unknown]>([
    ["a field the schema does not know (zod strips it)", { ...valid, shareCount: 2 }],
    ["an owner with a field more", { ...valid, owner: { ...valid.owner, avatar: "x" } }],
    ["a revision of 0", { ...valid, revision: 0 }],
    ["a timestamp without seconds", { ...valid, updatedAt: "2026-03-01T10:00Z" }],
    ["an id that is no UUID", { ...valid, id: "n1" }],
    ["an unknown role", { ...valid, role: "admin" }],
    ["a tag that is no text", { ...valid, tags: ["a", 2] }],
    ["a missing excerpt", (({ excerpt: _e, ...rest }) => rest)(valid)],
    ["an array", [valid]],
    ["null", null],
  ])("leaves %s to zod", (_name, item) => {
    expect(readNoteSummary(item)).toBeNull();
  });

  it("takes an item only when zod takes it, as zod gives it back", () => {
    fc.assert(
      fc.property(mutation, (changes) => {
        const item = mutated(changes);
        const read = readNoteSummary(item);
        if (read === null) return;
        const parsed = NoteSummary.safeParse(item);
        expect(parsed.success).toBe(true);
        expect(read).toStrictEqual(parsed.data);
      }),
      { numRuns: 3000 },
    );
  });

  it("takes every item zod gives back unchanged", () => {
    fc.assert(
      fc.property(mutation, (changes) => {
        const item = mutated(changes);
        const parsed = NoteSummary.safeParse(item);
        if (!parsed.success) return;
        const unchanged = JSON.stringify(Object.entries(parsed.data).sort()) === JSON.stringify(Object.entries(item as object).sort());
        if (unchanged) expect(readNoteSummary(item)).toBe(item);
      }),
      { numRuns: 3000 },
    );
  });
});

describe("readNote", () => {
  it("takes a note exactly as the schema has it, without a copy, and leaves a summary to zod", () => {
    const item = structuredClone(validNote);
    expect(readNote(item)).toBe(item);
    expect(readNote(structuredClone(valid))).toBeNull();
  });

  it("takes an item only when zod takes it, as zod gives it back, and every item zod gives back unchanged", () => {
    fc.assert(
      fc.property(noteMutation, (changes) => {
        const item = mutated(changes, validNote);
        const read = readNote(item);
        const parsed = Note.safeParse(item);
        if (read !== null) {
          expect(parsed.success).toBe(true);
          expect(read).toStrictEqual(parsed.data);
        }
        if (!parsed.success) return;
        const unchanged = JSON.stringify(Object.entries(parsed.data).sort()) === JSON.stringify(Object.entries(item as object).sort());
        if (unchanged) expect(read).toBe(item);
      }),
      { numRuns: 3000 },
    );
  });
});
