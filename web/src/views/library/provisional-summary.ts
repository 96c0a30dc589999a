// What a row shows for a note whose summary is still being made: its first line as the title,
// nothing else. Counts, tags and todos fill in once the real summary lands.
import type { NoteSummary } from "../../model";

const titleLimit = 200;
const headingMarks = /^\s{0,3}#{1,6}(?:\s+|$)/;

export function provisionalTitle(body: string): string {
  let from = 0;
  // The first line with any text: a note may start with blank lines.
  while (from < body.length) {
    let end = body.indexOf("\n", from);
    if (end === -1) end = body.length;
    const line = body.slice(from, Math.min(end, from + titleLimit * 2)).replace(headingMarks, "").replace(/\s+#+\s*$/, "").trim();
    if (line !== "") {
      // Counted in code points; a line of no more code units needs no cut (a start-up makes a
      // title for every note).
      return line.length <= titleLimit ? line : Array.from(line).slice(0, titleLimit).join("");
    }
    from = end + 1;
  }
  return "";
}

const noTags: readonly string[] = Object.freeze([]);
const noTodos = Object.freeze({ done: 0, total: 0 });

// A start-up makes one of these for every note until the real summaries land: a class keeps
// the lazy title on its prototype, where a literal with its own getter carried a closure and
// its scope for each note as well.
class ProvisionalSummary implements NoteSummary {
  readonly tags = noTags as string[];
  readonly excerpt = "";
  readonly plain = "";
  readonly todos = noTodos;
  readonly hasImages = false;
  readonly words = 0;
  private readonly body: string;
  private found: string | undefined;

  constructor(body: string) {
    this.body = body;
  }

  /** Found when first read: only the rows shown (or a title sort) read it. */
  get title(): string {
    return (this.found ??= provisionalTitle(this.body));
  }
}

export function provisionalSummary(body: string): NoteSummary {
  return new ProvisionalSummary(body);
}
