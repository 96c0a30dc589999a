/** The local-storage key of the notes the web nudge was shown for. */
export const nudgeMemoryKey = "orvu.shareNudge.seen";
const limit = 200;

export interface NudgeMemory {
  has(id: string): boolean;
  remember(id: string): void;
}

function readList(storage: Storage | null): string[] {
  if (!storage) return [];
  try {
    const parsed: unknown = JSON.parse(storage.getItem(nudgeMemoryKey) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === "string") : [];
  } catch {
    return [];
  }
}

/**
 * The seen-note memory over `storage` (null when there is none): at most 200 ids, oldest
 * first. An id whose write fails is still kept in memory, so it counts as seen for the page.
 */
export function createNudgeMemory(storage: Storage | null): NudgeMemory {
  const inMemory = new Set<string>();
  return {
    has(id) {
      return inMemory.has(id) || readList(storage).includes(id);
    },
    remember(id) {
      inMemory.add(id);
      const list = readList(storage);
      if (!storage || list.includes(id)) return;
      list.push(id);
      try {
        storage.setItem(nudgeMemoryKey, JSON.stringify(list.slice(-limit)));
      } catch {
        // Quota or a storage that refuses writes: the in-memory set keeps it for this page.
      }
    },
  };
}

let shared: NudgeMemory | null = null;

/** The page's one memory over the window's local storage, made on first use. */
export function nudgeMemory(): NudgeMemory {
  if (!shared) {
    let storage: Storage | null = null;
    try {
      storage = typeof window === "undefined" ? null : window.localStorage;
    } catch {
      storage = null;
    }
    shared = createNudgeMemory(storage);
  }
  return shared;
}
