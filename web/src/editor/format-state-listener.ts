// Reports the format state at the caret to the toolbar, only when it changed.
import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension } from "@codemirror/state";
import { ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { formatStateAt, type FormatState } from "./format-state";

/** With `atStart`, the editor's starting selection is reported too, as the editor is made. */
export function formatStateListener(onFormatState: (state: FormatState) => void, atStart = false): Extension {
  return ViewPlugin.define((view) => {
    let last: string | null = null;
    const report = (state: EditorState) => {
      const format = formatStateAt(state, syntaxTree(state));
      const json = JSON.stringify(format);
      if (json === last) return;
      last = json;
      onFormatState(format);
    };
    if (atStart) report(view.state);
    return {
      update(update: ViewUpdate) {
        if (update.docChanged || update.selectionSet || update.startState.doc.length === 0) report(update.state);
      },
    };
  });
}
