// An editor with the live preview and the real renderers, driven by the browser tests.
import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import {
  blockWidgetField,
  codeTokenCache,
  defaultCodeHighlighter,
  foldPersistence,
  diagramCache,
  editorHost,
  mathCache,
  mermaidRenderer,
  type Appearance,
  type CodeHighlighter,
} from "../../src/editor/index";
import { hostCompartment, installPreviewCss, previewExtensions, type PreviewOptions } from "./preview-extensions";

declare global {
  interface Window {
    preview: {
      load(doc: string, cursor: number, options?: PreviewOptions & { appearance?: Appearance; extra?: Extension[] }): void;
      setAppearance(appearance: Appearance): void;
      view(): EditorView;
      doc(): string;
      head(): number;
      widgetWindow(): { from: number; to: number };
      diagramRenders: number;
      clearCaches(): void;
      /** Loads with a highlighter whose answers wait for `releaseTokens`. */
      loadGated(doc: string, cursor: number): void;
      releaseTokens(): void;
      tokensDelivered: boolean;
      /** Loads with a fold store holding `stored`; `savedFolds` gets what it is asked to save. */
      loadWithFolds(doc: string, stored: number[]): void;
      savedFolds: number[][];
    };
  }
}

installPreviewCss();
let view: EditorView | null = null;
let appearance: Appearance = "light";
let release: () => void = () => undefined;

const countingDiagrams = (source: string, look: Appearance) => {
  window.preview.diagramRenders++;
  return mermaidRenderer(source, look);
};

window.preview = {
  load(doc, cursor, options = {}) {
    view?.destroy();
    appearance = options.appearance ?? "light";
    view = new EditorView({
      parent: document.getElementById("editor")!,
      state: EditorState.create({
        doc,
        selection: EditorSelection.cursor(cursor),
        extensions: [
          previewExtensions({
            ...options,
            host: { appearance: () => appearance, diagramRenderer: countingDiagrams, ...options.host },
          }),
          options.extra ?? [],
        ],
      }),
    });
    view.focus();
  },
  setAppearance(next) {
    appearance = next;
    const current = view!.state.facet(editorHost);
    view!.dispatch({ effects: hostCompartment.reconfigure(editorHost.of({ ...current, appearance: () => next })) });
  },
  view: () => view!,
  doc: () => view!.state.doc.toString(),
  head: () => view!.state.selection.main.head,
  widgetWindow: () => view!.state.field(blockWidgetField).window,
  diagramRenders: 0,
  loadGated(doc, cursor) {
    const gate = new Promise<void>((resolve) => (release = resolve));
    window.preview.tokensDelivered = false;
    const gated: CodeHighlighter = async (code, info) => {
      const tokens = await defaultCodeHighlighter()(code, info);
      await gate;
      window.preview.tokensDelivered = true;
      return tokens;
    };
    gated.peek = () => undefined;
    window.preview.load(doc, cursor, { host: { codeHighlighter: gated } });
  },
  releaseTokens: () => release(),
  loadWithFolds(doc, stored) {
    const saved: number[][] = (window.preview.savedFolds = []);
    const store = { load: () => stored, save: (starts: number[]) => void saved.push(starts) };
    window.preview.load(doc, 0, { extra: [foldPersistence(store)] });
  },
  savedFolds: [],
  tokensDelivered: false,
  clearCaches() {
    mathCache.clear();
    diagramCache.clear();
    codeTokenCache.clear();
  },
};
