// Character classes shared by the dialect's parsers and the text analysis.

/** Space, tab, line feed, carriage return, no-break space and ideographic space. */
export function isMarkdownSpace(code: number): boolean {
  return code === 32 || code === 9 || code === 10 || code === 13 || code === 0xa0 || code === 0x3000;
}

const letter = /^\p{L}$/u;
const number = /^\p{N}$/u;
const whiteSpace = /^\s$/u;
const punctuation = /^[\p{P}\p{S}]$/u;

export function isLetter(cp: number): boolean {
  return cp >= 0 && (cp < 128 ? (cp | 32) >= 97 && (cp | 32) <= 122 : letter.test(String.fromCodePoint(cp)));
}

export function isNumber(cp: number): boolean {
  return cp >= 0 && (cp < 128 ? cp >= 48 && cp <= 57 : number.test(String.fromCodePoint(cp)));
}

/** True for -1 (no character) and for Unicode white space. */
export function isSpaceOrNone(cp: number): boolean {
  if (cp < 128) return cp < 0 || cp === 32 || (cp >= 9 && cp <= 13);
  return whiteSpace.test(String.fromCodePoint(cp));
}

/** Unicode punctuation or symbol. */
export function isPunctuation(cp: number): boolean {
  // Every printable ASCII character that is not a letter, digit or space is one.
  if (cp < 128) return (cp >= 33 && cp <= 47) || (cp >= 58 && cp <= 64) || (cp >= 91 && cp <= 96) || (cp >= 123 && cp <= 126);
  return punctuation.test(String.fromCodePoint(cp));
}

/** The code point that ends just before `i`, or -1 at the start. */
export function codePointBefore(text: string, i: number): number {
  if (i <= 0) return -1;
  const low = text.charCodeAt(i - 1);
  if (low >= 0xdc00 && low <= 0xdfff && i >= 2) {
    const high = text.charCodeAt(i - 2);
    if (high >= 0xd800 && high <= 0xdbff) return (high - 0xd800) * 0x400 + (low - 0xdc00) + 0x10000;
  }
  return low;
}

/** The code point that starts at `i`, or -1 at the end. */
export function codePointAt(text: string, i: number): number {
  return i >= text.length ? -1 : (text.codePointAt(i) ?? -1);
}
