// Typewriter scrolling: the caret line stays in the middle of the editor while writing.
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { editorPreferencesField } from "./editor-preferences";

const typewriterOn = (state: EditorState) => state.field(editorPreferencesField, false)?.typewriter === true;

export const typewriterScrolling: Extension = [
  // The preference as it was before the transaction: turning it on centres from the next move.
  EditorState.transactionExtender.of((tr) =>
    tr.selection && typewriterOn(tr.startState)
      ? { effects: EditorView.scrollIntoView(tr.newSelection.main.head, { y: "center" }) }
      : null,
  ),
  EditorView.editorAttributes.compute([editorPreferencesField], (state) =>
    (typewriterOn(state) ? { class: "cm-md-typewriter" } : {}) as Record<string, string>,
  ),
];
