// Tables, formula blocks and diagrams as block widgets. Block widgets must come from the
// state, so they live in a field that covers one window of the document and moves with the
// viewport instead of being rebuilt for every scroll.
import { syntaxTree } from "@codemirror/language";
import { StateEffect, StateField, type EditorState, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { Tree } from "@lezer/common";
import { codeInfoLanguage, mathText } from "@orvunotes/editor/model";
import { editorHost } from "./editor-host";
import { editorPreferencesField } from "./editor-preferences";
import { DiagramWidget, MathWidget } from "./widgets";
import { TableWidget, type TableCell } from "./table-widget";
import { parseTable, rowCellRanges } from "./tables";
import { iterateRange, mergeStretches, sameSubtrees, type Stretch } from "./tree-range";
import { typingCaretField, typingInto } from "./typing-caret";

/** How far the widget window reaches beyond the visible part. */
export const widgetWindowMargin = 20000;
/** The first window: the start of the note. */
export const firstWidgetWindow = 40000;

export interface WidgetWindow {
  from: number;
  to: number;
}

export const setWidgetWindow = StateEffect.define<WidgetWindow>();

/** Asks the block widgets to look at the host's appearance again (see `refreshBlockAppearance`). */
const appearanceChecked = StateEffect.define<null>();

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

type Block = BlockWidgetState["blocks"][number];

// The blocks (sorted by start, apart or nested) that overlap a range, ends included: the
// only ones whose widget a selection range decides. Found by position, not by a scan.
function blocksAt(blocks: readonly Block[], from: number, to: number, out: Set<Block>): void {
  // Blocks do not overlap each other but for nesting, which the parser never gives to these
  // three kinds: the first block that ends at or after `from` starts the run.
  let lo = 0;
  let hi = blocks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].to < from) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < blocks.length && blocks[i].from <= to; i++) out.add(blocks[i]);
}

// The blocks of which a selection change alters what a build reads: whether a range touches
// the block or lies inside it.
function selectionChanged(blocks: readonly Block[], was: Ranges, now: Ranges): Block[] {
  const near = new Set<Block>();
  for (const r of was) blocksAt(blocks, r.from, r.to, near);
  for (const r of now) blocksAt(blocks, r.from, r.to, near);
  return [...near].filter((b) => touches(was, b.from, b.to) !== touches(now, b.from, b.to) || inside(was, b.from, b.to) !== inside(now, b.from, b.to));
}

interface Collected {
  widgets: Range<Decoration>[];
  blocks: { from: number; to: number }[];
}

// The block widgets of the nodes that reach into `from`–`to` and into the window and whose
// whole-line bounds pass `wanted`.
function collect(
  state: EditorState,
  from: number,
  to: number,
  window: WidgetWindow,
  wanted: (from: number, to: number) => boolean = () => true,
): Collected {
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
  iterateRange(syntaxTree(state), from, to, (node) => {
    // Nothing outside the window holds a block of it: a walk over a longer stretch stays out.
    if (node.from > window.to || node.to < window.from) return false;
    if (descended.has(node.name)) return true;
    const from = doc.lineAt(node.from).from;
    const to = doc.lineAt(node.to).to;
    if (!wanted(from, to)) return false;
    if (node.name === "Table") {
      blocks.push({ from, to });
      // A table the user is typing stays text at its end too, so its rows land where typed.
      const shown = hide ? inside(ranges, from, to) || typingInto(state, from, to) : touches(ranges, from, to);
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
  return { widgets, blocks };
}

function collectBlockWidgets(state: EditorState, window: WidgetWindow): BlockWidgetState {
  const { widgets, blocks } = collect(state, window.from, window.to, window);
  return { window, decorations: Decoration.set(widgets, true), blocks, appearance: state.facet(editorHost).appearance() };
}

// The whole lines where the state's tree and an earlier tree of the same text differ.
function changedStretches(state: EditorState, before: Tree): Stretch[] {
  const doc = state.doc;
  const changed: Stretch[] = [];
  let at = 0;
  for (const same of sameSubtrees(before, syntaxTree(state))) {
    if (same.from > at) changed.push({ from: at, to: same.from });
    at = same.to;
  }
  if (at < doc.length) changed.push({ from: at, to: doc.length });
  return mergeStretches(changed.map(({ from, to }) => ({ from: doc.lineAt(from).from, to: doc.lineAt(to).to })));
}

// Where two windows differ: the stretches between their starts and between their ends
// (whole lines). A block reaching neither lies in both or in neither.
function windowChange(state: EditorState, was: WidgetWindow, now: WidgetWindow): Stretch[] {
  const doc = state.doc;
  const out: Stretch[] = [];
  for (const [a, c] of [[was.from, now.from], [was.to, now.to]]) {
    if (a !== c) out.push({ from: doc.lineAt(Math.min(a, c)).from, to: doc.lineAt(Math.max(a, c)).to });
  }
  return out;
}

/**
 * The block widgets over `window` with only the blocks that reach into the given stretches
 * (whole lines, sorted and apart) built again and the rest kept from `value`: what a whole
 * build gives, as long as the blocks outside the stretches would be built alike and every
 * kept block reaches into the window.
 */
function reviseBlockWidgets(value: BlockWidgetState, state: EditorState, stretches: readonly Stretch[], window = value.window): BlockWidgetState {
  if (!stretches.length && window === value.window) return value;
  const reaches = (from: number, to: number) => stretches.some((s) => from <= s.to && to >= s.from);
  // A block's widget ends where the block does (placed after it, or over it).
  const dropped = new Set<number>();
  const blocks = value.blocks.filter((block) => {
    if (!reaches(block.from, block.to)) return true;
    dropped.add(block.to);
    return false;
  });
  const widgets: Range<Decoration>[] = [];
  // A block that reaches into two stretches is met in both walks.
  const seen = new Set<number>();
  for (const s of stretches) {
    const part = collect(state, s.from, s.to, window, (from) => !seen.has(from));
    for (const block of part.blocks) {
      seen.add(block.from);
      blocks.push(block);
    }
    widgets.push(...part.widgets);
  }
  blocks.sort((a, c) => a.from - c.from);
  const decorations = value.decorations.update({ filter: (_from, to) => !dropped.has(to), add: widgets, sort: true });
  return { window, decorations, blocks, appearance: value.appearance };
}

export interface BlockWidgetState {
  window: WidgetWindow;
  decorations: DecorationSet;
  /** The blocks the last build looked at (whole lines, sorted and apart). */
  blocks: readonly { from: number; to: number }[];
  /** The host's appearance when the widgets were built: diagrams are drawn for it. */
  appearance: "light" | "dark";
}

export const blockWidgetField = StateField.define<BlockWidgetState>({
  create(state) {
    return collectBlockWidgets(state, { from: 0, to: Math.min(firstWidgetWindow, state.doc.length) });
  },
  update(value, tr) {
    let window = value.window;
    if (tr.docChanged) window = { from: tr.changes.mapPos(window.from, -1), to: tr.changes.mapPos(window.to, 1) };
    for (const effect of tr.effects) if (effect.is(setWidgetWindow)) window = effect.value;
    const before = tr.startState;
    const state = tr.state;
    const moved = window.from !== value.window.from || window.to !== value.window.to;
    const rebuild =
      before.field(editorPreferencesField, false) !== state.field(editorPreferencesField, false) ||
      before.facet(editorHost) !== state.facet(editorHost) ||
      (tr.docChanged && (moved || syntaxTree(before) !== syntaxTree(state))) ||
      // A window that leaves the old one behind has nothing to keep.
      (moved && (window.from > value.window.to || window.to < value.window.from)) ||
      // A find selection decides which cell of a table has the focus.
      (tr.selection && (before.field(searchSelectionField, false) || state.field(searchSelectionField, false))) ||
      // The host reads the appearance through a function: a change shows only when asked.
      (tr.effects.some((effect) => effect.is(appearanceChecked)) && state.facet(editorHost).appearance() !== value.appearance);
    if (rebuild) return collectBlockWidgets(state, window);
    if (tr.docChanged) {
      const blocks = value.blocks.map(({ from, to }) => ({ from: tr.changes.mapPos(from, -1), to: tr.changes.mapPos(to, 1) }));
      return { window, decorations: value.decorations.map(tr.changes), blocks, appearance: value.appearance };
    }
    // A parse that went further builds again only where the trees differ; a caret move only
    // the blocks of which it changes what the last build read of the selection; a window
    // move only where the old and the new window differ.
    const stretches: Stretch[] = [];
    if (syntaxTree(before) !== syntaxTree(state)) stretches.push(...changedStretches(state, syntaxTree(before)));
    if (tr.selection) stretches.push(...selectionChanged(value.blocks, before.selection.ranges, state.selection.ranges));
    const typedWas = before.field(typingCaretField, false);
    const typedNow = state.field(typingCaretField, false);
    if (typedWas?.head !== typedNow?.head) {
      // The tables at either typing place (or just above it) decide again.
      const near = new Set<Block>();
      for (const typed of [typedWas, typedNow]) if (typed) blocksAt(value.blocks, typed.head - 1, typed.head, near);
      stretches.push(...near);
    }
    if (moved) stretches.push(...windowChange(state, value.window, window));
    return reviseBlockWidgets(value, state, mergeStretches(stretches), moved ? window : value.window);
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
/**
 * Draws the diagrams again when the host's appearance is not the one they were drawn for; the
 * owner calls it whenever the appearance may have changed (cheap when it has not).
 */
export function refreshBlockAppearance(view: EditorView): void {
  const value = view.state.field(blockWidgetField, false);
  if (value && view.state.facet(editorHost).appearance() !== value.appearance) view.dispatch({ effects: appearanceChecked.of(null) });
}

export const blockWidgets: Extension = [searchSelectionField, typingCaretField, blockWidgetField, windowFollower];
