// What the palette lists for a query: the commands, then the notes, ranked and cut per group.
import type { IconName } from "../../ui/icons";
import { scorePaletteMatch, type PaletteMatch } from "./palette-match";
import { scanNotes, textOnlyScore, type NoteFinder, type PaletteNote } from "./palette-notes";
import { foldCase } from "../library/text-match";
import type { LocalNote } from "../../store/local-note";

export type { PaletteNote } from "./palette-notes";

export type PaletteGroup = "Actions" | "Notes" | "Settings";

export interface PaletteItem {
  readonly id: string;
  readonly group: PaletteGroup;
  readonly label: string;
  readonly icon: IconName;
  readonly hint?: string;
  readonly shortcut?: readonly string[];
  readonly keywords?: readonly string[];
  readonly run: () => void;
}

export interface PaletteResult {
  readonly item: PaletteItem;
  readonly match: PaletteMatch;
}

const groupOrder: readonly PaletteGroup[] = ["Actions", "Notes", "Settings"];
const limits: Record<PaletteGroup, { empty: number; query: number }> = {
  Actions: { empty: 8, query: 6 },
  Notes: { empty: 6, query: 6 },
  Settings: { empty: 3, query: 4 },
};
// Commands that make no sense where one pane shows at a time.
const wideOnly = new Set(["sidebar", "list"]);

const byScore = (a: PaletteResult, b: PaletteResult) => b.match.score - a.match.score;

export interface PaletteInput {
  readonly commands: readonly PaletteItem[];
  /** The store's notes, in order, without trashed ones and those waiting to be deleted. */
  readonly notes: readonly PaletteNote[];
  readonly query: string;
  readonly compact: boolean;
  /** Opens a note; `find` is the query as typed for a match in its text only. */
  readonly openNote: (key: string, find: string | null) => void;
  /** How the notes are searched and the best of them found; by default a scan of them all. */
  readonly findNotes?: NoteFinder;
}

/** The notes a query may find, in the store's order: a note in the Trash or waiting to be
 *  deleted is as good as gone. */
export function searchableNotes<N extends Pick<LocalNote, "trashed" | "pending">>(notes: readonly N[]): N[] {
  return notes.filter((note) => !note.trashed && !note.pending.delete);
}

const textOnlyMatch: PaletteMatch = { score: textOnlyScore, ranges: [], strong: false };

export function buildPaletteResults({ commands, notes, query, compact, openNote, findNotes }: PaletteInput): PaletteResult[] {
  const empty = query.trim() === "";
  const commandResults: PaletteResult[] = [];
  for (const item of commands) {
    if (compact && wideOnly.has(item.id)) continue;
    const match = scorePaletteMatch(item.label, item.keywords, query);
    if (match) commandResults.push({ item, match });
  }
  if (!empty) commandResults.sort(byScore);

  const noteResults: PaletteResult[] = [];
  if (!empty) {
    const q = foldCase(query.trim());
    // Notes are cut plainly at their limit, so only the best few become items.
    for (const { note, match } of (findNotes ?? scanNotes)(notes, q, limits.Notes.query)) {
      noteResults.push({
        item: {
          id: `open-${note.key}`,
          group: "Notes",
          label: note.title,
          icon: "note",
          hint: match === null ? `mentions “${q}”` : note.firstTag !== null ? `#${note.firstTag}` : undefined,
          run: () => openNote(note.key, match === null ? query : null),
        },
        match: match ?? textOnlyMatch,
      });
    }
  }

  const groups = groupOrder
    .map((group) => {
      const all = group === "Notes" ? noteResults : commandResults.filter((r) => r.item.group === group);
      const limit = empty ? limits[group].empty : limits[group].query;
      // Beyond the limit only strong matches stay (Notes are cut plainly).
      const kept = all.filter((r, i) => i < limit || (group !== "Notes" && r.match.strong));
      return kept;
    })
    .filter((results) => results.length > 0);
  if (!empty) groups.sort((a, b) => b[0]!.match.score - a[0]!.match.score);
  return groups.flat();
}
