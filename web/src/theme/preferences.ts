// The user's appearance and layout choices: the stored record, its validation, and how it
// is applied to the document's root element.
import { z } from "zod";
import { darkThemeIds, lightThemeIds } from "./catalogue";
import { defaultPreferences, preferencesKey, type Preferences } from "./preference-record";
import { designTokens } from "./tokens";

export { applyPreferences, defaultPreferences, preferencesKey, resolvedAppearance, type Preferences } from "./preference-record";

z.config({ jitless: true });

const finite = () => z.number().refine(Number.isFinite);
const oneOf = (ids: readonly string[]) => z.string().refine((id) => ids.includes(id));

/** Each field validated on its own, so a bad stored field costs only that field. */
export const preferencesSchema = {
  appearance: z.enum(["light", "dark", "auto"]),
  lightTheme: oneOf(lightThemeIds),
  darkTheme: oneOf(darkThemeIds),
  typography: z.string().refine((id) => Object.hasOwn(designTokens.editorTypography, id)),
  textSize: z.number().int().min(13).max(24),
  hideMarkdown: z.boolean(),
  typewriter: z.boolean(),
  formatToolbar: z.boolean(),
  themeChrome: z.boolean(),
  sidebarVisible: z.boolean(),
  listVisible: z.boolean(),
  sidebarWidth: finite().pipe(z.number().min(180).max(360)),
  listWidth: finite().pipe(z.number().min(240).max(480)),
  noteSort: z.enum(["modified", "created", "title"]),
  tagSort: z.enum(["name", "count"]),
} as const;

const fields = Object.keys(defaultPreferences) as (keyof Preferences)[];

/** What preferences are read from and written to: local storage, or nothing. */
export type PreferenceStorage = Pick<Storage, "getItem" | "setItem">;

/** The page's local storage, or null when there is none or touching it throws. */
export function preferenceStorage(): PreferenceStorage | null {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return null;
    void storage.length;
    return storage;
  } catch {
    return null;
  }
}

/** The stored record, field by field; never fails (defaults stand in for what is invalid). */
export function loadPreferences(storage: PreferenceStorage | null = preferenceStorage()): Preferences {
  try {
    const text = storage?.getItem(preferencesKey);
    if (text === null || text === undefined) return { ...defaultPreferences };
    const stored = JSON.parse(text) as Record<string, unknown>;
    const prefs: Record<string, unknown> = { ...defaultPreferences };
    for (const field of fields) {
      const parsed = preferencesSchema[field].safeParse(stored[field]);
      if (parsed.success) prefs[field] = parsed.data;
    }
    return prefs as unknown as Preferences;
  } catch {
    return { ...defaultPreferences };
  }
}

/** Writes the whole record; storage failures are ignored. True when the record was written. */
export function savePreferences(prefs: Preferences, storage: PreferenceStorage | null = preferenceStorage()): boolean {
  if (!storage) return false;
  try {
    storage.setItem(preferencesKey, JSON.stringify(prefs));
    return true;
  } catch {
    // A full or refused storage keeps the in-memory record; the caller decides what that means.
    return false;
  }
}

/** The stored text as it stands: null when nothing is stored, undefined when it cannot be read. */
export function storedPreferencesText(storage: PreferenceStorage | null = preferenceStorage()): string | null | undefined {
  try {
    return storage ? storage.getItem(preferencesKey) : undefined;
  } catch {
    return undefined;
  }
}
