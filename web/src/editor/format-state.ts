// The formatting state at the caret, which drives the toolbar's pressed buttons.
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode, Tree } from "@lezer/common";
import { calloutKind, headingLevel, highlightColorOf } from "@orvunotes/editor/model";
import { parseLinePrefix } from "./line-prefix";

export type InlineStyleName = "strong" | "emphasis" | "strikethrough" | "highlight" | "underline" | "code" | "math";

export interface FormatState {
  inline: InlineStyleName[];
  highlightColor: string | null;
  link: boolean;
  wikiLink: boolean;
  heading: number;
  list: "task" | "bullet" | "ordered" | null;
  taskChecked: boolean | null;
  quote: boolean;
  callout: string | null;
  codeBlock: boolean;
  table: boolean;
}

const inlineNodes: Record<string, InlineStyleName> = {
  StrongEmphasis: "strong",
  Emphasis: "emphasis",
  Strikethrough: "strikethrough",
  Highlight: "highlight",
  Underline: "underline",
  InlineCode: "code",
  InlineMath: "math",
};

export function formatStateAt(state: EditorState, tree: Tree, pos: number = state.selection.main.head): FormatState {
  // The document has the text-source shape the accessors read.
  const text = state.doc;
  const result: FormatState = {
    inline: [],
    highlightColor: null,
    link: false,
    wikiLink: false,
    heading: 0,
    list: null,
    taskChecked: null,
    quote: false,
    callout: null,
    codeBlock: false,
    table: false,
  };
  let inCallout = false;
  for (let node: SyntaxNode | null = tree.resolveInner(pos, -1); node; node = node.parent) {
    const style = inlineNodes[node.name];
    if (style) {
      if (node.from < pos && node.to >= pos) {
        result.inline.push(style);
        if (style === "highlight" && result.highlightColor === null) result.highlightColor = highlightColorOf(node, text);
      }
      continue;
    }
    switch (node.name) {
      case "Link":
        result.link = true;
        break;
      case "WikiLink":
        result.wikiLink = true;
        break;
      case "Blockquote":
        result.quote = true;
        break;
      case "Callout":
        inCallout = true;
        if (result.callout === null) result.callout = calloutKind(node, text);
        break;
      case "FencedCode":
      case "CodeBlock":
        result.codeBlock = true;
        break;
      case "Table":
        result.table = true;
        break;
      default: {
        const level = headingLevel(node.name);
        if (level && !result.heading) result.heading = level;
      }
    }
  }
  const prefix = parseLinePrefix(state.doc.lineAt(pos).text);
  if (!result.codeBlock && prefix.list) result.list = prefix.task ? "task" : prefix.list.kind;
  result.taskChecked = prefix.task ? prefix.task.checked : null;
  if (prefix.quote && !inCallout) result.quote = true;
  return result;
}
