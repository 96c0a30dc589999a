// Wrapping and unwrapping inline styles, and inserting links, note links and mentions.
import { startCompletion } from "@codemirror/autocomplete";
import { EditorSelection, type ChangeSpec, type SelectionRange } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { highlightColors } from "@orvunotes/editor/model";
import type { MarkdownCommand } from "./context";
import type { InlineStyleName } from "./format-state";

export interface InlineStyle {
  node: string;
  opener: string;
  closer: string;
}

export const inlineStyles: Record<InlineStyleName, InlineStyle> = {
  strong: { node: "StrongEmphasis", opener: "**", closer: "**" },
  emphasis: { node: "Emphasis", opener: "*", closer: "*" },
  strikethrough: { node: "Strikethrough", opener: "~~", closer: "~~" },
  highlight: { node: "Highlight", opener: "==", closer: "==" },
  underline: { node: "Underline", opener: "<u>", closer: "</u>" },
  code: { node: "InlineCode", opener: "`", closer: "`" },
  math: { node: "InlineMath", opener: "$", closer: "$" },
};

function emojiOf(color: string): string {
  for (const [emoji, name] of highlightColors) if (name === color) return emoji;
  return "";
}

const wordChar = /[\p{L}\p{N}_'’-]/u;

function enclosing(tree: import("@lezer/common").Tree, range: SelectionRange, type: string): SyntaxNode | null {
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = tree.resolveInner(range.from, side); node; node = node.parent) {
      if (node.name === type && node.from <= range.from && node.to >= range.to) return node;
    }
  }
  return null;
}

function isStyled(node: SyntaxNode): boolean {
  const first = node.firstChild;
  const last = node.lastChild;
  return !!first && !!last && first.from !== last.from && first.name.endsWith("Mark") && last.name.endsWith("Mark");
}

/** Toggles an inline style on every selection range. */
export function wrapInline(style: InlineStyleName, color = "default"): MarkdownCommand {
  const { node: type, closer } = inlineStyles[style];
  const emoji = style === "highlight" ? emojiOf(color) : "";
  const opener = inlineStyles[style].opener + emoji;
  return ({ state, tree }) =>
    state.changeByRange((range) => {
      const node = enclosing(tree, range, type);
      if (node && isStyled(node)) {
        const open = node.firstChild!;
        const close = node.lastChild!;
        const colorNode = style === "highlight" ? node.getChild("HighlightColor") : null;
        const current = colorNode ? state.sliceDoc(colorNode.from, colorNode.to) : "";
        if (style === "highlight" && color !== "default" && emoji && emoji !== current) {
          const change = colorNode
            ? { from: colorNode.from, to: colorNode.to, insert: emoji }
            : { from: open.to, insert: emoji };
          const changes = state.changes(change);
          return { changes, range: range.map(changes) };
        }
        const changes = state.changes([
          { from: open.from, to: colorNode ? Math.max(open.to, colorNode.to) : open.to },
          { from: close.from, to: close.to },
        ]);
        return { changes, range: range.map(changes) };
      }
      if (range.empty) {
        const line = state.doc.lineAt(range.head);
        const at = range.head - line.from;
        const before = line.text.slice(0, at);
        const after = line.text.slice(at);
        const inWord = style !== "code" && style !== "math" && wordChar.test(before.slice(-1)) && wordChar.test(after.charAt(0));
        if (inWord) {
          let start = at;
          while (start > 0 && wordChar.test(line.text.charAt(start - 1))) start--;
          let end = at;
          while (end < line.text.length && wordChar.test(line.text.charAt(end))) end++;
          const changes = state.changes([
            { from: line.from + start, insert: opener },
            { from: line.from + end, insert: closer },
          ]);
          return { changes, range: EditorSelection.cursor(range.head + opener.length) };
        }
        return {
          changes: { from: range.head, insert: opener + closer },
          range: EditorSelection.cursor(range.head + opener.length),
        };
      }
      const parts: ChangeSpec[] = [];
      let first = -1;
      let last = -1;
      for (let n = state.doc.lineAt(range.from).number; n <= state.doc.lineAt(range.to).number; n++) {
        const line = state.doc.line(n);
        const from = Math.max(range.from, line.from);
        const to = Math.min(range.to, line.to);
        const text = state.sliceDoc(from, to);
        const start = from + (text.length - text.trimStart().length);
        const end = to - (text.length - text.trimEnd().length);
        if (end <= start) continue;
        parts.push({ from: start, insert: opener }, { from: end, insert: closer });
        if (first < 0) first = start;
        last = end;
      }
      if (!parts.length) return { range };
      const changes = state.changes(parts);
      return {
        changes,
        range: EditorSelection.range(changes.mapPos(first, 1), changes.mapPos(last, -1)),
      };
    });
}

export function insertLink(url = "https://"): MarkdownCommand {
  return ({ state }) =>
    state.changeByRange((range) => {
      const text = state.sliceDoc(range.from, range.to);
      const insert = `[${text}](${url})`;
      const urlFrom = range.from + text.length + 3;
      return {
        changes: { from: range.from, to: range.to, insert },
        range: EditorSelection.range(urlFrom, urlFrom + url.length),
      };
    });
}

/** `[[selection]]`, then the note-link picker. */
export function insertNoteLink(view: EditorView): boolean {
  if (view.state.readOnly) return false;
  const { state } = view;
  const hadText = !state.selection.main.empty;
  const spec = state.changeByRange((range) => {
    const text = state.sliceDoc(range.from, range.to);
    return {
      changes: { from: range.from, to: range.to, insert: `[[${text}]]` },
      range: EditorSelection.range(range.from + 2, range.from + 2 + text.length),
    };
  });
  view.dispatch(spec, { userEvent: "input" });
  if (hadText) view.dispatch({ selection: EditorSelection.cursor(view.state.selection.main.to) });
  startCompletion(view);
  return true;
}

const preventsMention = /[\p{L}\p{N}_.@/:\\-]/u;

/** `@selection`, then the people picker. */
export function insertMention(view: EditorView): boolean {
  if (view.state.readOnly) return false;
  const { state } = view;
  const spec = state.changeByRange((range) => {
    const text = state.sliceDoc(range.from, range.to);
    // The whole code point before: a letter outside the BMP prevents a mention too.
    const before = [...state.sliceDoc(Math.max(0, range.from - 2), range.from)].pop() ?? "";
    const insert = `${before && preventsMention.test(before) ? " " : ""}@${text}`;
    return {
      changes: { from: range.from, to: range.to, insert },
      range: EditorSelection.cursor(range.from + insert.length),
    };
  });
  view.dispatch(spec, { userEvent: "input" });
  startCompletion(view);
  return true;
}
