// Some input methods report a typed character with the caret left in front of it; the caret
// then ends up before what was just typed. This puts it after the insertion.
import { EditorSelection, EditorState, type Extension, type TransactionSpec } from "@codemirror/state";

export const typingFilter: Extension = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent("input.type") || tr.isUserEvent("input.type.compose")) return tr;
  const start = tr.startState.selection;
  if (start.ranges.length !== 1 || !start.main.empty) return tr;
  const cursor = start.main.head;
  let changes = 0;
  let insertion: { from: number; length: number } | null = null;
  tr.changes.iterChanges((fromA, toA, fromB, _toB, inserted) => {
    changes++;
    if (fromA === toA && fromA === cursor && inserted.length > 0) insertion = { from: fromB, length: inserted.length };
  });
  const found = insertion as { from: number; length: number } | null;
  if (changes !== 1 || !found) return tr;
  const next = tr.newSelection;
  if (next.ranges.length !== 1 || !next.main.empty || next.main.head !== found.from) return tr;
  const fix: TransactionSpec = { selection: EditorSelection.cursor(found.from + found.length), sequential: true };
  return [tr, fix];
});
