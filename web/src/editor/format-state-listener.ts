// Reports the format state at the caret to the toolbar, only when it changed.
import { syntaxTree } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { formatStateAt, type FormatState } from "./format-state";

export function formatStateListener(onFormatState: (state: FormatState) => void): Extension {
  return ViewPlugin.define(() => {
    let last: string | null = null;
    return {
      update(update: ViewUpdate) {
        const wanted = update.docChanged || update.selectionSet || update.startState.doc.length === 0;
        if (!wanted) return;
        const state = formatStateAt(update.state, syntaxTree(update.state));
        const json = JSON.stringify(state);
        if (json === last) return;
        last = json;
        onFormatState(state);
      },
    };
  });
}
