// Where the user is typing: the caret of an edit the user just made at it. A table being
// typed row by row must stay text while its last row is written, though a caret merely moved
// to the table's end shows it as a widget.
import { StateField, type EditorState, type Transaction } from "@codemirror/state";

/** The caret of the user's last edit and the stretch that edit wrote, in the current document. */
export interface TypingCaret {
  head: number;
  from: number;
  to: number;
}

// The stretch of the new document that a change wrote and that holds the caret, or null.
function editAt(tr: Transaction, head: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    if (!found && fromB <= head && head <= toB) found = { from: fromB, to: toB };
  });
  return found;
}

export const typingCaretField = StateField.define<TypingCaret | null>({
  create: () => null,
  update(value, tr) {
    const sel = tr.state.selection;
    const caret = sel.ranges.length === 1 && sel.main.empty ? sel.main.head : null;
    if (tr.docChanged) {
      // The table widget writes its cells itself ("input.table"): that is no typing at the caret.
      if ((tr.isUserEvent("input") && !tr.isUserEvent("input.table")) || tr.isUserEvent("delete")) {
        const edit = caret === null ? null : editAt(tr, caret);
        return edit && caret !== null ? { head: caret, ...edit } : null;
      }
      // A change from elsewhere (a collaborator, the server) keeps the user's typing place.
      if (!tr.selection) {
        if (!value) return null;
        const from = tr.changes.mapPos(value.from, -1);
        const to = tr.changes.mapPos(value.to, 1);
        return { head: Math.min(to, Math.max(from, tr.changes.mapPos(value.head, 1))), from, to };
      }
      return null;
    }
    if (!tr.selection || !value) return value;
    // A caret put within what was just typed (an input method's caret fix-up) still types there.
    if (caret !== null && caret >= value.from && caret <= value.to) return caret === value.head ? value : { ...value, head: caret };
    return null;
  },
});

/** Whether the user is typing into the stretch `from`–`to` (whole lines), at its ends included,
 *  or on the empty line just after it that their line break opened. */
export function typingInto(state: EditorState, from: number, to: number): boolean {
  const typing = state.field(typingCaretField, false);
  if (!typing) return false;
  const head = typing.head;
  if (head >= from && head <= to) return true;
  if (head <= to || typing.from > to || to + 1 > state.doc.length) return false;
  const line = state.doc.lineAt(head);
  return line.from === to + 1 && head === line.to && line.text.trim() === "";
}
