/** Names as a conjunction list in the browser's language ("A, B and C" in English). */
export function formatList(names: readonly string[]): string {
  try {
    const language = typeof navigator === "undefined" ? undefined : navigator.language;
    return new Intl.ListFormat(language, { style: "long", type: "conjunction" }).format(names);
  } catch {
    return names.join(", ");
  }
}
