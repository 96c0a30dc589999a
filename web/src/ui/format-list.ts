// One formatter per language: making one costs about as much as a row's render, and rows call
// this for every shared note they show.
let made: { language: string | undefined; format: Intl.ListFormat } | null = null;

/** Names as a conjunction list in the browser's language ("A, B and C" in English). */
export function formatList(names: readonly string[]): string {
  try {
    const language = typeof navigator === "undefined" ? undefined : navigator.language;
    if (made === null || made.language !== language) made = { language, format: new Intl.ListFormat(language, { style: "long", type: "conjunction" }) };
    return made.format.format(names);
  } catch {
    return names.join(", ");
  }
}
