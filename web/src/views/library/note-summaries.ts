// One page-wide source of note summaries, keyed by note key: a note whose body is unchanged
// answers from here even in a new record, where the model's bounded cache would miss on every
// pass over more notes than it holds.
import { noteSummary, type NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { foldCase } from "./text-match";

export interface SummaryEntry {
  readonly body: string;
  readonly summary: NoteSummary;
  /** The body folded for searching, made on first use. */
  folded(): string;
}

export interface SummaryCounters {
  hits: number;
  parses: number;
}

export class NoteSummaries {
  private readonly entries = new Map<string, SummaryEntry>();
  readonly counters: SummaryCounters = { hits: 0, parses: 0 };

  entry(note: Pick<LocalNote, "key" | "body">): SummaryEntry {
    const known = this.entries.get(note.key);
    if (known && known.body === note.body) {
      this.counters.hits++;
      return known;
    }
    this.counters.parses++;
    const body = note.body;
    let folded: string | null = null;
    const made: SummaryEntry = {
      body,
      summary: noteSummary(body),
      folded: () => (folded ??= foldCase(body)),
    };
    this.entries.set(note.key, made);
    return made;
  }

  summary(note: Pick<LocalNote, "key" | "body">): NoteSummary {
    return this.entry(note).summary;
  }

  /** Drops the entries of notes no longer in the store. */
  retain(keys: ReadonlySet<string>): void {
    for (const key of this.entries.keys()) if (!keys.has(key)) this.entries.delete(key);
  }

  resetCounters(): void {
    this.counters.hits = 0;
    this.counters.parses = 0;
  }
}

/** The page's summaries, shared by the list, the palette and export. */
export const noteSummaries = new NoteSummaries();
