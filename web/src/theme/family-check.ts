// The font families this device lacks, left out of the Linux shell's lists. WebKitGTK asks
// fontconfig for each family of a list, for every size and weight on the screen, until one is
// installed; on a desktop with few of the listed families that is most of the first layout.
// Leaving out only the families the engine cannot find draws the same text. What was found
// missing is kept for the next start, and looked at again once the page has settled.
import { familyName, genericFamilies, linuxFamiliesCss, notOnLinux, tokenFamilies } from "./tokens-css.ts";

export const missingFamiliesKey = "orvu.missing-font-families.v1";
const styleId = "orvu-missing-families";

/** Wide and narrow letters: two fallbacks of different widths set them apart. */
const sample = "mmmmmmmmmmWWWWWiiiiiiiiiilllll 0123456789";

/**
 * The families of `families` the page's engine draws with a fallback. Each is set twice, once
 * before a serif and once before a monospace fallback: a family the engine has draws both the
 * same; one it lacks draws the two fallbacks, which differ. So a family is only ever reported
 * when its fallback was seen; were both fallbacks one font, nothing would be.
 */
export function missingFamilies(doc: Document, families: readonly string[]): string[] {
  if (families.length === 0 || !doc.body) return [];
  const box = doc.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:absolute;left:-10000px;top:0;visibility:hidden;white-space:pre;pointer-events:none";
  const set = (family: string, fallback: string) => {
    const span = doc.createElement("span");
    span.style.font = `32px ${familyName(family)}, ${fallback}`;
    span.textContent = sample;
    box.append(span, doc.createElement("br"));
    return span;
  };
  const pairs = families.map((family) => [family, set(family, "serif"), set(family, "monospace")] as const);
  doc.body.append(box);
  try {
    return pairs.filter(([, a, b]) => a.getBoundingClientRect().width !== b.getBoundingClientRect().width).map(([family]) => family);
  } finally {
    box.remove();
  }
}

/** The families worth asking about: named in the tokens, not generic, not left out already, and
 *  not one of the page's own font faces (asking would load it). */
export function familiesToCheck(doc: Document, named: readonly string[] = tokenFamilies()): string[] {
  const own = new Set<string>();
  for (const face of doc.fonts ?? []) own.add(face.family.replace(/^["']|["']$/g, ""));
  return askable(named).filter((family) => !own.has(family));
}

const askable = (named: readonly string[]) => named.filter((family) => !genericFamilies.has(family) && !notOnLinux.has(family));

/** The families stored as missing, or null when nothing usable is stored. Only families of
 *  `checked` are taken, so a stored value can never empty a list. */
export function readMissing(storage: Pick<Storage, "getItem"> | null, checked: readonly string[]): string[] | null {
  try {
    const value: unknown = JSON.parse(storage?.getItem(missingFamiliesKey) ?? "null");
    if (!Array.isArray(value)) return null;
    const known = new Set(checked);
    return value.filter((family): family is string => typeof family === "string" && known.has(family));
  } catch {
    return null;
  }
}

/** Writes the Linux lists without `missing`, after the token stylesheet, replacing an earlier one. */
export function leaveOutFamilies(doc: Document, missing: readonly string[]): void {
  let style = doc.getElementById(styleId);
  if (!style) {
    style = doc.createElement("style");
    style.id = styleId;
    doc.head.append(style);
  }
  style.textContent = linuxFamiliesCss(new Set([...notOnLinux, ...missing]));
}

const sameFamilies = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((family) => b.includes(family));

export interface FamilyCheckOptions {
  readonly doc: Document;
  readonly storage: Pick<Storage, "getItem" | "setItem"> | null;
  /** When the page has settled enough to ask (the first screen is up). */
  readonly later: (check: () => void) => void;
}

/** Leaves out what an earlier start found missing, then asks again later and keeps the answer. */
export function startFamilyCheck({ doc, storage, later }: FamilyCheckOptions): void {
  // The page's own faces are not looked up before the first layout: no stored answer names one.
  const stored = readMissing(storage, askable(tokenFamilies()));
  if (stored && stored.length > 0) leaveOutFamilies(doc, stored);
  later(() => {
    const found = missingFamilies(doc, familiesToCheck(doc));
    if (stored && sameFamilies(found, stored)) return;
    // A family installed since shows again at once; one removed is left out from now on.
    leaveOutFamilies(doc, found);
    try {
      storage?.setItem(missingFamiliesKey, JSON.stringify(found));
    } catch {
      // Without storage the next start asks again.
    }
  });
}
