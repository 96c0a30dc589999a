// An editor with the live preview and the real renderers, driven by the browser tests.
import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { DecorationSet } from "@codemirror/view";
import {
  blockWidgetField,
  buildPreview,
  codeTokenCache,
  defaultCodeHighlighter,
  foldPersistence,
  diagramCache,
  editorHost,
  mathCache,
  livePreviewPlugin,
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
      /** Where the preview's current decorations differ from a fresh pass over the view. */
      staleDecorations(): string[];
      /** Updates since the last load that moved the visible ranges but left the text. */
      viewportMoves: number;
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
    window.preview.viewportMoves = 0;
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
          EditorView.updateListener.of((update) => {
            if (update.viewportChanged && !update.docChanged) window.preview.viewportMoves++;
          }),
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
  viewportMoves: 0,
  staleDecorations() {
    const v = view!;
    const kept = v.plugin(livePreviewPlugin)!;
    const fresh = buildPreview(v.state, v.visibleRanges);
    const lines = (set: DecorationSet) => {
      const out: string[] = [];
      set.between(0, v.state.doc.length, (from, to, value) => {
        const spec = value.spec as { class?: string; attributes?: Record<string, string>; widget?: object };
        const what = spec.widget ? spec.widget.constructor.name : (spec.class ?? spec.attributes?.class ?? "");
        out.push(`${from}-${to} ${what}`);
      });
      return out;
    };
    // The first place where the two differ, in the sets' own order.
    const diff = (kept: string[], wanted: string[], label: string) => {
      let i = 0;
      while (i < kept.length && i < wanted.length && kept[i] === wanted[i]) i++;
      if (i === kept.length && i === wanted.length) return [];
      return [`${label} ${i}: kept ${kept.slice(i, i + 3).join(", ")}; fresh ${wanted.slice(i, i + 3).join(", ")}`];
    };
    return [
      ...diff(lines(kept.decorations), lines(fresh.decorations), "decoration"),
      ...diff(lines(kept.atomic), lines(fresh.atomic), "atomic"),
    ];
  },
  clearCaches() {
    mathCache.clear();
    diagramCache.clear();
    codeTokenCache.clear();
  },
};
