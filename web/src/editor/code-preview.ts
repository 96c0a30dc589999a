// Code tokens of fenced blocks for the live preview: shared by every editor of the page, asked
// for synchronously when the highlighter can answer at once, otherwise fetched in the
// background, after which the editor is asked to refresh.
import type { CodeToken } from "./code-highlighter";
import type { EditorHost } from "./editor-host";
import { LruCache } from "./lru-cache";

/** Longer code is never highlighted. */
export const highlightLimit = 200000;

/** Token lists by fence info and code. */
export const codeTokenCache = new LruCache<CodeToken[] | null>(400);

/** The tokens to show now for a fenced block, or null; `onArrive` runs when tokens come later. */
export function fencedCodeTokens(
  host: EditorHost,
  info: string,
  code: string,
  onArrive: () => void,
): CodeToken[] | null {
  const highlighter = host.codeHighlighter;
  if (!highlighter || code.length > highlightLimit) return null;
  const key = `${info}\u0000${code}`;
  const entry = codeTokenCache.get(key);
  if (entry) return entry.value ?? null;
  const peeked = highlighter.peek?.(code, info);
  if (peeked !== undefined) {
    codeTokenCache.set(key, peeked);
    return peeked;
  }
  codeTokenCache.request(key, () => highlighter(code, info)).then(
    (tokens) => {
      if (tokens) onArrive();
    },
    () => undefined,
  );
  return null;
}
