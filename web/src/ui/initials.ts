/** The initials of a name: the first character of its first and last word, upper-cased. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/u).filter((word) => word !== "");
  if (words.length === 0) return "?";
  const chosen = words.length >= 2 ? [words[0], words[words.length - 1]] : [words[0]];
  // A code point, not a UTF-16 unit: a name starting with an emoji keeps the whole character.
  return chosen.map((word) => String.fromCodePoint(word.codePointAt(0)!).toUpperCase()).join("");
}
