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

interface Searched {
  /** The search that last looked at the note. */
  search: number;
  /** No occurrence of that search's query in the text starts before this index; -1 when the
   *  note was not found. */
  from: number;
}

/** The palette's search between keystrokes. A query that extends the previous one (the usual
 *  typing) cannot find a note the previous one did not, and its first occurrence in a text
 *  cannot start before the previous query's: those notes are passed over and the others are
 *  searched from there. A note the previous search did not see (the store changed meanwhile)
 *  is searched in full. */
export class PaletteNoteSearch {
  private readonly searched = new WeakMap<PaletteNote, Searched>();
  private q = "";
  private count = 0;

  readonly find: NoteFinder = (notes, q) => {
    const previous = this.count;
    const search = ++this.count;
    const extending = this.q !== "" && q.startsWith(this.q);
    this.q = q;
    const hits: NoteHit[] = [];
    for (const note of notes) {
      let record = this.searched.get(note);
      const known = extending && record !== undefined && record.search === previous;
      if (record === undefined) {
        record = { search, from: -1 };
        this.searched.set(note, record);
      }
      record.search = search;
      if (known && record.from < 0) continue;
      const from = known ? record.from : 0;
      const match = scoreFoldedLabel(note.title, note.foldedTitle, q);
      if (match) {
        // The text was not searched: what is known of it still holds.
        record.from = from;
        hits.push({ note, match });
        continue;
      }
      record.from = note.folded().indexOf(q, from);
      if (record.from >= 0) hits.push({ note, match: null });
    }
    return hits;
  };
}
