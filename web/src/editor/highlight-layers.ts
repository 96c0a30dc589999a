// Named layers of highlights over the text (comment anchors, version differences), each
// replaced as a whole and mapped through edits in between.
import { RangeSet, StateEffect, StateField, type Extension, type Range, type Text } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";

export interface HighlightMark {
  from: number;
  to: number;
  className: string;
  attributes?: Record<string, string>;
  id?: string;
}

export interface HighlightWidget {
  at: number;
  text: string;
  className: string;
  label?: string;
}

export interface HighlightLayerContents {
  marks: readonly HighlightMark[];
  widgets?: readonly HighlightWidget[];
}

// `built` is the layer already made for that document, if any.
const layerEffect = StateEffect.define<{ layer: string; contents: HighlightLayerContents; built?: { doc: Text; set: DecorationSet } }>();

/** The effect that replaces one layer's contents. */
export function highlightLayerEffect(layer: string, contents: HighlightLayerContents): StateEffect<unknown> {
  return layerEffect.of({ layer, contents });
}

/**
 * Replaces one layer's contents; contents equal to what the layer shows now (its old contents
 * mapped through the edits since) change nothing, and the view is not updated for them.
 */
export function setHighlightLayer(view: EditorView, layer: string, contents: HighlightLayerContents): void {
  const { doc } = view.state;
  const set = buildHighlightLayer(doc, layer, contents);
  const shown = view.state.field(highlightLayerField, false)?.get(layer) ?? Decoration.none;
  if (RangeSet.eq([shown], [set])) return;
  view.dispatch({ effects: layerEffect.of({ layer, contents, built: { doc, set } }) });
}

class RemovedText extends WidgetType {
  constructor(
    readonly text: string,
    readonly className: string,
    readonly label: string,
  ) {
    super();
  }

  eq(other: RemovedText): boolean {
    return other.text === this.text && other.className === this.className && other.label === this.label;
  }

  toDOM(): HTMLElement {
    const del = document.createElement("del");
    del.className = this.className;
    del.textContent = this.text;
    del.setAttribute("aria-label", this.label);
    return del;
  }
}

/** The decorations of one layer, clamped into the document; empty marks are dropped. */
export function buildHighlightLayer(doc: Text, layer: string, contents: HighlightLayerContents): DecorationSet {
  const length = doc.length;
  const clamp = (pos: number, min: number) => Math.min(Math.max(Number.isFinite(pos) ? Math.trunc(pos) : 0, min), length);
  const ranges: Range<Decoration>[] = [];
  for (const mark of contents.marks) {
    const from = clamp(mark.from, 0);
    const to = clamp(mark.to, from);
    if (to <= from) continue;
    const attributes: Record<string, string> = { ...mark.attributes, "data-highlight-layer": layer };
    if (mark.id !== undefined) attributes["data-highlight-id"] = mark.id;
    ranges.push(Decoration.mark({ class: mark.className, attributes }).range(from, to));
  }
  for (const widget of contents.widgets ?? []) {
    const at = clamp(widget.at, 0);
    const deco = Decoration.widget({ widget: new RemovedText(widget.text, widget.className, widget.label ?? widget.text), side: -1 });
    ranges.push(deco.range(at));
  }
  return Decoration.set(ranges, true);
}

export const highlightLayerField = StateField.define<ReadonlyMap<string, DecorationSet>>({
  create: () => new Map(),
  update(layers, tr) {
    let next = layers;
    if (tr.docChanged) {
      const mapped = new Map<string, DecorationSet>();
      for (const [name, set] of layers) mapped.set(name, set.map(tr.changes));
      next = mapped;
    }
    for (const effect of tr.effects) {
      if (!effect.is(layerEffect)) continue;
      if (next === layers) next = new Map(layers);
      const { layer, contents, built } = effect.value;
      (next as Map<string, DecorationSet>).set(layer, built?.doc === tr.newDoc ? built.set : buildHighlightLayer(tr.newDoc, layer, contents));
    }
    return next;
  },
  provide: (field) => EditorView.decorations.computeN([field], (state) => [...state.field(field).values()]),
});

export interface HighlightLayerOptions {
  onActivate?: (layer: string, id: string) => void;
}

export function highlightLayers(options: HighlightLayerOptions = {}): Extension {
  return [
    highlightLayerField,
    EditorView.domEventHandlers({
      click(event) {
        if (!options.onActivate || event.metaKey || event.ctrlKey || event.altKey) return false;
        const target = event.target instanceof Element ? event.target.closest("[data-highlight-id]") : null;
        const id = target?.getAttribute("data-highlight-id");
        const layer = target?.getAttribute("data-highlight-layer");
        if (id != null && layer != null) options.onActivate(layer, id);
        return false;
      },
    }),
  ];
}
