// The archive names notes from the page's shared summaries: what the list already summarised
// is not parsed again, and a stand-in title shown while a summary is queued never becomes a
// file name.
import { describe, expect, it } from "vitest";
import { noteSummary } from "../../model";
import { exportEntries, exportNotes } from "../../session/export-archive";
import { initialUiState, UiStore } from "../../session/ui-store";
import { buildZip } from "../../session/zip-writer";
import { localNote } from "../../store/test-fixtures";
import type { LocalNote } from "../../store";
import { inlineBodyLimit, noteSummaries } from "./note-summaries";
import { provisionalTitle } from "./provisional-summary";

const now = new Date(2026, 2, 9, 10, 0, 0);

/** Runs the export as the menu does and answers the archive's bytes. */
async function exported(notes: readonly LocalNote[]): Promise<Uint8Array> {
  let archive: Uint8Array | null = null;
  const result = await exportNotes({ repo: { all: () => notes }, ui: new UiStore(initialUiState) }, { now, save: null, download: (_, bytes) => void (archive = bytes) });
  expect(result).toEqual({ kind: "downloaded", count: notes.length });
  return archive!;
}

describe("export titles from the shared summaries", () => {
  it("parses none of 3,000 notes the page has already summarised", async () => {
    const notes = Array.from({ length: 3000 }, (_, i) =>
      localNote({ key: `many-${i}`, body: `# Plan ${i % 40}\n\nstep *${i}*`, archived: i % 7 === 0, sharedWithMe: i % 11 === 0, ownerIsYou: i % 11 !== 0 }),
    );
    for (const note of notes) noteSummaries.entry(note);
    noteSummaries.resetCounters();
    const archive = await exported(notes);
    expect(noteSummaries.counters).toMatchObject({ parses: 0, hits: 3000 });
    expect(Buffer.from(archive).equals(buildZip(exportEntries(notes), now))).toBe(true);
  });

  const heading = "Trip to *Lisbon* — [draft](x)";
  it.each([
    // A long body is queued and shown with a stand-in title meanwhile.
    ["queued behind a stand-in", `# ${heading}\n${"word ".repeat(inlineBodyLimit / 5 + 10)}`, (note: LocalNote) => noteSummaries.current(note)],
    // Summarised once, then edited: the old title is no longer the note's.
    ["edited since its summary", `# ${heading}\nnow`, (note: LocalNote) => noteSummaries.entry({ key: note.key, body: "# Old name\nthen" })],
  ])("names a note %s by its exact title", async (_, body, before) => {
    const note = localNote({ key: `exact-${body.length}`, body });
    const exact = noteSummary(body).title;
    const shown = before(note);
    expect(shown.summary.title).not.toBe(exact);
    expect(provisionalTitle(body)).not.toBe(exact);
    noteSummaries.resetCounters();
    expect(await exported([note])).toEqual(buildZip([{ path: `${exact}.md`, content: body }], now));
    expect(noteSummaries.counters.parses).toBe(1);
    expect(noteSummaries.isSettled(note)).toBe(true);
  });
});
