// Which notes a palette query finds, by title or in the text, and the best few of them: the plain
// scan, and the search the dialog keeps between keystrokes, which answers what the scan would
// once settled, and before that only the first of those answers.
import { scoreFoldedLabel, scoreFoldedTitle, type PaletteMatch } from "./palette-match";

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

/** The best `limit` notes for a trimmed, lower-cased, non-empty query: highest score first,
 *  equal scores in the notes' order. */
export type NoteFinder = (notes: readonly PaletteNote[], q: string, limit: number) => readonly NoteHit[];

/** What a hit found only in a note's text scores. */
export const textOnlyScore = -1000;

interface Ranked {
  readonly note: PaletteNote;
  /** The note's place in the notes: equal scores keep this order. */
  readonly at: number;
  readonly score: number;
  readonly byTitle: boolean;
}

const ranksAbove = (a: Ranked, score: number, at: number) => a.score > score || (a.score === score && a.at < at);

/** The best few hits so far, in rank order; a hit that cannot enter them is never made. */
class Best {
  readonly ranked: Ranked[] = [];
  constructor(private readonly limit: number) {}

  /** Whether a hit of this score at this place would be among the best. */
  admits(score: number, at: number): boolean {
    if (this.ranked.length < this.limit) return true;
    return this.limit > 0 && !ranksAbove(this.ranked[this.limit - 1]!, score, at);
  }

  add(note: PaletteNote, at: number, score: number, byTitle: boolean): void {
    if (!this.admits(score, at)) return;
    let to = this.ranked.length;
    while (to > 0 && !ranksAbove(this.ranked[to - 1]!, score, at)) to--;
    this.ranked.splice(to, 0, { note, at, score, byTitle });
    if (this.ranked.length > this.limit) this.ranked.pop();
  }
}

function hitsOf(ranked: readonly Ranked[], q: string): NoteHit[] {
  return ranked.map(({ note, byTitle }) => ({ note, match: byTitle ? scoreFoldedLabel(note.title, note.foldedTitle, q) : null }));
}

export const scanNotes: NoteFinder = (notes, q, limit) => {
  const best = new Best(limit);
  notes.forEach((note, at) => {
    const score = scoreFoldedTitle(note.title, note.foldedTitle, q);
    if (score !== null) best.add(note, at, score, true);
    else if (note.folded().includes(q)) best.add(note, at, textOnlyScore, false);
  });
  return hitsOf(best.ranked, q);
};

/** What the search knows of a note for the latest query of its line (see below). */
interface Known {
  line: number;
  /** The title does not match. */
  titleOut: boolean;
  /** No occurrence of the query in the text starts before this index; -1 when there is none. */
  from: number;
}

interface Job {
  readonly notes: readonly PaletteNote[];
  readonly q: string;
  readonly limit: number;
  readonly best: Best;
  /** The places of the notes whose title does not match and whose text may hold the query, in
   *  order; the texts before `next` have been searched. */
  readonly texts: number[];
  next: number;
}

export interface PaletteNoteSearchOptions {
  readonly clock?: () => number;
  /** How long one call searches texts before it answers what it has. */
  readonly sliceMs?: number;
}

// Texts searched between two looks at the clock.
const clockEvery = 16;

/** The palette's search between keystrokes.
 *
 *  Queries typed one after another, each extending the one before (the usual typing), form a
 *  line: a longer query cannot match a title or a text the shorter one did not, and its first
 *  occurrence in a text cannot start before the shorter one's, so what is known of a note stays
 *  true along the line. A query that does not extend the previous one starts a new line.
 *
 *  Every title is scored on each call (titles are short); texts are searched only while a text
 *  match could still enter the best few: a text-only hit ranks below any title hit scoring
 *  more, and below earlier ones of the same score, so the texts are searched in the notes'
 *  order and the search stops once the best few are sure. The texts are searched for at most
 *  `sliceMs` per call; until the search is settled a call answers only the hits that no text
 *  still unread could outrank, which are the first of the settled answer. Calling again with
 *  the same notes, query and limit carries on. */
export class PaletteNoteSearch {
  private readonly known = new WeakMap<PaletteNote, Known>();
  private readonly clock: () => number;
  private readonly sliceMs: number;
  private line = 0;
  private q = "";
  private job: Job | null = null;
  private prepared: { readonly notes: readonly PaletteNote[]; readonly next: number } | null = null;

  constructor({ clock = () => performance.now(), sliceMs = 8 }: PaletteNoteSearchOptions = {}) {
    this.clock = clock;
    this.sliceMs = sliceMs;
  }

  /** Makes, until `deadline` (by the search's clock), what the first keys would otherwise make:
   *  each note's record and its folded text. Answers whether all the notes are ready; a call
   *  with the same notes carries on where the last one stopped. */
  prepare(notes: readonly PaletteNote[], deadline: number): boolean {
    let next = this.prepared?.notes === notes ? this.prepared.next : 0;
    while (next < notes.length) {
      if (next % clockEvery === 0 && this.clock() >= deadline) break;
      const note = notes[next++]!;
      if (!this.known.has(note)) this.known.set(note, { line: 0, titleOut: false, from: 0 });
      note.folded();
    }
    this.prepared = { notes, next };
    return next === notes.length;
  }

  /** Whether the last answer was the settled one. */
  get settled(): boolean {
    const job = this.job;
    return job === null || job.next === job.texts.length;
  }

  readonly find: NoteFinder = (notes, q, limit) => {
    const deadline = this.clock() + this.sliceMs;
    let job = this.job;
    if (job === null || job.notes !== notes || job.q !== q || job.limit !== limit) {
      job = this.start(notes, q, limit);
      this.job = job;
    }
    this.searchTexts(job, deadline);
    return this.answer(job);
  };

  private start(notes: readonly PaletteNote[], q: string, limit: number): Job {
    if (!(this.q !== "" && q.startsWith(this.q))) this.line++;
    this.q = q;
    const line = this.line;
    const best = new Best(limit);
    const texts: number[] = [];
    for (let at = 0; at < notes.length; at++) {
      const note = notes[at]!;
      let known = this.known.get(note);
      if (known === undefined) {
        known = { line, titleOut: false, from: 0 };
        this.known.set(note, known);
      } else if (known.line !== line) {
        known.line = line;
        known.titleOut = false;
        known.from = 0;
      }
      if (!known.titleOut) {
        const score = scoreFoldedTitle(note.title, note.foldedTitle, q);
        if (score !== null) {
          best.add(note, at, score, true);
          continue;
        }
        known.titleOut = true;
      }
      if (known.from >= 0) texts.push(at);
    }
    return { notes, q, limit, best, texts, next: 0 };
  }

  private searchTexts(job: Job, deadline: number): void {
    const { notes, q, best, texts } = job;
    let done = 0;
    while (job.next < texts.length) {
      const at = texts[job.next]!;
      // Every text still unread is further on: none can enter.
      if (!best.admits(textOnlyScore, at)) {
        job.next = texts.length;
        return;
      }
      if (done > 0 && done % clockEvery === 0 && this.clock() >= deadline) return;
      job.next++;
      done++;
      const note = notes[at]!;
      const known = this.known.get(note)!;
      known.from = note.folded().indexOf(q, known.from);
      if (known.from >= 0) best.add(note, at, textOnlyScore, false);
    }
  }

  private answer(job: Job): NoteHit[] {
    if (job.next === job.texts.length) return hitsOf(job.best.ranked, job.q);
    // Only what no unread text could outrank.
    const unread = job.texts[job.next]!;
    const sure = job.best.ranked.filter((hit) => ranksAbove(hit, textOnlyScore, unread));
    return hitsOf(sure, job.q);
  }
}
