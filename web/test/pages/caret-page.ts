// An editor with a drawn caret held still while typing, and what its blink is doing.
import { EditorState } from "@codemirror/state";
import { EditorView, drawSelection } from "@codemirror/view";
import { steadyCaret } from "../../src/editor/index";

declare global {
  interface Window {
    caret: {
      load(doc: string): void;
      /** The caret layer's blink: its computed animation name, its inline delay and how many animations run. */
      blink(): { name: string; delay: string; running: number };
    };
  }
}

let view: EditorView | null = null;

window.caret = {
  load(doc) {
    view?.destroy();
    view = new EditorView({
      parent: document.getElementById("editor")!,
      state: EditorState.create({ doc, selection: { anchor: doc.length }, extensions: [drawSelection(), steadyCaret] }),
    });
    view.focus();
  },
  blink() {
    const layer = view!.scrollDOM.querySelector<HTMLElement>(".cm-cursorLayer")!;
    return { name: getComputedStyle(layer).animationName, delay: layer.style.animationDelay, running: layer.getAnimations().length };
  },
};
