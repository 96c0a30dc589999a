// The editor's own preferences, held in the editor state so extensions can react to them.
import { StateEffect, StateField, type Extension } from "@codemirror/state";

export interface EditorPreferences {
  hideMarkdown: boolean;
  typewriter: boolean;
  renderMath: boolean;
  renderDiagrams: boolean;
}

const defaults: EditorPreferences = { hideMarkdown: true, typewriter: false, renderMath: true, renderDiagrams: true };

/** Carries a partial record merged into the field. */
export const editorPreferencesUpdate = StateEffect.define<Partial<EditorPreferences>>();

export const editorPreferencesField = StateField.define<EditorPreferences>({
  create: () => defaults,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(editorPreferencesUpdate)) value = { ...value, ...effect.value };
    return value;
  },
});

export function editorPreferences(initial: Partial<EditorPreferences> = {}): Extension {
  return editorPreferencesField.init(() => ({ ...defaults, ...initial }));
}
