// Case-insensitive matching that keeps positions in the original text, and the cuts of list rows.

/** Lower case that keeps every character's length, so an index found in the folded text is an
 *  index in the original ("İ" lower-cases to two code units and would shift every later match). */
export function foldCase(text: string): string {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  let out = "";
  for (const ch of text) {
    const l = ch.toLowerCase();
    out += l.length === ch.length ? l : ch;
  }
  return out;
}

/** Non-overlapping occurrences of a folded needle in a folded text, found with `indexOf` (never a
 *  RegExp built from what the user typed). */
export function countFolded(folded: string, needle: string): number {
  if (needle === "") return 0;
  let count = 0;
  for (let at = folded.indexOf(needle); at !== -1; at = folded.indexOf(needle, at + needle.length)) count++;
  return count;
}

export function countMatches(text: string, query: string): number {
  return countFolded(foldCase(text), foldCase(query.trim()));
}

export interface TextSegment {
  text: string;
  match: boolean;
}

export function highlightMatches(text: string, query: string): TextSegment[] {
  const needle = foldCase(query.trim());
  if (needle === "") return [{ text, match: false }];
  const folded = foldCase(text);
  const segments: TextSegment[] = [];
  let from = 0;
  for (let at = folded.indexOf(needle); at !== -1; at = folded.indexOf(needle, at + needle.length)) {
    if (at > from) segments.push({ text: text.slice(from, at), match: false });
    segments.push({ text: text.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < text.length) segments.push({ text: text.slice(from), match: false });
  return segments;
}

function isHigh(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** The slice, widened by one code unit where it would split a surrogate pair. */
function wholeSlice(text: string, start: number, end: number): string {
  if (start > 0 && !isHigh(text.charCodeAt(start)) && isHigh(text.charCodeAt(start - 1))) start--;
  if (end < text.length && isHigh(text.charCodeAt(end - 1))) end++;
  return text.slice(start, end);
}

export function excerptAround(text: string, query: string, length = 160): string {
  const needle = foldCase(query.trim());
  if (needle === "") return text;
  const at = foldCase(text).indexOf(needle);
  if (at < 40) return text;
  const space = text.lastIndexOf(" ", at - 20);
  const cut = space > 0 ? space + 1 : at;
  return `…${wholeSlice(text, cut, cut + length - 1)}`;
}

/** The most of a row's text line that is laid out: the line shows two lines of it at most, and a
 *  whole note's text in every row made each keystroke of a search lay out kilobytes per row. */
export const rowTextLimit = 600;

/** The start of the text that a row can show, never ending in half a pair. */
export function rowText(text: string, max = rowTextLimit): string {
  return text.length <= max ? text : wholeSlice(text, 0, max);
}

/** Long names keep their start and end; counted in code points so no pair is split. */
export function middleEllipsis(text: string, max = 22): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  const head = Math.ceil((max - 1) / 2);
  const tail = Math.floor((max - 1) / 2);
  return `${chars.slice(0, head).join("")}…${tail > 0 ? chars.slice(-tail).join("") : ""}`;
}
