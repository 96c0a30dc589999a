// Tables, formula blocks and diagrams as block widgets. Block widgets must come from the
// state, so they live in a field that covers one window of the document and moves with the
// viewport instead of being rebuilt for every scroll.
import { syntaxTree } from "@codemirror/language";
import { StateEffect, StateField, type EditorState, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { codeInfoLanguage, mathText } from "@orvunotes/editor/model";
import { editorHost } from "./editor-host";
import { editorPreferencesField } from "./editor-preferences";
import { DiagramWidget, MathWidget } from "./widgets";
import { TableWidget, type TableCell } from "./table-widget";
import { parseTable, rowCellRanges } from "./tables";
import { iterateRange } from "./tree-range";

/** How far the widget window reaches beyond the visible part. */
export const widgetWindowMargin = 20000;
/** The first window: the start of the note. */
export const firstWidgetWindow = 40000;

export interface WidgetWindow {
  from: number;
  to: number;
}

export const setWidgetWindow = StateEffect.define<WidgetWindow>();

/** True while the selection was placed by the find feature. */
export const searchSelectionField = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    if (tr.selection) return tr.isUserEvent("select.search");
    if (tr.docChanged) return false;
    return value;
  },
});

const descended = new Set(["Document", "Blockquote", "Callout", "BulletList", "OrderedList", "ListItem"]);

type Ranges = EditorState["selection"]["ranges"];

function touches(ranges: Ranges, from: number, to: number): boolean {
  return ranges.some((r) => r.from <= to && r.to >= from);
}

function inside(ranges: Ranges, from: number, to: number): boolean {
  return ranges.some((r) => r.from > from && r.to < to);
}

// The cell of a table under a position: row 0 on the header line, none on the delimiter line.
function findCellAt(state: EditorState, tableFrom: number, pos: number): TableCell | null {
  const first = state.doc.lineAt(tableFrom).number;
  const line = state.doc.lineAt(pos);
  const offset = line.number - first;
  if (offset === 1) return null;
  const row = offset === 0 ? 0 : offset - 1;
  const at = pos - line.from;
  const col = rowCellRanges(line.text).findIndex((r) => at >= r.from && at <= r.to);
  return col < 0 ? null : { row, col };
}

/** The block widgets of one window of the document. */
export function buildBlockWidgets(state: EditorState, window: WidgetWindow): DecorationSet {
  return collectBlockWidgets(state, window).decorations;
}

// What a build read of the selection: for each block, whether a range touches it or lies
// inside it, and where a find selection is. Equal keys give equal widgets.
function selectionKey(state: EditorState, blocks: readonly { from: number; to: number }[]): string {
  const ranges = state.selection.ranges;
  let key = "";
  for (const { from, to } of blocks) key += `${touches(ranges, from, to) ? 1 : 0}${inside(ranges, from, to) ? 1 : 0}`;
  if (state.field(searchSelectionField, false)) key += `|${state.selection.main.from}-${state.selection.main.to}`;
  return key;
}

function collectBlockWidgets(state: EditorState, window: WidgetWindow): BlockWidgetState {
  const prefs = state.field(editorPreferencesField, false);
  const hide = prefs?.hideMarkdown ?? true;
  const host = state.facet(editorHost);
  const bySearch = state.field(searchSelectionField, false) ?? false;
  const ranges = state.selection.ranges;
  const doc = state.doc;
  const widgets: Range<Decoration>[] = [];
  const blocks: { from: number; to: number }[] = [];
  const place = (from: number, to: number, widget: MathWidget | DiagramWidget) => {
    blocks.push({ from, to });
    if (touches(ranges, from, to) || !hide) widgets.push(Decoration.widget({ widget, block: true, side: 1 }).range(to));
    else widgets.push(Decoration.replace({ widget, block: true }).range(from, to));
  };
  iterateRange(syntaxTree(state), window.from, window.to, (node) => {
    if (descended.has(node.name)) return true;
    const from = doc.lineAt(node.from).from;
    const to = doc.lineAt(node.to).to;
    if (node.name === "Table") {
      blocks.push({ from, to });
      const shown = hide ? inside(ranges, from, to) : touches(ranges, from, to);
      if (shown && !bySearch) return false;
      const main = state.selection.main;
      const cell = bySearch && main.from >= from && main.to <= to ? findCellAt(state, from, main.from) : null;
      const widget = new TableWidget(parseTable(state, node.node), doc.sliceString(from, to), cell);
      widgets.push(Decoration.replace({ widget, block: true }).range(from, to));
    } else if (node.name === "MathBlock") {
      if (prefs?.renderMath !== false && host.mathRenderer) place(from, to, new MathWidget(mathText(node, doc), true));
    } else if (node.name === "FencedCode") {
      if (prefs?.renderDiagrams !== false && host.diagramRenderer && codeInfoLanguage(node, doc) === "mermaid") {
        const code = node.node.getChildren("CodeText");
        const source = code.length ? doc.sliceString(code[0].from, code[code.length - 1].to) : "";
        place(from, to, new DiagramWidget(source, host.appearance()));
      }
    }
    return false;
  });
  return { window, decorations: Decoration.set(widgets, true), blocks, selection: selectionKey(state, blocks) };
}

export interface BlockWidgetState {
  window: WidgetWindow;
  decorations: DecorationSet;
  /** The blocks the last build looked at, and what it read of the selection. */
  blocks: readonly { from: number; to: number }[];
  selection: string;
}

export const blockWidgetField = StateField.define<BlockWidgetState>({
  create(state) {
    return collectBlockWidgets(state, { from: 0, to: Math.min(firstWidgetWindow, state.doc.length) });
  },
  update(value, tr) {
    let window = value.window;
    if (tr.docChanged) window = { from: tr.changes.mapPos(window.from, -1), to: tr.changes.mapPos(window.to, 1) };
    for (const effect of tr.effects) if (effect.is(setWidgetWindow)) window = effect.value;
    const rebuild =
      window.from !== value.window.from ||
      window.to !== value.window.to ||
      tr.startState.field(editorPreferencesField, false) !== tr.state.field(editorPreferencesField, false) ||
      tr.startState.facet(editorHost) !== tr.state.facet(editorHost) ||
      syntaxTree(tr.startState) !== syntaxTree(tr.state);
    if (rebuild) return collectBlockWidgets(tr.state, window);
    if (tr.docChanged) {
      const blocks = value.blocks.map(({ from, to }) => ({ from: tr.changes.mapPos(from, -1), to: tr.changes.mapPos(to, 1) }));
      return { window, decorations: value.decorations.map(tr.changes), blocks, selection: selectionKey(tr.state, blocks) };
    }
    // A caret move rebuilds only when it changes what the last build read of the selection.
    if (tr.selection && selectionKey(tr.state, value.blocks) !== value.selection) return collectBlockWidgets(tr.state, window);
    return value;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

// Moves the window once the viewport has left it, a microtask later (never inside an update).
const windowFollower = ViewPlugin.fromClass(
  class {
    scheduled = false;
    constructor(readonly view: EditorView) {}
    update(update: ViewUpdate) {
      if (!update.viewportChanged || this.scheduled) return;
      const { from, to } = update.view.viewport;
      const window = update.state.field(blockWidgetField).window;
      if (from >= window.from && to <= window.to) return;
      this.scheduled = true;
      queueMicrotask(() => {
        this.scheduled = false;
        const view = this.view;
        if (!view.dom.isConnected) return;
        const viewport = view.viewport;
        const length = view.state.doc.length;
        view.dispatch({
          effects: setWidgetWindow.of({
            from: Math.max(0, viewport.from - widgetWindowMargin),
            to: Math.min(length, viewport.to + widgetWindowMargin),
          }),
        });
      });
    }
  },
);

/** The block widgets: the find-selection flag, the widget field and its window follower. */
export const blockWidgets: Extension = [searchSelectionField, blockWidgetField, windowFollower];
