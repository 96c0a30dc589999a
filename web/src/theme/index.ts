export { designTokens, type DesignTokens } from "./tokens";
export {
  editorThemeCatalogue,
  getEditorTheme,
  lightThemeIds,
  darkThemeIds,
  presenceColor,
  type EditorThemeEntry,
  type PresenceColor,
} from "./catalogue";
export type { EditorTheme, BaseRoles, EditorRoles, Appearance } from "./editor-themes";
export {
  preferencesKey,
  preferencesSchema,
  defaultPreferences,
  loadPreferences,
  savePreferences,
  preferenceStorage,
  resolvedAppearance,
  applyPreferences,
  type Preferences,
  type PreferenceStorage,
} from "./preferences";
export { PreferenceStore } from "./preference-store";
