// The list's automatic selection and its empty states.
import { describe, expect, it } from "vitest";
import { localNote } from "../../store/test-fixtures.ts";
import type { ListItem } from "../library";
import { automaticSelection } from "./note-list";
import { emptyStateOf } from "./empty-state";

const items = (...keys: string[]) => keys.map((key) => ({ note: localNote({ key }), derived: {}, matches: 0 }) as unknown as ListItem);

describe("automaticSelection", () => {
  it.each([
    { name: "nothing selected picks the top", list: ["a", "b"], selected: null, automatic: null, synced: true, expected: "a" },
    { name: "a hidden selection is replaced", list: ["a", "b"], selected: "gone", automatic: null, synced: true, expected: "a" },
    { name: "an empty list selects nothing", list: [], selected: "gone", automatic: null, synced: true, expected: null },
    { name: "nothing to do on an empty list with no selection", list: [], selected: null, automatic: null, synced: true, expected: undefined },
    { name: "before the first pull an automatic choice follows the top", list: ["new", "a"], selected: "a", automatic: "a", synced: false, expected: "new" },
    { name: "a user's choice stays before the first pull", list: ["new", "a"], selected: "a", automatic: null, synced: false, expected: undefined },
    { name: "after the first pull an automatic choice stays", list: ["new", "a"], selected: "a", automatic: "a", synced: true, expected: undefined },
  ])("$name", ({ list, selected, automatic, synced, expected }) => {
    expect(automaticSelection(items(...list), selected, automatic, synced)).toBe(expected);
  });
});

describe("emptyStateOf", () => {
  it.each([
    { library: { kind: "tag", tag: "work" } as const, query: " zz ", text: "No notes match “zz”. Check the spelling or search all tags.", button: "searchAll" },
    { library: { kind: "notes" } as const, query: "zz", text: "No notes match “zz”. Check the spelling or search all tags.", button: null },
    { library: { kind: "trash" } as const, query: "", text: "Trash is empty. Deleted notes stay here for 30 days.", button: null },
    { library: { kind: "todo" } as const, query: "", text: "No open todos. Type - [ ] in any note to add one.", button: null },
    { library: { kind: "tag", tag: "work" } as const, query: "", text: "No notes with #work yet. Type #work in any note to add one.", button: "newNote" },
    { library: { kind: "notes" } as const, query: "  ", text: "Start with a title. Markdown works as you type: # for headings, - [ ] for todos, #tag to file it.", button: "newNote" },
  ])("$library.kind “$query”", ({ library, query, text, button }) => {
    expect(emptyStateOf(library, query)).toMatchObject({ text, button });
  });
});
