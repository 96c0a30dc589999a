// The comment marks followed from one text to the next. A commit of a long note changes a few
// characters; only the threads whose quote's place could depend on them are looked up again, and
// a poll that changes nothing on the same text gives back the same array.
import type { CommentThread } from "../../api/contract.ts";
import type { CommentAnchor, CommentMark } from "../editor/mounted-editor.ts";
import { changedSpan, type ChangedSpan } from "../../model/changed-span.ts";
import { commentMarks, locateQuote, type LocatedQuote } from "./comment-rules.ts";

interface Entry extends LocatedQuote {
  quotedText: string;
  rangeFrom: number | null;
  rangeTo: number | null;
}

/** Whether a thread's place in the old text is still its place in the new one. */
function stillHolds(entry: Entry, span: ChangedSpan | null, text: string): boolean {
  if (span === null) return true;
  if (entry.range) return span.from >= entry.reach;
  if (entry.reach === 0) return true;
  // Nowhere in the old text: a new occurrence must overlap what was written.
  const quote = entry.quotedText;
  const start = Math.max(0, span.from - quote.length + 1);
  const end = Math.min(text.length, span.newEnd + quote.length - 1);
  return !text.slice(start, end).includes(quote);
}

const sameAnchor = (a: CommentAnchor | null | undefined, b: CommentAnchor | null | undefined) =>
  a === b ||
  (!!a && !!b && ("from" in a ? "from" in b && a.from === b.from && a.to === b.to : "start" in b && a.start === b.start && a.end === b.end));

const sameMarks = (a: readonly CommentMark[], b: readonly CommentMark[]) =>
  a.length === b.length &&
  a.every((m, i) => m.from === b[i].from && m.to === b[i].to && m.id === b[i].id && m.className === b[i].className && sameAnchor(m.anchor, b[i].anchor));

export interface CommentMarksTracker {
  /** `commentMarks` of the threads over the text; the previous array when neither it nor the text changed. */
  marks(threads: readonly CommentThread[], text: string, activeThread: string | null): readonly CommentMark[];
}

export function commentMarksTracker(): CommentMarksTracker {
  let lastText: string | null = null;
  let lastMarks: readonly CommentMark[] = [];
  let entries = new Map<string, Entry>();
  return {
    marks(threads, text, activeThread) {
      const span = lastText === null ? null : changedSpan(lastText, text);
      const old = entries;
      const fresh = new Map<string, Entry>();
      const fits = (entry: Entry | undefined, thread: CommentThread): entry is Entry =>
        !!entry &&
        entry.quotedText === thread.quotedText &&
        entry.rangeFrom === (thread.range?.from ?? null) &&
        entry.rangeTo === (thread.range?.to ?? null);
      const located = (thread: CommentThread) => {
        let entry = fresh.get(thread.id);
        if (!fits(entry, thread)) {
          const known = old.get(thread.id);
          entry =
            lastText !== null && fits(known, thread) && stillHolds(known, span, text)
              ? known
              : { ...locateQuote(thread, text), quotedText: thread.quotedText, rangeFrom: thread.range?.from ?? null, rangeTo: thread.range?.to ?? null };
          fresh.set(thread.id, entry);
        }
        return entry.range;
      };
      const next = commentMarks(threads, text, activeThread, located);
      entries = fresh;
      // After an edit the editor's layer has been mapped through it and may differ from the
      // marks (a quote typed over loses its highlight there), so only the same text keeps them.
      const kept = span === null && lastText !== null && sameMarks(next, lastMarks);
      lastText = text;
      if (kept) return lastMarks;
      lastMarks = next;
      return next;
    },
  };
}
