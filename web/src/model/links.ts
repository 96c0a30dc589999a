// Note links: their key, their resolution to a note, and the rankings behind the pickers.
import { codePointBefore, isLetter, isNumber } from "./chars";

/** The key by which note links match titles (the notes server uses the same key). */
export function noteLinkKey(text: string): string {
  return text.normalize("NFC").replace(/\s+/gu, " ").trim().toLowerCase();
}

export interface LinkCandidate {
  id: string;
  title: string;
  trashed: boolean;
  archived: boolean;
  ownedByViewer: boolean;
  updatedAt: string | number | Date;
}

function timeOf(value: string | number | Date): number {
  const time = value instanceof Date ? value.getTime() : typeof value === "number" ? value : Date.parse(value);
  return Number.isFinite(time) ? time : -Infinity;
}

function better(a: LinkCandidate, b: LinkCandidate): boolean {
  if (a.ownedByViewer !== b.ownedByViewer) return a.ownedByViewer;
  if (a.archived !== b.archived) return !a.archived;
  const ta = timeOf(a.updatedAt);
  const tb = timeOf(b.updatedAt);
  if (ta !== tb) return ta > tb;
  return a.id < b.id;
}

function bestWithKey<N extends LinkCandidate>(key: string, notes: readonly N[]): N | null {
  if (key === "") return null;
  let best: N | null = null;
  for (const note of notes) {
    if (note.trashed || noteLinkKey(note.title) !== key) continue;
    if (!best || better(note, best)) best = note;
  }
  return best;
}

/** The note a link names: by its whole target, else by its note part. */
export function resolveWikiLink<N extends LinkCandidate>(parts: { target: string; note: string }, notes: readonly N[]): N | null {
  const whole = noteLinkKey(parts.target);
  const notePart = noteLinkKey(parts.note);
  return bestWithKey(whole, notes) ?? (notePart !== whole ? bestWithKey(notePart, notes) : null);
}

/** Whether a title can be written inside `[[…]]`. */
export function isLinkableTitle(title: string): boolean {
  return title.trim() !== "" && !/\[\[|\]\]|[|\r\n]/.test(title);
}

// 0 at the start (or for an empty query), 1 at a word start, 2 inside a word, null for none.
function matchTier(text: string, query: string): number | null {
  if (query === "") return 0;
  let at = text.indexOf(query);
  if (at < 0) return null;
  if (at === 0) return 0;
  for (; at >= 0; at = text.indexOf(query, at + 1)) {
    const before = codePointBefore(text, at);
    if (!isLetter(before) && !isNumber(before)) return 1;
  }
  return 2;
}

function rankByTier<T>(items: readonly T[], tierOf: (item: T) => number | null, archived: (item: T) => boolean): T[] {
  return items
    .map((item, index) => ({ item, index, tier: tierOf(item) }))
    .filter((entry): entry is { item: T; index: number; tier: number } => entry.tier !== null)
    .sort((a, b) => a.tier - b.tier || Number(archived(a.item)) - Number(archived(b.item)) || a.index - b.index)
    .map((entry) => entry.item);
}

/** The best notes for a note-link picker, one per title. */
export function rankNotesByTitle<N extends { title: string; archived?: boolean }>(query: string, notes: readonly N[], limit = 8): N[] {
  const key = noteLinkKey(query);
  const ranked = rankByTier(
    notes.filter((note) => isLinkableTitle(note.title)),
    (note) => matchTier(noteLinkKey(note.title), key),
    (note) => note.archived === true,
  );
  const kept: N[] = [];
  const seen = new Set<string>();
  for (const note of ranked) {
    if (kept.length >= limit) break;
    const titleKey = noteLinkKey(note.title);
    if (seen.has(titleKey)) continue;
    seen.add(titleKey);
    kept.push(note);
  }
  return kept;
}

/** The best people for a mention picker: never the viewer, never a match inside a word. */
export function rankPeople<P extends { name: string; isYou?: boolean }>(query: string, people: readonly P[], limit = 6): P[] {
  const key = noteLinkKey(query);
  return rankByTier(
    people.filter((person) => !person.isYou && person.name.trim() !== ""),
    (person) => {
      const tier = matchTier(noteLinkKey(person.name), key);
      return tier === 2 ? null : tier;
    },
    () => false,
  ).slice(0, limit);
}
