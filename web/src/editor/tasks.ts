// Checking and unchecking task boxes.
import type { ChangeSpec } from "@codemirror/state";
import { lineInCode, selectedLines, type MarkdownCommand } from "./context";
import { parseLinePrefix } from "./line-prefix";

/** Mod-Enter: all tasks flip together; other lines become tasks. */
export const toggleTasks: MarkdownCommand = (context) => {
  const lines = selectedLines(context.state)
    .filter((line) => !lineInCode(context, line))
    .map((line) => ({ line, prefix: parseLinePrefix(line.text) }));
  if (!lines.length) return null;
  if (lines.every((t) => t.prefix.task)) {
    const allChecked = lines.every((t) => t.prefix.task!.checked);
    return {
      changes: lines.map(({ line, prefix }) => {
        const at = line.from + prefix.markerStart + prefix.list!.marker.length + prefix.listSpace.length + 1;
        return { from: at, to: at + 1, insert: allChecked ? " " : "x" };
      }),
    };
  }
  const changes: ChangeSpec[] = [];
  for (const { line, prefix } of lines) {
    if (prefix.task) continue;
    if (prefix.list) {
      const at = line.from + prefix.markerStart + prefix.list.marker.length + prefix.listSpace.length;
      changes.push({ from: at, insert: prefix.listSpace ? "[ ] " : " [ ] " });
    } else if (line.text.trim() !== "" || lines.length === 1) {
      const from = line.from + prefix.indent.length + prefix.quote.length;
      changes.push({ from, to: line.from + prefix.contentStart, insert: "- [ ] " });
    }
  }
  return { changes };
};

/** Flips the box on the line at `pos` (the checkbox widget). */
export function toggleTaskAt(pos: number): MarkdownCommand {
  return ({ state }) => {
    const line = state.doc.lineAt(pos);
    const prefix = parseLinePrefix(line.text);
    if (!prefix.list || !prefix.task) return null;
    const at = line.from + prefix.markerStart + prefix.list.marker.length + prefix.listSpace.length + 1;
    return { changes: { from: at, to: at + 1, insert: prefix.task.checked ? " " : "x" }, userEvent: "input.toggleTask" };
  };
}
