// Builds editor states from compact documents for the command tests: `‸` marks a cursor,
// `«` and `»` a selection (several of either make several ranges).
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type Extension, type SelectionRange, type TransactionSpec } from "@codemirror/state";
import type { MarkdownCommand } from "./context";
import { markdownSupport } from "./markdown-language";

export { markdownSupport };

export function stateOf(marked: string, extensions: Extension[] = [markdownSupport()]): EditorState {
  const ranges: SelectionRange[] = [];
  let doc = "";
  let anchor = -1;
  for (const ch of marked) {
    if (ch === "‸") ranges.push(EditorSelection.cursor(doc.length));
    else if (ch === "«") anchor = doc.length;
    else if (ch === "»") ranges.push(EditorSelection.range(anchor, doc.length));
    else doc += ch;
  }
  return EditorState.create({
    doc,
    selection: ranges.length ? EditorSelection.create(ranges) : EditorSelection.cursor(0),
    extensions: [...extensions, EditorState.allowMultipleSelections.of(true)],
  });
}

/** The document with its selection written back in the same notation. */
export function markedOf(state: EditorState): string {
  const marks: [number, string][] = [];
  for (const r of state.selection.ranges) {
    if (r.empty) marks.push([r.from, "‸"]);
    else marks.push([r.from, "«"], [r.to, "»"]);
  }
  marks.sort((a, b) => b[0] - a[0] || (a[1] === "«" ? 1 : -1));
  let doc = state.doc.toString();
  for (const [pos, mark] of marks) doc = doc.slice(0, pos) + mark + doc.slice(pos);
  return doc;
}

export interface Applied {
  marked: string | null;
  userEvent: string | undefined;
}

/** Runs a command on a fresh full tree; null when the command did not apply. */
export function apply(command: MarkdownCommand, marked: string): Applied {
  const state = stateOf(marked);
  const tree = ensureSyntaxTree(state, state.doc.length, 5000)!;
  const spec: TransactionSpec | null = command({ state, tree });
  if (!spec) return { marked: null, userEvent: undefined };
  const tr = state.update(spec);
  return { marked: markedOf(tr.state), userEvent: spec.userEvent };
}
