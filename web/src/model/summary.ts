// The cached summary of a note body that every list, palette, share and export view reads.
import { analyzeNote } from "./analysis";
import { toPlainText } from "./plain-text";
import { parseMarkdown } from "./dialect";
import { guardNesting } from "./nesting-guard";

export interface NoteSummary {
  title: string;
  tags: string[];
  excerpt: string;
  plain: string;
  todos: { done: number; total: number };
  hasImages: boolean;
  words: number;
}

const cacheLimit = 2000;
const excerptLimit = 200;

// Insertion order is eviction order; a hit does not refresh an entry.
const cache = new Map<string, NoteSummary>();

const tagLine = /^#[^\s#]\S*(?:\s+#[^\s#]\S*)*$/u;

function excerptOf(plain: string): string {
  if (plain.length <= excerptLimit) return plain;
  let cut = excerptLimit - 1;
  // Never leave half of a surrogate pair at the end.
  const last = plain.charCodeAt(cut - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut--;
  return `${plain.slice(0, cut).trimEnd()}…`;
}

function summarize(note: string): NoteSummary {
  // Read as the parser is given it.
  const body = guardNesting(note);
  const tree = parseMarkdown(body);
  const analysis = analyzeNote(body, { tree });
  const lines = toPlainText(body, { tree })
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  if (lines[0] === analysis.title) lines.shift();
  const plain = lines.filter((line) => !tagLine.test(line)).join(" ");
  return {
    title: analysis.title,
    tags: analysis.tags,
    excerpt: excerptOf(plain),
    plain,
    todos: { done: analysis.todos.done, total: analysis.todos.total },
    hasImages: analysis.hasImages,
    words: analysis.stats.words,
  };
}

/** The summary of a body, from the shared cache when present. */
export function noteSummary(body: string): NoteSummary {
  const cached = cache.get(body);
  if (cached) return cached;
  const summary = summarize(body);
  if (cache.size >= cacheLimit) cache.delete(cache.keys().next().value as string);
  cache.set(body, summary);
  return summary;
}

const byRecord = new WeakMap<object, { body: string; summary: NoteSummary }>();

/** The summary of an immutable note record's body. A record seen before answers without a
 *  lookup in the bounded cache, so a list of more notes than the cache holds is not re-parsed
 *  on every render. */
export function noteSummaryOf(record: { readonly body: string }): NoteSummary {
  const known = byRecord.get(record);
  if (known && known.body === record.body) return known.summary;
  const summary = noteSummary(record.body);
  byRecord.set(record, { body: record.body, summary });
  return summary;
}
