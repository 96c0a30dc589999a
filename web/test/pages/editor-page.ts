// A bare editor with the Markdown keys, for driving the commands with real key events.
import { history, defaultKeymap, historyKeymap } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { editorKeymap, listKeys } from "../../src/editor/index";
import { markdownSupport } from "../../src/editor/test-support";

declare global {
  interface Window {
    editor: {
      load(doc: string, cursor: number, readOnly?: boolean): void;
      doc(): string;
      head(): number;
      selection(): [number, number];
    };
  }
}

let view: EditorView | null = null;

window.editor = {
  load(doc, cursor, readOnly = false) {
    view?.destroy();
    view = new EditorView({
      parent: document.getElementById("editor")!,
      state: EditorState.create({
        doc,
        selection: EditorSelection.cursor(cursor),
        extensions: [
          history(),
          EditorState.readOnly.of(readOnly),
          keymap.of([...listKeys, ...editorKeymap(), ...historyKeymap, ...defaultKeymap]),
          markdownSupport(),
        ],
      }),
    });
    view.focus();
  },
  doc: () => view!.state.doc.toString(),
  head: () => view!.state.selection.main.head,
  selection: () => [view!.state.selection.main.from, view!.state.selection.main.to],
};
