// Runs a Markdown command on a syntax tree that covers the selection.
import { isolateHistory } from "@codemirror/commands";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorView } from "@codemirror/view";
import type { MarkdownCommand } from "./context";

/** False for read-only editors and commands that do not apply; true once dispatched. */
export function runMarkdownCommand(view: EditorView, command: MarkdownCommand): boolean {
  const { state } = view;
  if (state.readOnly) return false;
  const upto = Math.min(state.doc.length, state.selection.main.to + 2000);
  const tree = ensureSyntaxTree(state, upto, 50) ?? syntaxTree(state);
  const spec = command({ state, tree });
  if (!spec) return false;
  // Each command is its own undo step, even when it follows another within the grouping delay.
  view.dispatch(spec, { annotations: isolateHistory.of("before") });
  return true;
}
