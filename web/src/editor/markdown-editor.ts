// The note editor put together: the order of its extensions and the editor view built on them.
import { defaultKeymap, history, historyField, historyKeymap } from "@codemirror/commands";
import { Compartment, EditorState, type EditorSelection, type Extension, type StateEffect, type Text } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  dropCursor,
  highlightSpecialChars,
  keymap,
  placeholder as placeholderText,
  rectangularSelection,
} from "@codemirror/view";
import { blockWidgets } from "./block-widgets";
import { closingFenceDedent } from "./closing-fence";
import { editorKeymap } from "./editor-commands";
import { editorHost, type EditorHost } from "./editor-host";
import { editorPreferences, editorPreferencesUpdate, type EditorPreferences } from "./editor-preferences";
import { markdownEditorTheme } from "./editor-theme";
import { formatStateListener } from "./format-state-listener";
import type { FormatState } from "./format-state";
import { foldPersistence, headingFolding, type FoldStore } from "./heading-folds";
import { linkTapHandlers } from "./link-taps";
import { listKeys } from "./list-keys";
import { livePreviewPlugin, perLineDirection } from "./live-preview";
import { markdownSupport } from "./markdown-language";
import { renderedBlockNavigation } from "./rendered-blocks";
import { memberField } from "./members";
import { steadyCaret } from "./steady-caret";
import { typewriterScrolling } from "./typewriter";
import { typingFilter } from "./typing-filter";

export type EditorKeyBindings = Readonly<Record<string, string | null>>;

export interface MarkdownEditorOptions {
  bearCompat?: boolean;
  preferences?: Partial<EditorPreferences>;
  host?: Partial<EditorHost>;
  keyBindings?: EditorKeyBindings;
  history?: boolean;
  folds?: FoldStore;
  placeholder?: string;
  readOnly?: boolean;
  onFormatState?: (state: FormatState) => void;
  /** Report the format state of the starting selection as the editor is made (an editor made
   *  with its selection in place sees no selection change to report it by). */
  formatStateAtStart?: boolean;
}

export interface CreateMarkdownEditorOptions extends MarkdownEditorOptions {
  parent: Element | DocumentFragment;
  doc?: string | Text;
  /** The selection to start with (default the start); given here, it costs no update of its own. */
  selection?: EditorSelection;
  /** Where to scroll at the first measure, as `EditorView.scrollSnapshot` gives it. */
  scrollTo?: StateEffect<unknown>;
  extensions?: Extension[];
  onChange?: (text: string) => void;
  /** An editor state of the same text whose undo history this editor starts with, for an editor
   *  that replaces another one (it must hold the undo history, here or in `extensions`). */
  historyFrom?: EditorState;
}

/** Holds the editor command keymap, so changed shortcuts apply without a new editor. */
export const keymapCompartment = new Compartment();

export function markdownEditorExtensions(options: MarkdownEditorOptions = {}): Extension[] {
  const extensions: Extension[] = [
    markdownSupport({ bearCompat: options.bearCompat ?? false }),
    editorPreferences(options.preferences),
    memberField,
  ];
  if (options.host) extensions.push(editorHost.of(options.host));
  extensions.push(keymapCompartment.of(keymap.of(editorKeymap(options.keyBindings))));
  if (options.history !== false) extensions.push(history(), keymap.of(historyKeymap));
  extensions.push(
    keymap.of([...listKeys, ...defaultKeymap]),
    highlightSpecialChars(),
    drawSelection(),
    steadyCaret,
    typingFilter,
    closingFenceDedent,
    dropCursor(),
    rectangularSelection(),
    EditorState.allowMultipleSelections.of(true),
    EditorView.lineWrapping,
    EditorView.contentAttributes.of({ spellcheck: "true", autocorrect: "on", autocapitalize: "sentences", "aria-label": "Note" }),
    livePreviewPlugin,
    blockWidgets,
    renderedBlockNavigation,
    headingFolding(),
  );
  if (options.folds) extensions.push(foldPersistence(options.folds));
  extensions.push(perLineDirection, typewriterScrolling, linkTapHandlers, markdownEditorTheme);
  if (options.placeholder) extensions.push(placeholderExtension(options.placeholder));
  if (options.readOnly) extensions.push(EditorState.readOnly.of(true), EditorView.editable.of(false));
  if (options.onFormatState) extensions.push(formatStateListener(options.onFormatState, options.formatStateAtStart ?? false));
  return extensions;
}

export function createMarkdownEditor(options: CreateMarkdownEditorOptions): EditorView {
  const { parent, doc = "", selection, scrollTo, extensions = [], onChange, historyFrom } = options;
  const listener = EditorView.updateListener.of((update) => {
    if (update.docChanged) onChange?.(update.state.doc.toString());
  });
  const all = [markdownEditorExtensions(options), extensions, listener];
  let state = EditorState.create({ doc, ...(selection ? { selection } : {}), extensions: all });
  const carried = historyFrom?.field(historyField, false);
  if (historyFrom && carried && state.field(historyField, false) && historyFrom.doc.eq(state.doc)) {
    const { history: json } = historyFrom.toJSON({ history: historyField }) as { history: unknown };
    state = EditorState.fromJSON({ doc: state.doc.toString(), selection: state.selection.toJSON(), history: json }, { extensions: all }, { history: historyField });
  }
  return new EditorView({ state, parent, ...(scrollTo ? { scrollTo } : {}) });
}

/** Merges the given fields into the editor's preferences. */
export function setEditorPreferences(view: EditorView, preferences: Partial<EditorPreferences>): void {
  view.dispatch({ effects: editorPreferencesUpdate.of(preferences) });
}

export function setEditorKeyBindings(view: EditorView, bindings: EditorKeyBindings): void {
  view.dispatch({ effects: keymapCompartment.reconfigure(keymap.of(editorKeymap(bindings))) });
}

/** Markdown samples in a placeholder that a line break must not split ("- [ ]"). */
const unbroken = /- \[ \]/g;

/**
 * The placeholder drawn with its Markdown samples kept on one line (a narrow editor broke
 * "- [ ]" after its dash), and still announced as its plain text.
 */
function placeholderExtension(text: string): Extension {
  const draw = () => {
    const wrap = document.createElement("span");
    let at = 0;
    for (const match of text.matchAll(unbroken)) {
      wrap.append(text.slice(at, match.index));
      const sample = document.createElement("span");
      sample.style.whiteSpace = "nowrap";
      sample.textContent = match[0];
      wrap.append(sample);
      at = match.index + match[0].length;
    }
    wrap.append(text.slice(at));
    return wrap;
  };
  return [placeholderText(draw), EditorView.contentAttributes.of({ "aria-placeholder": text })];
}
