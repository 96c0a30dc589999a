import { describe, expect, it } from "vitest";
import { UiStore, type Panel } from "../../session/ui-store.ts";
import { NoteStore } from "../../store/note-store.ts";
import { RecordingRepository } from "../../store/test-fixtures.ts";
import { saveConflictCopy } from "./conflict-copy.ts";
import { listShowsWith } from "./list-shows.ts";
import { localNote } from "../../store/test-fixtures.ts";
import type { LocalNote } from "../../store/local-note.ts";
import { findPositionText } from "./find-bar.tsx";
import { planNoteCommand, type CommandContext, type CommandEffect } from "./note-command-plan.ts";
import { accessPeople, formatEntries } from "./note-toolbar.tsx";
import {
  canMentionSomeone,
  crumbTag,
  editedBy,
  emptyEditorText,
  hereText,
  mentionMembers,
  noteSuggestions,
  noticeDelay,
  peerAnnouncement,
  saveState,
  peersMissingFromShares,
} from "./screen-rules.ts";

type State = { name: string; note: Partial<LocalNote>; offline?: boolean; previewing?: boolean; liveReadOnly?: boolean; canMention?: boolean; panel?: Panel | null };

const states: State[] = [
  { name: "owner", note: { role: "owner", ownerName: "Ada" } },
  { name: "editor", note: { role: "editor", ownerName: "Bo Marsh", ownerIsYou: false } },
  { name: "commenter", note: { role: "commenter", ownerName: "Bo Marsh", ownerIsYou: false } },
  { name: "viewer without an owner name", note: { role: "viewer", ownerName: "", ownerIsYou: false } },
  { name: "owner, in the Trash", note: { role: "owner", trashed: true } },
  { name: "owner, no server id", note: { role: "owner", serverId: null } },
  { name: "owner, offline", note: { role: "owner" }, offline: true },
  { name: "owner, previewing a version", note: { role: "owner" }, previewing: true },
  { name: "editor, read-only live session", note: { role: "editor", ownerName: "Bo", ownerIsYou: false }, liveReadOnly: true },
];

const target = { quote: "mast", anchor: { from: 4, to: 8 } };

function plan(command: string, state: State, selection = true): CommandEffect[] {
  const context: CommandContext = {
    note: localNote({ key: "n1", ...state.note }),
    panel: state.panel ?? null,
    offline: state.offline ?? false,
    previewing: state.previewing ?? false,
    liveReadOnly: state.liveReadOnly ?? false,
    canMention: state.canMention ?? true,
    selectedText: () => (selection ? "a sail" : ""),
    commentTarget: () => (selection ? target : null),
  };
  return planNoteCommand(command, context);
}

const infoOf = (effects: CommandEffect[]) => effects.filter((e) => e.kind === "info").map((e) => (e as { text: string }).text);
const kinds = (effects: CommandEffect[]) => effects.map((e) => e.kind).join(",");

describe("note commands on the open note", () => {
  const viewOnly = "You can view this note, but not edit it.";
  const cases: { command: string; expected: Record<string, string> }[] = [
    {
      command: "share",
      expected: {
        owner: "share",
        editor: "Only Bo Marsh can share this note.",
        commenter: "Only Bo Marsh can share this note.",
        "viewer without an owner name": "Only the owner can share this note.",
        "owner, in the Trash": "share",
        "owner, no server id": "Sharing is ready once this note has synced.",
        "owner, offline": "Sharing needs a connection. Your note is saved here.",
        "owner, previewing a version": "share",
        "editor, read-only live session": "Only Bo can share this note.",
      },
    },
    {
      command: "insertImage",
      expected: {
        owner: "insertImage",
        editor: "insertImage",
        commenter: viewOnly,
        "viewer without an owner name": viewOnly,
        "owner, in the Trash": viewOnly,
        "owner, no server id": "insertImage",
        "owner, offline": "insertImage",
        "owner, previewing a version": "Close the version preview to add an image.",
        "editor, read-only live session": viewOnly,
      },
    },
    {
      command: "mention",
      expected: {
        owner: "mention",
        editor: "mention",
        commenter: viewOnly,
        "viewer without an owner name": viewOnly,
        "owner, in the Trash": viewOnly,
        "owner, no server id": "mention",
        "owner, offline": "mention",
        "owner, previewing a version": "Close the version preview to mention someone.",
        "editor, read-only live session": viewOnly,
      },
    },
    {
      command: "comment",
      expected: {
        owner: "panel",
        editor: "panel",
        commenter: "panel",
        "viewer without an owner name": "You can view this note, but not comment on it.",
        "owner, in the Trash": "You can view this note, but not comment on it.",
        "owner, no server id": "Comments work once this note has synced.",
        "owner, offline": "panel",
        "owner, previewing a version": "panel",
        "editor, read-only live session": "panel",
      },
    },
    {
      command: "history",
      expected: {
        owner: "panel",
        editor: "panel",
        commenter: "panel",
        "viewer without an owner name": "panel",
        "owner, in the Trash": "panel",
        "owner, no server id": "History starts once this note has synced.",
        "owner, offline": "History needs a connection.",
        "owner, previewing a version": "panel",
        "editor, read-only live session": "panel",
      },
    },
    {
      command: "nameVersion",
      expected: {
        owner: "panel",
        "owner, no server id": "History starts once this note has synced.",
        "owner, offline": "History needs a connection.",
      },
    },
  ];
  for (const { command, expected } of cases) {
    it.each(states.filter((s) => s.name in expected))(`${command} as $name`, (state) => {
      const effects = plan(command, state);
      const want = expected[state.name];
      const got = infoOf(effects)[0] ?? kinds(effects);
      expect(got).toBe(want);
    });
  }

  it("a comment without a selection opens the panel and asks for one", () => {
    const effects = plan("comment", states[0], false);
    expect(effects).toEqual([
      { kind: "panel", panel: { kind: "comments", threadId: null, draft: null } },
      { kind: "info", text: "Select the text you want to comment on." },
    ]);
    expect(plan("comment", states[0])[0]).toEqual({ kind: "panel", panel: { kind: "comments", threadId: null, draft: target } });
  });

  it.each([
    { name: "comments opens", command: "comments", panel: null, expected: { kind: "comments", threadId: null, draft: null } },
    { name: "comments closes", command: "comments", panel: { kind: "comments", threadId: "t", draft: null }, expected: null },
    { name: "comments replaces history", command: "comments", panel: { kind: "history", versionId: null }, expected: { kind: "comments", threadId: null, draft: null } },
    { name: "history closes even offline", command: "history", panel: { kind: "history", versionId: "v" }, expected: null, offline: true },
    { name: "nameVersion opens at the current text", command: "nameVersion", panel: { kind: "history", versionId: "v" }, expected: { kind: "history", versionId: null } },
  ] as { name: string; command: string; panel: Panel | null; expected: Panel | null; offline?: boolean }[])("$name", ({ command, panel, expected, offline }) => {
    const [effect] = plan(command, { name: "owner", note: { role: "owner" }, panel, offline: offline ?? false });
    expect(effect).toMatchObject({ kind: "panel", panel: expected });
  });

  it.each([
    { role: "owner", text: "Share this note to mention someone in it." },
    { role: "editor", text: "Nobody else can be mentioned in this note." },
  ] as const)("mention with nobody to name, as $role", ({ role, text }) => {
    expect(infoOf(plan("mention", { name: role, note: { role }, canMention: false }))).toEqual([text]);
  });

  it("an image takes the selection as its description", () => {
    expect(plan("insertImage", states[0])).toEqual([{ kind: "insertImage", description: "a sail" }]);
  });

  it("does nothing for a command it does not know", () => {
    expect(plan("palette", states[0])).toEqual([]);
  });
});

describe("who is here, and who came and went", () => {
  it.each([
    { name: "one person", peers: [{ name: "Bo Marsh", kind: "human" }], text: "Bo is here" },
    { name: "an agent keeps its full name", peers: [{ name: "Ann Lee", kind: "human" }, { name: "Sorting Agent", kind: "agent" }], text: "Ann and Sorting Agent are here" },
    { name: "three", peers: [{ name: "A", kind: "human" }, { name: "B", kind: "human" }, { name: "C c", kind: "human" }], text: "A, B, and C are here" },
  ])("$name", ({ peers, text }) => {
    expect(hereText(peers)).toBe(text);
  });

  it.each([
    { name: "one joins, one leaves in the same change", before: [{ id: "a", name: "Ann" }], after: [{ id: "b", name: "Bo" }], text: "Bo joined. Ann left" },
    { name: "a rename is no change", before: [{ id: "a", name: "Ann" }], after: [{ id: "a", name: "Annie" }], text: "" },
    { name: "two join", before: [], after: [{ id: "a", name: "Ann" }, { id: "b", name: "Bo" }], text: "Ann joined. Bo joined" },
  ])("$name", ({ before, after, text }) => {
    expect(peerAnnouncement(before, after)).toBe(text);
  });
});

describe("the status bar's texts", () => {
  const base = localNote({ role: "owner", pending: {} });
  it.each([
    { name: "unsent changes", note: { ...base, pending: { body: true } }, live: { present: false, connected: false }, shares: 2, text: " Saved here", icon: "sync", compact: "Saved here" },
    { name: "an owned note shared with one", note: base, live: { present: false, connected: false }, shares: 1, text: " Shared with 1 person", icon: "lock", compact: "Shared" },
    { name: "an owned note shared with two, live", note: base, live: { present: true, connected: true }, shares: 2, text: " Shared with 2 people", icon: "lock", compact: "Shared" },
    { name: "shared with the user", note: { ...base, role: "editor", sharedWithMe: true, ownerName: "Bo" }, live: { present: false, connected: false }, shares: 0, text: " Shared by Bo", icon: "people", compact: "Shared" },
    { name: "nobody else", note: base, live: { present: false, connected: false }, shares: 0, text: " Only you", icon: "lock", compact: "Only you" },
    { name: "live and not connected, unsent too", note: { ...base, pending: { body: true } }, live: { present: true, connected: false }, shares: 0, text: " Reconnecting…", icon: "sync", compact: "Reconnecting…" },
  ] as const)("$name", ({ note, live, shares, text, icon, compact }) => {
    const state = saveState(note as LocalNote, live, shares);
    expect([state.text, state.icon, state.compact.text]).toEqual([text, icon, compact]);
  });

  it.each([
    { name: "the owner", note: { role: "owner" }, by: "you" },
    { name: "another's note", note: { role: "editor", ownerIsYou: false, ownerName: "Bo" }, by: "Bo" },
    { name: "another's note with unsent changes", note: { role: "editor", ownerIsYou: false, ownerName: "Bo", pending: { body: true } }, by: "you" },
  ] as const)("edited by: $name", ({ note, by }) => {
    expect(editedBy(localNote(note as Partial<LocalNote>))).toBe(by);
  });

  it.each([
    { kind: "info", ms: 6000 },
    { kind: "trashed", ms: 6000 },
    { kind: "agentEdit", ms: 8000 },
  ])("a $kind notice lasts $ms ms", ({ kind, ms }) => expect(noticeDelay(kind)).toBe(ms));

  it.each([
    { query: "", position: { current: 0, total: 0 }, text: "" },
    { query: "x", position: { current: 0, total: 0 }, text: "Not in this note" },
    { query: "x", position: { current: 0, total: 3 }, text: "– of 3 in this note" },
    { query: "x", position: { current: 2, total: 3 }, text: "2 of 3 in this note" },
  ])("find position for $query $position", ({ query, position, text }) => expect(findPositionText(query, position)).toBe(text));

  it.each([
    { keys: ["Ctrl", "N"], mac: false, compact: false, text: "Select a note, or press Ctrl+N to start a new one." },
    { keys: ["⌘", "N"], mac: true, compact: false, text: "Select a note, or press ⌘N to start a new one." },
    { keys: ["Ctrl", "N"], mac: false, compact: true, text: "Select a note, or start a new one." },
    { keys: null, mac: false, compact: false, text: "Select a note, or start a new one." },
  ])("empty pane: $text", ({ keys, mac, compact, text }) => expect(emptyEditorText(keys, mac, compact)).toBe(text));

  it("writes a tag path with spaced slashes", () => expect(crumbTag("work/clients/acme")).toBe("work / clients / acme"));
});

describe("the people of a note", () => {
  const ada = { id: "u-ada", name: "Ada" };
  it.each([
    {
      name: "the server's list once loaded",
      note: { role: "owner", ownerName: "Ada" },
      loaded: [{ id: "u-ada", name: "Ada", isYou: true }, { id: "u-bo", name: "Bo", isYou: false }],
      shared: [],
      expected: ["Ada", "Bo"],
      canMention: true,
    },
    {
      name: "an owned note before: the user, then the shared people but viewers",
      note: { role: "owner", ownerName: "Ada" },
      loaded: null,
      shared: [{ id: "u-bo", name: "Bo", role: "editor" }, { id: "u-cy", name: "Cy", role: "viewer" }, { id: "u-di", name: "Di", role: "commenter" }],
      expected: ["Ada", "Bo", "Di"],
      canMention: true,
    },
    { name: "an owned note shared with nobody", note: { role: "owner", ownerName: "Ada" }, loaded: null, shared: [], expected: ["Ada"], canMention: false },
    { name: "another's note: its owner", note: { role: "editor", ownerName: "Bo Marsh" }, loaded: null, shared: [], expected: ["Ada", "Bo Marsh"], canMention: true },
    { name: "only blank names besides the user", note: { role: "owner", ownerName: "Ada" }, loaded: [{ id: "u-ada", name: "Ada", isYou: true }, { id: "u-x", name: "  ", isYou: false }], shared: [], expected: ["Ada", "  "], canMention: false },
  ] as const)("$name", ({ note, loaded, shared, expected, canMention }) => {
    const members = mentionMembers(localNote(note as Partial<LocalNote>), ada, loaded as never, shared);
    expect(members.map((m) => m.name)).toEqual(expected);
    expect(canMentionSomeone(members, ada.id)).toBe(canMention);
  });

  it("suggests every other note outside the Trash, newest first, without untitled ones", () => {
    const notes = [
      localNote({ key: "open", body: "# Open", updatedAt: "2026-01-05T00:00:00Z" }),
      localNote({ key: "old", body: "# Old", updatedAt: "2026-01-01T00:00:00Z" }),
      localNote({ key: "new", body: "# New", archived: true, updatedAt: "2026-01-04T00:00:00.500Z" }),
      localNote({ key: "gone", body: "# Gone", trashed: true, updatedAt: "2026-01-06T00:00:00Z" }),
      localNote({ key: "blank", body: "", updatedAt: "2026-01-07T00:00:00Z" }),
    ];
    const title = (n: { body: string }) => n.body.replace(/^# /, "");
    expect(noteSuggestions(notes, "open", title)).toEqual([
      { title: "New", archived: true },
      { title: "Old", archived: false },
    ]);
  });

  it("the access button lists live peers first and the rest once, by id or by name", () => {
    const people = accessPeople(
      [{ id: "u-bo", name: "Bo", kind: "human" }],
      [
        { id: "u-bo", name: "Bo" },
        { id: "other-id", name: "Bo" },
        { id: "u-cy", name: "Cy" },
      ],
    );
    expect(people.map((p) => [p.name, p.here])).toEqual([
      ["Bo", true],
      ["Cy", false],
    ]);
  });

  it("the Format menu names Mention only when someone can be mentioned", () => {
    const labels = (can: boolean) => formatEntries(can).map((e) => (e === "separator" ? "|" : e.label));
    expect(labels(true)).toEqual(["Heading 1", "Heading 2", "Heading 3", "|", "Bold", "Italic", "Highlight", "Strikethrough", "Inline code", "Link", "Note link", "Mention", "Image…", "Comment", "|", "Bulleted list", "Todo", "Quote", "Code block"]);
    expect(labels(false)).not.toContain("Mention");
  });
});

describe("what the screen keeps and reveals", () => {
  it("typing that clashed with the server's text becomes a conflicted copy, with a notice pointing at it", async () => {
    const store = new NoteStore(new RecordingRepository(), () => new Date("2026-03-01T10:00:00.000Z"), { storage: null });
    await store.load();
    const ui = new UiStore();
    saveConflictCopy(store, ui, "open-key", "# Plan\nmine");
    const notice = ui.getState().notice!;
    expect(notice).toMatchObject({ kind: "conflictCopy", key: "open-key" });
    expect(store.get(notice.copyKey as string)?.body).toBe("# Plan (conflicted copy)\nmine");
  });

  it.each([
    { name: "a note in the tag shown", note: { body: "# A\n#work" }, library: { kind: "tag", tag: "work" }, query: "", shown: true },
    { name: "an untagged note seen from a tag", note: { body: "# A" }, library: { kind: "tag", tag: "work" }, query: "", shown: false },
    { name: "an archived note from Notes", note: { body: "# A", archived: true }, library: { kind: "notes" }, query: "", shown: false },
    { name: "a note the search finds", note: { body: "# A\nmast" }, library: { kind: "notes" }, query: "mast", shown: true },
    { name: "a note the search misses", note: { body: "# A\nsail" }, library: { kind: "notes" }, query: "mast", shown: false },
  ] as const)("the list shows $name: $shown", ({ note, library, query, shown }) => {
    const ui = new UiStore();
    ui.dispatch({ type: "library", library });
    ui.dispatch({ type: "search", patch: { query } });
    expect(listShowsWith(() => new Map())(localNote({ key: `s-${Math.random()}`, ...note }), ui.getState())).toBe(shown);
  });
});

describe("peersMissingFromShares", () => {
  const bo = { id: "bo", name: "Bo Marsh", kind: "human" };
  it("names the people here that the loaded share list lacks, once, and never an agent", () => {
    const cases = [
      { name: "nobody loaded, Bo here", peers: [bo], people: [], asked: [], expected: ["bo"] },
      { name: "Bo in the list by id", peers: [bo], people: [{ id: "bo", name: "Bo" }], asked: [], expected: [] },
      { name: "Bo in the list by name", peers: [bo], people: [{ id: "other-id", name: "Bo Marsh" }], asked: [], expected: [] },
      { name: "asked about already", peers: [bo], people: [], asked: ["bo"], expected: [] },
      { name: "an agent", peers: [{ id: "agent-ada", name: "Ada’s agent", kind: "agent" }], people: [], asked: [], expected: [] },
    ];
    for (const c of cases) expect(peersMissingFromShares(c.peers, c.people, new Set(c.asked)), c.name).toEqual(c.expected);
  });
});
