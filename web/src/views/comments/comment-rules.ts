// Where a thread's quote sits in the note's text, the at-sign trigger, and which mentions survive an edit.
import type { CommentThread, Mentionable, Person } from "../../api/contract.ts";
import type { CommentAnchor, CommentMark } from "../editor/mounted-editor.ts";

export interface TextRange {
  from: number;
  to: number;
}

/**
 * The occurrence of `quote` whose start is nearest `near`, the earlier one on a tie. The search looks
 * in a window around `near` that grows fourfold until it holds one: every occurrence within the
 * window's radius lies inside it, so the first found is the nearest, and a quote that moved a little
 * is found without walking the whole note (a long note with many threads does this on every commit).
 */
export function nearestOccurrence(text: string, quote: string, near: number): TextRange | null {
  return searchNearest(text, quote, near).range;
}

/**
 * A located quote and how much of the text decided it: a found range holds for any text whose
 * first `reach` characters are unchanged. Without a range, a reach of 0 means the text played no
 * part (no quote to look for); any other means nothing in the whole text matched.
 */
export interface LocatedQuote {
  range: TextRange | null;
  reach: number;
}

function searchNearest(text: string, quote: string, near: number): LocatedQuote {
  if (quote === "") return { range: null, reach: 0 };
  const at = Math.max(0, Math.min(text.length, Math.trunc(near) || 0));
  for (let radius = 256; ; radius *= 4) {
    const from = Math.max(0, at - radius);
    const reach = at + radius + quote.length;
    const to = Math.min(text.length, reach);
    const window = text.slice(from, to);
    let best: number | null = null;
    for (let i = window.indexOf(quote); i !== -1; i = window.indexOf(quote, i + 1)) {
      const start = from + i;
      if (best === null || Math.abs(start - at) < Math.abs(best - at)) best = start;
      if (start >= at) break; // the later ones are farther
    }
    // A window cut short by the end of the text was decided by the text's length too: a reach
    // past the end holds for no edit.
    if (best !== null) return { range: { from: best, to: best + quote.length }, reach };
    if (from === 0 && to === text.length) return { range: null, reach: Number.POSITIVE_INFINITY };
  }
}

/** The range of a thread's quoted text in the current text, or null when it has none there. */
export function locateQuotedText(
  thread: Pick<CommentThread, "orphaned" | "quotedText" | "range">,
  text: string,
): TextRange | null {
  return locateQuote(thread, text).range;
}

/** `locateQuotedText` with the stretch of text its answer depends on. */
export function locateQuote(thread: Pick<CommentThread, "orphaned" | "quotedText" | "range">, text: string): LocatedQuote {
  const { quotedText, range } = thread;
  if (thread.orphaned || quotedText === "") return { range: null, reach: 0 };
  if (range && range.to - range.from === quotedText.length && text.slice(range.from, range.to) === quotedText) {
    return { range: { from: range.from, to: range.to }, reach: range.to };
  }
  const found = searchNearest(text, quotedText, range?.from ?? 0);
  // The failed check of the stored range read the text up to its end.
  return range && found.range ? { range: found.range, reach: Math.max(found.reach, range.to) } : found;
}

const trigger = /(^|\s)@([\p{L}\p{N}.'-]{0,40})$/u;

/** The at sign being typed before the caret and the characters after it, or null. */
export function mentionTrigger(text: string, caret: number): { start: number; query: string } | null {
  const match = trigger.exec(text.slice(0, caret));
  if (!match) return null;
  const query = match[2];
  return { start: caret - query.length - 1, query };
}

/** The mentioned ids still backed by a known person whose "@name" is still in the text. */
export function keptMentions(text: string, people: readonly Pick<Mentionable, "id" | "name">[], mentions: readonly string[]): string[] {
  const wanted = new Set(mentions);
  const kept: string[] = [];
  for (const person of people) {
    if (wanted.has(person.id) && !kept.includes(person.id) && text.includes(`@${person.name}`)) kept.push(person.id);
  }
  return kept;
}

export type MentionPiece = { text: string; mention: boolean };

/** A body cut into plain text and "@name" pieces; names are matched literally, the longest first. */
export function mentionPieces(text: string, mentions: readonly Person[]): MentionPiece[] {
  const names = [...new Set(mentions.map((m) => m.name).filter((name) => name !== ""))].sort((a, b) => b.length - a.length);
  if (names.length === 0) return text === "" ? [] : [{ text, mention: false }];
  const pieces: MentionPiece[] = [];
  let plain = 0;
  let at = text.indexOf("@");
  while (at !== -1) {
    const name = names.find((candidate) => text.startsWith(candidate, at + 1));
    if (name === undefined) {
      at = text.indexOf("@", at + 1);
      continue;
    }
    if (at > plain) pieces.push({ text: text.slice(plain, at), mention: false });
    pieces.push({ text: `@${name}`, mention: true });
    plain = at + 1 + name.length;
    at = text.indexOf("@", plain);
  }
  if (plain < text.length) pieces.push({ text: text.slice(plain), mention: false });
  return pieces;
}

/**
 * The highlights of the open threads over the current text. A thread whose quote is not found but
 * that has a live anchor keeps an empty mark at 0, so a live note can still place it by its anchor.
 * `locate` stands in for `locateQuotedText` over the text where the answers are known already.
 */
export function commentMarks(
  threads: readonly CommentThread[],
  text: string,
  activeThread: string | null,
  locate: (thread: CommentThread) => TextRange | null = (thread) => locateQuotedText(thread, text),
): CommentMark[] {
  const marks: CommentMark[] = [];
  for (const thread of threads) {
    if (thread.status !== "open" || thread.orphaned || thread.quotedText === "") continue;
    const range = locate(thread) ?? (thread.anchor ? { from: 0, to: 0 } : null);
    if (!range) continue;
    const className = thread.id === activeThread ? "cm-comment-anchor is-active" : "cm-comment-anchor";
    marks.push({ ...range, id: thread.id, anchor: thread.anchor, className });
  }
  return marks;
}

/**
 * The anchor to send for a draft on a note that is not live. The server quotes its own text at the
 * offsets, so they are taken again from the current text (the occurrence nearest the draft's start)
 * in case the note changed while the draft was open; a quote no longer there keeps the draft's.
 */
export function anchorToSend(draft: { quote: string; anchor: CommentAnchor }, text: string): CommentAnchor {
  const { anchor } = draft;
  if (!("from" in anchor)) return anchor;
  return nearestOccurrence(text, draft.quote, anchor.from) ?? anchor;
}

/** The people offered for a mention query: a name or a word of it starting with the query, at most 6, in list order. */
export function mentionCandidates<P extends Pick<Mentionable, "name">>(people: readonly P[], query: string): P[] {
  const wanted = query.toLowerCase();
  const fits = (name: string) => {
    const lower = name.toLowerCase();
    return lower.startsWith(wanted) || lower.split(/\s+/u).some((word) => word.startsWith(wanted));
  };
  return people.filter((person) => fits(person.name)).slice(0, 6);
}

/** The text after choosing `name` for the trigger at `start`, and the caret right after the inserted space. */
export function chooseMention(text: string, start: number, caret: number, name: string): { text: string; caret: number } {
  const before = `${text.slice(0, start)}@${name} `;
  return { text: before + text.slice(caret), caret: before.length };
}
