// Resolves `@` mentions to people: full names (which may run past the parsed mention, as in
// "@Ann Lee"), then unambiguous first names, then handles.
import { codePointAt, isLetter, isNumber } from "./chars";

export interface Person {
  name: string;
  handle?: string | null;
}

interface FullName<P> {
  key: string;
  person: P;
  pattern: RegExp;
}

export interface PeopleMatcher<P extends Person = Person> {
  /** Everyone the matcher was built from, in the given order. */
  readonly people: readonly P[];
  readonly fullNames: readonly FullName<P>[];
  readonly firstNames: ReadonlyMap<string, P>;
  readonly handles: ReadonlyMap<string, P>;
}

function nameKey(text: string): string {
  return text.normalize("NFC").toLowerCase();
}

function nameWords(name: string): string[] {
  const trimmed = name.normalize("NFC").trim();
  return trimmed ? trimmed.split(/\s+/u) : [];
}

// Only the syntax characters (and `/`) may be escaped under the `u` flag; `\-` is a SyntaxError.
function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

// Keys shared by two different people name nobody.
function unambiguous<P>(entries: { key: string; person: P }[]): Map<string, P> {
  const byKey = new Map<string, P>();
  const dropped = new Set<string>();
  for (const { key, person } of entries) {
    if (dropped.has(key)) continue;
    const known = byKey.get(key);
    if (known === undefined) byKey.set(key, person);
    else if (known !== person) {
      byKey.delete(key);
      dropped.add(key);
    }
  }
  return byKey;
}

/** Builds the matcher for the note's mentionable people. */
export function buildPeopleMatcher<P extends Person>(people: readonly P[]): PeopleMatcher<P> {
  const full: { key: string; person: P; words: string[] }[] = [];
  const first: { key: string; person: P }[] = [];
  const handles: { key: string; person: P }[] = [];
  for (const person of people) {
    const words = nameWords(person.name);
    if (words.length) {
      full.push({ key: words.join(" ").toLowerCase(), person, words });
      first.push({ key: nameKey(words[0]), person });
    }
    const handle = person.handle?.replace(/^@/, "");
    if (handle) handles.push({ key: nameKey(handle), person });
  }
  const fullByKey = unambiguous(full);
  const fullNames = full
    .filter((entry) => fullByKey.get(entry.key) === entry.person)
    .filter((entry, index, all) => all.findIndex((other) => other.key === entry.key) === index)
    .sort((a, b) => b.key.length - a.key.length)
    .map(({ key, person, words }) => ({
      key,
      person,
      pattern: new RegExp(words.map(escapeRegExp).join("[ \\t]+"), "iuy"),
    }));
  return { people, fullNames, firstNames: unambiguous(first), handles: unambiguous(handles) };
}

// A full name must not stop inside a word; `'s` continues a word, a final `.` does not.
function isNameBoundary(text: string, pos: number): boolean {
  const cp = codePointAt(text, pos);
  if (cp < 0) return true;
  const joiner = cp === 39 || cp === 46 || cp === 45;
  if (!joiner) return !(isLetter(cp) || isNumber(cp) || cp === 95);
  const next = codePointAt(text, pos + 1);
  return !(isLetter(next) || isNumber(next) || next === 95);
}

/** The person a mention from `at` (the `@`) to `end` names, and where the mention ends. */
export function matchMention<P extends Person>(
  matcher: PeopleMatcher<P>,
  text: string,
  at: number,
  end: number,
): { person: P; to: number } | null {
  for (const { person, pattern } of matcher.fullNames) {
    pattern.lastIndex = at + 1;
    const match = pattern.exec(text);
    if (!match) continue;
    const to = at + 1 + match[0].length;
    if (to >= end && isNameBoundary(text, to)) return { person, to };
  }
  const key = nameKey(text.slice(at + 1, end));
  const person = matcher.firstNames.get(key) ?? matcher.handles.get(key);
  return person === undefined ? null : { person, to: end };
}
