// Tag names and their comparison keys.

/** The key by which two tags are the same tag. */
export function tagKey(tag: string): string {
  return tag.normalize("NFKC").toLowerCase().replace(/\s+/gu, " ").trim().replace(/^\/+/, "").replace(/\/+$/, "");
}

const tagLimit = 200;

/** The tag name of a hashtag's text (without its `#` marks), or null when it is no tag. */
export function normalizeTag(raw: string): string | null {
  const tag = raw
    .split("/")
    .map((segment) => segment.trim().replace(/\s+/gu, " "))
    .filter((segment) => segment !== "")
    .join("/");
  if (tag === "" || /^[0-9]+$/.test(tag) || Array.from(tag).length > tagLimit) return null;
  return tag.normalize("NFC");
}

/** Whether the list holds the tag or one of its sub-tags. */
export function tagMatches(tags: readonly string[], tag: string): boolean {
  const key = tagKey(tag);
  return tags.some((candidate) => {
    const k = tagKey(candidate);
    return k === key || k.startsWith(`${key}/`);
  });
}
