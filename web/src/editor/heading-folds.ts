// Heading sections and their folds: a heading's section runs to the next heading of the same
// or a higher rank in its own container.
import { codeFolding, foldEffect, foldedRanges, syntaxTree, unfoldEffect } from "@codemirror/language";
import type { EditorState, StateEffect } from "@codemirror/state";
import { EditorView, ViewPlugin, WidgetType, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { headingLevel, headingNodes, markNodes } from "@orvunotes/editor/model";

/** Where a heading's section ends: the end of the last sibling before the next heading of
 *  its level or lower, or the heading's own end. Chunk boundaries are transparent. */
export function headingSectionEnd(heading: SyntaxNode): number {
  const level = headingLevel(heading.name);
  let end = heading.to;
  for (let sibling = heading.nextSibling; sibling; sibling = sibling.nextSibling) {
    // A quote's marks are its children too; only blocks make up a section.
    if (markNodes.has(sibling.name)) continue;
    const other = headingLevel(sibling.name);
    if (other && other <= level) break;
    end = sibling.to;
  }
  return end;
}

/** The heading of the line, when one starts on it. */
export function lineHeading(state: EditorState, lineStart: number, lineEnd: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(lineEnd, -1); node; node = node.parent) {
    if (node.from < lineStart) break;
    if (headingNodes.has(node.name)) return node;
  }
  return null;
}

/** The fold service: from the line's end to its heading's section end, or null. */
export function headingFoldRange(state: EditorState, lineStart: number, lineEnd: number): { from: number; to: number } | null {
  const heading = lineHeading(state, lineStart, lineEnd);
  if (!heading) return null;
  const end = headingSectionEnd(heading);
  return end > lineEnd ? { from: lineEnd, to: end } : null;
}

function foldedAt(state: EditorState, from: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  foldedRanges(state).between(from, from, (start, end) => {
    if (start === from) {
      found = { from: start, to: end };
      return false;
    }
  });
  return found;
}

/** Folds or unfolds the heading section of the position's line; true when something changed. */
export function toggleHeadingFold(view: EditorView, pos: number): boolean {
  const line = view.state.doc.lineAt(pos);
  const folded = foldedAt(view.state, line.to);
  if (folded) {
    view.dispatch({ effects: unfoldEffect.of(folded) });
    return true;
  }
  const range = headingFoldRange(view.state, line.from, line.to);
  if (!range) return false;
  view.dispatch({ effects: foldEffect.of(range) });
  return true;
}

/** Whether the line has a folded range starting at its end. */
export function isLineFolded(state: EditorState, lineEnd: number): boolean {
  return foldedAt(state, lineEnd) !== null;
}

export class FoldToggleWidget extends WidgetType {
  constructor(readonly folded: boolean) {
    super();
  }
  eq(other: FoldToggleWidget): boolean {
    return other.folded === this.folded;
  }
  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.folded ? "cm-md-fold-toggle cm-md-fold-toggle-folded" : "cm-md-fold-toggle";
    span.textContent = this.folded ? "▸" : "▾";
    span.setAttribute("role", "button");
    span.setAttribute("aria-label", this.folded ? "Unfold section" : "Fold section");
    span.setAttribute("aria-expanded", String(!this.folded));
    span.addEventListener("mousedown", (event) => {
      event.preventDefault();
      let pos: number;
      try {
        pos = view.posAtDOM(span);
      } catch {
        return;
      }
      toggleHeadingFold(view, pos);
    });
    return span;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

/** What a folded section shows. */
export function foldPlaceholder(_view: EditorView, onclick: (event: Event) => void): HTMLElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "cm-md-fold-placeholder";
  button.textContent = "…";
  button.title = "Unfold section";
  button.setAttribute("aria-label", "Unfold section");
  button.addEventListener("click", onclick);
  return button;
}

/** The editor's code folding with the section placeholder. */
export function headingFolding() {
  return codeFolding({ placeholderDOM: foldPlaceholder });
}

export interface FoldStore {
  load(state: EditorState): readonly number[];
  save(lineStarts: number[], state: EditorState): void;
  subscribe?(callback: () => void): () => void;
}

function foldedLineStarts(state: EditorState): number[] {
  const starts: number[] = [];
  foldedRanges(state).between(0, state.doc.length, (from) => {
    starts.push(state.doc.lineAt(from).from);
  });
  return starts;
}

/** The effects that make the folds exactly the listed lines' sections. */
export function foldListEffects(state: EditorState, lineStarts: readonly number[]): StateEffect<unknown>[] {
  const wanted = new Set<number>();
  for (const pos of lineStarts) {
    if (Number.isInteger(pos) && pos >= 0 && pos <= state.doc.length) wanted.add(state.doc.lineAt(pos).from);
  }
  const effects: StateEffect<unknown>[] = [];
  const foldedLines = new Set<number>();
  foldedRanges(state).between(0, state.doc.length, (from, to) => {
    const line = state.doc.lineAt(from).from;
    if (wanted.has(line)) foldedLines.add(line);
    else effects.push(unfoldEffect.of({ from, to }));
  });
  for (const line of wanted) {
    if (foldedLines.has(line)) continue;
    const range = headingFoldRange(state, line, state.doc.lineAt(line).to);
    if (range) effects.push(foldEffect.of(range));
  }
  return effects;
}

/** Keeps the editor's folds in a store. */
export function foldPersistence(store: FoldStore) {
  return ViewPlugin.define((view) => {
    let applying = false;
    const apply = (lineStarts: readonly number[]) => {
      if (!view.dom.isConnected) return;
      const effects = foldListEffects(view.state, lineStarts);
      if (!effects.length) return;
      applying = true;
      try {
        view.dispatch({ effects });
      } finally {
        applying = false;
      }
    };
    const initial = store.load(view.state);
    if (initial.length) queueMicrotask(() => apply(initial));
    const unsubscribe = store.subscribe?.(() => apply(store.load(view.state)));
    return {
      update(update: ViewUpdate) {
        if (applying) return;
        const changed = update.transactions.some((tr) => tr.effects.some((e) => e.is(foldEffect) || e.is(unfoldEffect)));
        if (changed) store.save(foldedLineStarts(update.state), update.state);
      },
      destroy() {
        unsubscribe?.();
      },
    };
  });
}
