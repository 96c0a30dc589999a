// Block commands: headings, paragraph, lists, tasks, quote, callout and code block, all done
// by rewriting line prefixes.
import type { ChangeSpec, EditorState, Line, TransactionSpec } from "@codemirror/state";
import { EditorSelection } from "@codemirror/state";
import { calloutKinds } from "@orvunotes/editor/model";
import { ancestorOfType, lineInCode, selectedLines, type CommandContext, type MarkdownCommand } from "./context";
import { parseLinePrefix, type LinePrefix } from "./line-prefix";

export type CalloutKindName = (typeof calloutKinds)[number];

export type BlockType =
  | { type: "heading"; level: 1 | 2 | 3 | 4 | 5 | 6 }
  | { type: "paragraph" }
  | { type: "bullet" }
  | { type: "ordered" }
  | { type: "task" }
  | { type: "quote" }
  | { type: "callout"; callout: CalloutKindName }
  | { type: "codeBlock"; language?: string };

interface TargetLine {
  line: Line;
  prefix: LinePrefix;
}

function targetLines(context: CommandContext): TargetLine[] {
  return selectedLines(context.state)
    .filter((line) => !lineInCode(context, line))
    .map((line) => ({ line, prefix: parseLinePrefix(line.text) }));
}

/** Replaces the block marker of a line, keeping indentation and quote marks. */
export function replaceMarker({ line, prefix }: TargetLine, marker: string): ChangeSpec {
  const from = line.from + prefix.indent.length + prefix.quote.length;
  return { from, to: line.from + prefix.contentStart, insert: (prefix.list ? prefix.listIndent : "") + marker };
}

const isBlank = (line: Line) => line.text.trim() === "";

/** The changes, with a caret at a changed line start carried past the new marker. */
function rewrite(state: EditorState, specs: ChangeSpec[], extra: Partial<TransactionSpec> = {}): TransactionSpec {
  const changes = state.changes(specs);
  return { changes, selection: state.selection.map(changes, 1), ...extra };
}

function heading(context: CommandContext, level: number): TransactionSpec | null {
  const lines = targetLines(context);
  if (!lines.length) return null;
  const all = lines.every((t) => t.prefix.heading === level);
  const marker = all ? "" : `${"#".repeat(level)} `;
  return rewrite(context.state, lines.map((t) => replaceMarker(t, marker)), { scrollIntoView: true });
}

function paragraph(context: CommandContext): TransactionSpec | null {
  const lines = targetLines(context);
  if (!lines.length) return null;
  return rewrite(context.state, lines.map((t) => replaceMarker(t, "")));
}

function list(context: CommandContext, kind: "bullet" | "ordered" | "task"): TransactionSpec | null {
  const lines = targetLines(context);
  if (!lines.length) return null;
  const already =
    kind === "task"
      ? lines.every((t) => t.prefix.task)
      : lines.every((t) => t.prefix.list?.kind === kind && !t.prefix.task);
  if (already) return rewrite(context.state, lines.map((t) => replaceMarker(t, "")));
  const targets = lines.length > 1 ? lines.filter((t) => !isBlank(t.line)) : lines;
  return rewrite(
    context.state,
    targets.map((t, i) => {
      if (kind === "bullet") return replaceMarker(t, "- ");
      if (kind === "ordered") return replaceMarker(t, `${i + 1}. `);
      const bulletChar = t.prefix.list?.kind === "bullet" ? t.prefix.list.marker : "-";
      return replaceMarker(t, `${bulletChar} ${t.prefix.task?.checked ? "[x]" : "[ ]"} `);
    }),
  );
}

function quote(state: EditorState): TransactionSpec | null {
  const lines = selectedLines(state);
  const prefixes = lines.map((line) => ({ line, prefix: parseLinePrefix(line.text) }));
  if (prefixes.every((t) => t.prefix.quote)) {
    return {
      changes: prefixes.map(({ line, prefix }) => {
        const from = line.from + prefix.indent.length;
        const space = /[ \t]/.test(line.text.charAt(prefix.indent.length + 1)) ? 1 : 0;
        return { from, to: from + 1 + space };
      }),
    };
  }
  return rewrite(state, prefixes.map(({ line, prefix }) => ({ from: line.from + prefix.indent.length, insert: "> " })));
}

const calloutHeadLine = new RegExp(`^\\s*>[ \\t]?\\[!(${calloutKinds.join("|")})\\][ \\t]*`, "i");

function callout(context: CommandContext, kind: CalloutKindName): TransactionSpec | null {
  const { state, tree } = context;
  const lines = selectedLines(state);
  const first = lines[0];
  const node = ancestorOfType(tree, first.from, "Callout", 1) ?? ancestorOfType(tree, first.from, "Callout", -1);
  if (node) {
    const head = state.doc.lineAt(node.from);
    const match = calloutHeadLine.exec(head.text);
    if (match) {
      if (match[1].toLowerCase() === kind) {
        const changes: ChangeSpec[] = [];
        if (match[0].length === head.text.length) {
          changes.push({ from: head.from, to: Math.min(head.to + 1, state.doc.length) });
        } else {
          changes.push({ from: head.from, to: head.from + match[0].length });
        }
        const last = state.doc.lineAt(node.to).number;
        for (let n = head.number + 1; n <= last; n++) {
          const line = state.doc.line(n);
          const mark = /^\s*>[ \t]?/.exec(line.text);
          if (mark) changes.push({ from: line.from, to: line.from + mark[0].length });
        }
        return { changes };
      }
      const open = head.text.indexOf("[!");
      const markEnd = match[0].length;
      return { changes: { from: head.from + open, to: head.from + markEnd, insert: `[!${kind.toUpperCase()}] ` } };
    }
  }
  const changes: ChangeSpec[] = [{ from: first.from, insert: `> [!${kind.toUpperCase()}]\n` }];
  for (const line of lines) {
    changes.push({ from: line.from + parseLinePrefix(line.text).indent.length, insert: "> " });
  }
  return { changes };
}

function codeBlock(context: CommandContext, language: string): TransactionSpec | null {
  const { state, tree } = context;
  const main = state.selection.main;
  const fence = ancestorOfType(tree, main.from, "FencedCode", -1) ?? ancestorOfType(tree, main.from, "FencedCode", 1);
  if (fence) {
    const open = state.doc.lineAt(fence.from);
    const close = state.doc.lineAt(fence.to);
    const changes: ChangeSpec[] = [{ from: open.from, to: Math.min(open.to + 1, state.doc.length) }];
    if (close.number !== open.number && /^\s*(```|~~~)/.test(close.text)) {
      changes.push({ from: close.from - 1, to: close.to });
    }
    return { changes };
  }
  const line = state.doc.lineAt(main.from);
  if (main.empty && line.text.trim() === "") {
    const insert = `\`\`\`${language}\n\n\`\`\``;
    return {
      changes: { from: line.from, to: line.to, insert },
      selection: EditorSelection.cursor(line.from + language.length + 4),
    };
  }
  const lines = selectedLines(state);
  return {
    changes: [
      { from: lines[0].from, insert: `\`\`\`${language}\n` },
      { from: lines[lines.length - 1].to, insert: "\n```" },
    ],
  };
}

/** The command for one block type. */
export function blockCommand(block: BlockType): MarkdownCommand {
  return (context) => {
    switch (block.type) {
      case "heading":
        return heading(context, block.level);
      case "paragraph":
        return paragraph(context);
      case "bullet":
      case "ordered":
      case "task":
        return list(context, block.type);
      case "quote":
        return quote(context.state);
      case "callout":
        return callout(context, block.callout);
      case "codeBlock":
        return codeBlock(context, block.language ?? "");
    }
  };
}
