/** A design token property with the value to use where the page does not define it. */
export function cssVar(name: string, fallback: string): string {
  return `var(--${name}, ${fallback})`;
}
