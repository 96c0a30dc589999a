// Lookups over the tokens that pickers and the live session use.
import { editorThemeEntries, type Appearance, type Contrast } from "./editor-themes";
import { designTokens } from "./tokens";

export interface EditorThemeEntry {
  id: string;
  name: string;
  appearance: Appearance;
  order: number;
  note: string;
  contrast: Contrast;
}

/** Every editor theme, in the object's key order (alphabetical by id). */
export const editorThemeCatalogue: readonly EditorThemeEntry[] = editorThemeEntries;

export function getEditorTheme(id: string): EditorThemeEntry {
  const entry = editorThemeCatalogue.find((theme) => theme.id === id);
  if (!entry) throw new Error(`Unknown editor theme: ${id}`);
  return entry;
}

function idsOf(appearance: Appearance): readonly string[] {
  return Object.freeze(
    editorThemeCatalogue
      .filter((theme) => theme.appearance === appearance)
      .sort((a, b) => a.order - b.order || a.name.localeCompare(b.name))
      .map((theme) => theme.id),
  );
}

export const lightThemeIds = idsOf("light");
export const darkThemeIds = idsOf("dark");

export interface PresenceColor {
  key: (typeof designTokens.presenceOrder)[number];
  color: string;
  label: string;
}

/** The collaborator colour for `index` (negative indexes wrap too). */
export function presenceColor(index: number, appearance: Appearance = "light"): PresenceColor {
  const order = designTokens.presenceOrder;
  const key = order[((index % order.length) + order.length) % order.length];
  const dark = appearance === "dark";
  const entry = designTokens.presence[key];
  return {
    key,
    color: dark ? entry.onDark : entry.onLight,
    label: dark ? designTokens.presence.labelOnDark : designTokens.presence.labelOnLight,
  };
}
