// Moving the selected lines up or down as one block.
import { EditorSelection } from "@codemirror/state";
import { selectedLines, type MarkdownCommand } from "./context";

export function moveLines(direction: -1 | 1): MarkdownCommand {
  return ({ state }) => {
    const lines = selectedLines(state);
    const first = lines[0];
    const last = lines[lines.length - 1];
    const block = state.sliceDoc(first.from, last.to);
    if (direction < 0) {
      if (first.number === 1) return null;
      const prev = state.doc.line(first.number - 1);
      const shift = -(prev.length + 1);
      return {
        changes: { from: prev.from, to: last.to, insert: `${block}\n${prev.text}` },
        selection: EditorSelection.create(
          state.selection.ranges.map((r) => EditorSelection.range(r.anchor + shift, r.head + shift)),
          state.selection.mainIndex,
        ),
        scrollIntoView: true,
        userEvent: "move.line",
      };
    }
    if (last.number === state.doc.lines) return null;
    const next = state.doc.line(last.number + 1);
    const shift = next.length + 1;
    return {
      changes: { from: first.from, to: next.to, insert: `${next.text}\n${block}` },
      selection: EditorSelection.create(
        state.selection.ranges.map((r) => EditorSelection.range(r.anchor + shift, r.head + shift)),
        state.selection.mainIndex,
      ),
      scrollIntoView: true,
      userEvent: "move.line",
    };
  };
}
