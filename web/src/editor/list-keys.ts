// List-aware Enter, Backspace, Tab and Shift-Tab.
import { EditorSelection, type ChangeSpec, type EditorState, type Line, type SelectionRange } from "@codemirror/state";
import { indentLess, insertTab } from "@codemirror/commands";
import type { KeyBinding } from "@codemirror/view";
import { inCodeBlock, lineInCode, selectedLines, type CommandContext, type MarkdownCommand } from "./context";
import {
  isRuleLine,
  markerText,
  markerWidth,
  parseLinePrefix,
  prefixIndentWidth,
  type LinePrefix,
} from "./line-prefix";
import { withRenumbering } from "./renumber";
import { moveTableCell } from "./tables";
import { runMarkdownCommand } from "./run-command";

/** The list item above `line` whose indent width is at most `limit`, or null. */
export function parentItem(state: EditorState, line: Line, limit: number): { line: Line; prefix: LinePrefix } | null {
  for (let n = line.number - 1; n >= 1; n--) {
    const above = state.doc.line(n);
    if (above.text.trim() === "") continue;
    const prefix = parseLinePrefix(above.text);
    if (!prefix.list) {
      if (!/^[ \t]/.test(above.text)) return null;
      continue;
    }
    if (prefixIndentWidth(prefix) <= limit) return { line: above, prefix };
  }
  return null;
}

/** The change that sets a list line's indentation to `width` columns. */
function setIndent(line: Line, prefix: LinePrefix, width: number): ChangeSpec {
  if (prefix.quote) {
    const from = line.from + prefix.indent.length + prefix.quote.length;
    return { from, to: from + prefix.listIndent.length, insert: " ".repeat(width) };
  }
  return { from: line.from, to: line.from + prefix.indent.length, insert: " ".repeat(width) };
}

function newIndentLength(prefix: LinePrefix, width: number): number {
  return prefix.quote ? prefix.indent.length + prefix.quote.length + width : width;
}

/** Enter: continues lists and quotes, ends them on an empty item. */
export const continueListOnEnter: MarkdownCommand = (context) => {
  const { state } = context;
  let allPlain = true;
  const spec = state.changeByRange((range) => {
    const line = state.doc.lineAt(range.from);
    const prefix = parseLinePrefix(line.text);
    const offset = range.from - line.from;
    const plain =
      inCodeBlock(context, range.from) ||
      isRuleLine(line.text, prefix) ||
      (!prefix.list && !prefix.quote) ||
      offset < prefix.contentStart;
    if (plain) {
      const insert = `\n${/^[ \t]*/.exec(line.text)![0]}`;
      return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
    }
    allPlain = false;
    const content = line.text.slice(prefix.contentStart);
    if (content.trim() === "" && range.empty) {
      if (prefix.list && prefixIndentWidth(prefix) > 0) {
        const parent = parentItem(state, line, prefixIndentWidth(prefix) - 1);
        const width = parent ? prefixIndentWidth(parent.prefix) : 0;
        const change = setIndent(line, prefix, width);
        const changes = state.changes(change);
        const start = newIndentLength(prefix, width) + (prefix.contentStart - prefix.indent.length - prefix.quote.length - prefix.listIndent.length);
        return { changes, range: EditorSelection.cursor(line.from + start) };
      }
      if (prefix.list) {
        const keep = prefix.indent + prefix.quote;
        return {
          changes: { from: line.from, to: line.to, insert: keep },
          range: EditorSelection.cursor(line.from + keep.length),
        };
      }
      const last = prefix.indent.length + prefix.quote.trimEnd().lastIndexOf(">");
      const space = /[ \t]/.test(line.text.charAt(last + 1)) ? 1 : 0;
      return {
        changes: { from: line.from + last, to: line.from + last + 1 + space },
        range: EditorSelection.cursor(line.from + last),
      };
    }
    let from = range.from;
    while (from > line.from + prefix.contentStart && /[ \t]/.test(state.sliceDoc(from - 1, from))) from--;
    let continuation = prefix.indent + prefix.quote;
    if (prefix.list) {
      const number = prefix.list.kind === "ordered" ? (prefix.list.number ?? 0) + 1 : undefined;
      const spacing = prefix.listSpace.length >= 1 && prefix.listSpace.length <= 4 ? prefix.listSpace : " ";
      continuation += prefix.listIndent + markerText(prefix.list, number) + spacing + (prefix.task ? "[ ] " : "");
    }
    const insert = `\n${continuation}`;
    return { changes: { from, to: range.to, insert }, range: EditorSelection.cursor(from + insert.length) };
  });
  if (allPlain) return null;
  return { ...spec, scrollIntoView: true, userEvent: "input" };
};

/** Backspace right at a line's content start removes the marker instead of a character. */
export const deleteListMarker: MarkdownCommand = (context) => {
  const { state } = context;
  let any = false;
  const spec = state.changeByRange((range: SelectionRange) => {
    const line = state.doc.lineAt(range.head);
    const prefix = parseLinePrefix(line.text);
    const at = range.head - line.from;
    if (!range.empty || at !== prefix.contentStart || at === 0 || inCodeBlock(context, range.head) || isRuleLine(line.text, prefix)) {
      return { range };
    }
    let from: number;
    let to = line.from + prefix.contentStart;
    if (prefix.list) from = line.from + prefix.markerStart;
    else if (prefix.heading) from = line.from + prefix.indent.length + prefix.quote.length;
    else if (prefix.quote) {
      const last = prefix.indent.length + prefix.quote.trimEnd().lastIndexOf(">");
      from = line.from + last;
      to = from + 1 + (/[ \t]/.test(line.text.charAt(last + 1)) ? 1 : 0);
    } else return { range };
    any = true;
    return { changes: { from, to }, range: EditorSelection.cursor(from) };
  });
  if (!any) return null;
  return { ...spec, userEvent: "delete.backward" };
};

function listTargets(context: CommandContext) {
  return selectedLines(context.state)
    .filter((line) => !lineInCode(context, line))
    .map((line) => ({ line, prefix: parseLinePrefix(line.text) }));
}

/** Tab: nests the selected items under the item above. */
export const indentListItems: MarkdownCommand = (context) => {
  const { state } = context;
  const targets = listTargets(context).filter((t) => t.line.text.trim() !== "");
  if (!targets.length || targets.some((t) => !t.prefix.list)) return null;
  const first = targets[0];
  const width = prefixIndentWidth(first.prefix);
  const sibling = parentItem(state, first.line, width);
  if (!sibling || prefixIndentWidth(sibling.prefix) !== width) return { selection: state.selection };
  const newWidth = width + markerWidth(sibling.prefix);
  const delta = newWidth - width;
  const changes: ChangeSpec[] = targets.map(({ line, prefix }) =>
    setIndent(line, prefix, Math.max(0, prefixIndentWidth(prefix) + delta)),
  );
  const list = first.prefix.list!;
  if (list.kind === "ordered" && list.number !== 1) {
    const above = parentItem(state, first.line, Number.MAX_SAFE_INTEGER);
    if (!above || prefixIndentWidth(above.prefix) < newWidth) {
      const from = first.line.from + first.prefix.markerStart;
      changes.push({ from, to: from + list.marker.length, insert: markerText(list, 1) });
    }
  }
  return { changes, userEvent: "input.indent" };
};

/** Shift-Tab: each selected item moves out to its parent's indentation. */
export const outdentListItems: MarkdownCommand = (context) => {
  const { state } = context;
  const items = listTargets(context).filter((t) => t.prefix.list);
  if (!items.length) return null;
  const changes: ChangeSpec[] = [];
  for (const { line, prefix } of items) {
    const width = prefixIndentWidth(prefix);
    if (width === 0) continue;
    const parent = parentItem(state, line, width - 1);
    changes.push(setIndent(line, prefix, parent ? prefixIndentWidth(parent.prefix) : 0));
  }
  return { changes, userEvent: "input.indent" };
};

/** The list keys, installed ahead of the standard keymap. */
export const listKeys: readonly KeyBinding[] = [
  { key: "Enter", run: (view) => runMarkdownCommand(view, withRenumbering(continueListOnEnter)) },
  { key: "Backspace", run: (view) => runMarkdownCommand(view, deleteListMarker) },
  {
    key: "Tab",
    run: (view) =>
      runMarkdownCommand(view, moveTableCell(1)) ||
      runMarkdownCommand(view, withRenumbering(indentListItems)) ||
      insertTab(view),
  },
  {
    key: "Shift-Tab",
    run: (view) =>
      runMarkdownCommand(view, moveTableCell(-1)) ||
      runMarkdownCommand(view, withRenumbering(outdentListItems)) ||
      indentLess(view),
  },
];

