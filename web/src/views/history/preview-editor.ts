// The read-only editor of the version preview, with the differences as the "diff" highlight layer.
import { EditorSelection, Prec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { createMarkdownEditor, highlightLayers, setHighlightLayer, type Appearance } from "../../editor/index.ts";
import type { DiffDecorations } from "./diff-decorations.ts";

export type PreviewMode = "changes" | "plain";

export interface PreviewEditorOptions {
  parent: HTMLElement;
  mode: PreviewMode;
  /** The text shown: the current text in "changes" mode, the version's own in "plain" mode. */
  doc: string;
  /** The differences to mark in "changes" mode, once the version has loaded. */
  diff: DiffDecorations | null;
  hideMarkdown: boolean;
  appearance: () => Appearance;
}

/** The "diff" highlight layer of the differences. */
export function diffLayer(diff: DiffDecorations) {
  return {
    marks: diff.marks.map((mark) => ({ from: mark.from, to: mark.to, className: mark.class })),
    widgets: diff.widgets.map((widget) => ({ at: widget.at, text: widget.text, className: widget.class, label: widget.label })),
  };
}

export function createPreviewEditor({ parent, mode, doc, diff, hideMarkdown, appearance }: PreviewEditorOptions): EditorView {
  const view = createMarkdownEditor({
    parent,
    doc,
    readOnly: true,
    preferences: { hideMarkdown },
    host: { appearance },
    extensions: [
      highlightLayers(),
      // Above the assembly's own "Note" label, which would otherwise win.
      Prec.highest(
        EditorView.contentAttributes.of({
          "aria-label": mode === "changes" ? "Current text with changes since this version" : "Text of this version",
        }),
      ),
    ],
  });
  view.dispatch({ selection: EditorSelection.cursor(doc.length) });
  if (mode === "changes" && diff) setHighlightLayer(view, "diff", diffLayer(diff));
  return view;
}
