// The device identifier every request to the notes server carries.
const storageKey = "orvu.device-id.v1";
const validId = /^[A-Za-z0-9._-]{8,64}$/;

let current: string | null = null;

/** The identifier of this device; made and stored on first use, kept for the life of the page. */
export function getDeviceId(): string {
  if (current !== null) return current;
  try {
    const stored = localStorage.getItem(storageKey);
    if (stored !== null && validId.test(stored)) {
      current = stored;
      return current;
    }
    const fresh = crypto.randomUUID();
    localStorage.setItem(storageKey, fresh);
    current = fresh;
  } catch {
    // Without local storage the page keeps one identifier until it reloads.
    current = crypto.randomUUID();
  }
  return current;
}

/** Forgets the identifier kept in memory, as a page reload would (tests only). */
export function forgetDeviceIdForTests(): void {
  current = null;
}
