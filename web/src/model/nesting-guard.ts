// Containers nested absurdly deep on one line (`- - - … x`, `> > > … x`) cost the Markdown parser
// time that grows with the square of the depth (each list level rescans the rest of the line
// for a rule), and trees that deep overflow the call stack of the code that writes and walks
// them. Past a fixed depth the container marks of a line are read as the blanks they stand
// on, so the note parses with that depth at most; the text keeps its length and every position.

/** Container marks on one line that are read as containers; further ones read as blanks. */
export const nestingLimit = 100;

const space = 32;
const tab = 9;
const isBlank = (code: number) => code === space || code === tab;
const isDigit = (code: number) => code >= 48 && code <= 57;

/**
 * The end of the container mark at `pos` in `text` (a `>`, a bullet or an ordered-list number
 * followed by a blank), or -1 when none starts there.
 */
function markEnd(text: string, pos: number, end: number): number {
  const code = text.charCodeAt(pos);
  if (code === 62 /* > */) return pos + 1;
  if (code === 45 /* - */ || code === 42 /* * */ || code === 43 /* + */) {
    return pos + 1 < end && isBlank(text.charCodeAt(pos + 1)) ? pos + 1 : -1;
  }
  if (!isDigit(code)) return -1;
  let i = pos + 1;
  while (i < end && i - pos < 9 && isDigit(text.charCodeAt(i))) i++;
  const delimiter = text.charCodeAt(i);
  if (delimiter !== 46 /* . */ && delimiter !== 41 /* ) */) return -1;
  return i + 1 < end && isBlank(text.charCodeAt(i + 1)) ? i + 1 : -1;
}

/**
 * Where the marks past the limit on the line `from`-`end` begin and where the line's content
 * begins, or null when the line is not nested past the limit. A line of one bullet character
 * and blanks alone is a rule however long, and stays as it is.
 */
function deepPrefix(text: string, from: number, end: number): { from: number; to: number } | null {
  let pos = from;
  let marks = 0;
  let cut = -1;
  let bullets = 0;
  let bullet = -1;
  for (;;) {
    while (pos < end && isBlank(text.charCodeAt(pos))) pos++;
    if (pos >= end) break;
    const after = markEnd(text, pos, end);
    if (after < 0) break;
    const code = text.charCodeAt(pos);
    if (code === 45 || code === 42) {
      if (bullet === -1 || bullet === code) bullets++;
      bullet = code;
    }
    marks++;
    if (marks === nestingLimit + 1) cut = pos;
    pos = after;
  }
  if (cut < 0) return null;
  // A rule: nothing after the marks, all of them the same `-` or `*`.
  if (pos >= end && bullets === marks) return null;
  return { from: cut, to: pos };
}

const linePrefixStart = (code: number) => code === space || code === tab || code === 62 || code === 45 || code === 42 || code === 43 || isDigit(code);

/** The text as the parser is given it: unchanged (the same string) unless a line nests past
 *  the limit, whose further marks are then blanks. */
export function guardNesting(text: string): string {
  let pieces: string[] | null = null;
  let copied = 0;
  for (let from = 0; from < text.length; ) {
    let end = text.indexOf("\n", from);
    if (end < 0) end = text.length;
    // Lines too short for the limit's marks need no look.
    if (end - from > nestingLimit && linePrefixStart(text.charCodeAt(from))) {
      const deep = deepPrefix(text, from, end);
      if (deep) {
        pieces ??= [];
        pieces.push(text.slice(copied, deep.from), " ".repeat(deep.to - deep.from));
        copied = deep.to;
      }
    }
    from = end + 1;
  }
  if (!pieces) return text;
  pieces.push(text.slice(copied));
  return pieces.join("");
}
