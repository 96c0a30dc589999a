// Which notes a palette query finds, by title or in the text: the plain scan, and the search the
// dialog keeps between keystrokes, which answers exactly what the scan would.
import { scoreFoldedLabel, type PaletteMatch } from "./palette-match";

/** A note as the palette searches it: its title (also folded), first tag, and its body folded
 *  once. */
export interface PaletteNote {
  readonly key: string;
  readonly title: string;
  readonly foldedTitle: string;
  readonly firstTag: string | null;
  readonly folded: () => string;
}

/** A note the query found: by its title (`match`), or only in its text (`match` null). */
export interface NoteHit {
  readonly note: PaletteNote;
  readonly match: PaletteMatch | null;
}

/** Finds the notes for a trimmed, lower-cased, non-empty query, in the notes' order. */
export type NoteFinder = (notes: readonly PaletteNote[], q: string) => readonly NoteHit[];

export const scanNotes: NoteFinder = (notes, q) => {
  const hits: NoteHit[] = [];
  for (const note of notes) {
    const match = scoreFoldedLabel(note.title, note.foldedTitle, q);
    if (match || note.folded().includes(q)) hits.push({ note, match });
  }
  return hits;
};

interface Found {
  readonly note: PaletteNote;
  /** No occurrence of the query in the text starts before this index. */
  readonly from: number;
}

/** The palette's search between keystrokes. A query that extends the previous one (the usual
 *  typing) can only find notes the previous one found, and its first occurrence in a text
 *  cannot start before the previous query's: only those notes are searched, each from there. */
export class PaletteNoteSearch {
  private notes: readonly PaletteNote[] | null = null;
  private q = "";
  private found: readonly Found[] = [];

  readonly find: NoteFinder = (notes, q) => {
    const extends_ = notes === this.notes && this.q !== "" && q.startsWith(this.q);
    const candidates: readonly Found[] = extends_ ? this.found : notes.map((note) => ({ note, from: 0 }));
    const found: Found[] = [];
    const hits: NoteHit[] = [];
    for (const candidate of candidates) {
      const { note } = candidate;
      const match = scoreFoldedLabel(note.title, note.foldedTitle, q);
      if (match) {
        // The text was not searched: what is known of it still holds.
        found.push(candidate);
        hits.push({ note, match });
        continue;
      }
      const at = note.folded().indexOf(q, candidate.from);
      if (at < 0) continue;
      found.push(at === candidate.from ? candidate : { note, from: at });
      hits.push({ note, match: null });
    }
    this.notes = notes;
    this.q = q;
    this.found = found;
    return hits;
  };
}
