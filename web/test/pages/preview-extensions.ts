// The live preview as an editor would install it, for test and bench pages (the editor
// assembly proper lives elsewhere): language, preview, block widgets, folds and the keys.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import {
  blockWidgets,
  editorHost,
  editorKeymap,
  editorPreferences,
  headingFolding,
  listKeys,
  livePreviewPlugin,
  markdownSupport,
  memberField,
  perLineDirection,
  type EditorHost,
  type EditorPreferences,
} from "../../src/editor/index";

export interface PreviewOptions {
  readOnly?: boolean;
  prefs?: Partial<EditorPreferences>;
  host?: Partial<EditorHost>;
}

export const hostCompartment = new Compartment();

export function previewExtensions(options: PreviewOptions = {}): Extension[] {
  return [
    history(),
    EditorState.readOnly.of(options.readOnly ?? false),
    keymap.of([...listKeys, ...editorKeymap(), ...historyKeymap, ...defaultKeymap]),
    markdownSupport(),
    editorPreferences(options.prefs),
    memberField,
    hostCompartment.of(editorHost.of(options.host ?? {})),
    livePreviewPlugin,
    blockWidgets,
    headingFolding(),
    perLineDirection,
    EditorView.lineWrapping,
  ];
}

/** Just enough styling for the widgets to take room and the hidden marks to collapse. */
export const previewCss = `
  .cm-editor { height: 600px; width: 800px; font: 16px/1.5 monospace; }
  .cm-scroller { overflow: auto; }
  .cm-md-hidden { font-size: 0; }
  .cm-md-bullet::before { content: "•"; }
  .cm-md-checkbox { display: inline-block; width: 1em; height: 1em; border: 1px solid; }
  .cm-md-rule { display: inline-block; width: 100%; border-top: 1px solid; }
  .cm-md-table-input { font: inherit; }
`;

export function installPreviewCss(): void {
  const style = document.createElement("style");
  style.textContent = previewCss;
  document.head.append(style);
}
