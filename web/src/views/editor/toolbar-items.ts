// The formatting toolbar's buttons: what each shows, does and reports as pressed.
import type { MarkdownCommand } from "../../editor/context.ts";
import { blockCommand } from "../../editor/block-commands.ts";
import type { FormatState, InlineStyleName } from "../../editor/format-state.ts";
import { insertLink, wrapInline } from "../../editor/inline-commands.ts";
import { insertTable } from "../../editor/tables.ts";
import type { IconName } from "../../ui/icons.ts";

export type PickerName = "noteLink" | "mention";

export type ToolbarAction =
  | { kind: "command"; command: (state: FormatState | undefined) => MarkdownCommand }
  | { kind: "picker"; picker: PickerName }
  | { kind: "dialog" };

export interface ToolbarItem {
  id: string;
  label: string;
  icon: IconName;
  action: ToolbarAction;
  pressed: ((state: FormatState) => boolean) | null;
  shortcuts: readonly string[];
  /** The last item of its group. */
  groupEnd?: boolean;
}

/** None, H1, H2, H3, then a paragraph again. */
export function headingCycle(state: FormatState | undefined): MarkdownCommand {
  const level = state?.heading ?? 0;
  if (level >= 3) return blockCommand({ type: "paragraph" });
  return blockCommand({ type: "heading", level: (level + 1) as 1 | 2 | 3 });
}

function inline(id: string, label: string, icon: IconName, style: InlineStyleName, shortcut: string, groupEnd = false): ToolbarItem {
  return {
    id,
    label,
    icon,
    action: { kind: "command", command: () => wrapInline(style) },
    pressed: (state) => state.inline.includes(style),
    shortcuts: [shortcut],
    groupEnd,
  };
}

const insertTableCommand: MarkdownCommand = ({ state }) => insertTable(state);

export const toolbarItems: readonly ToolbarItem[] = [
  {
    id: "heading",
    label: "Heading",
    icon: "heading",
    action: { kind: "command", command: headingCycle },
    pressed: (state) => state.heading > 0,
    shortcuts: ["editor.heading1", "editor.heading2", "editor.heading3"],
  },
  inline("bold", "Bold", "bold", "strong", "editor.bold"),
  inline("italic", "Italic", "italic", "emphasis", "editor.italic"),
  inline("highlight", "Highlight", "highlight", "highlight", "editor.highlight"),
  inline("strikethrough", "Strikethrough", "strike", "strikethrough", "editor.strikethrough"),
  inline("code", "Inline code", "code", "code", "editor.inlineCode", true),
  {
    id: "todo",
    label: "Todo",
    icon: "listCheck",
    action: { kind: "command", command: () => blockCommand({ type: "task" }) },
    pressed: (state) => state.list === "task",
    shortcuts: ["editor.task"],
  },
  {
    id: "bullet",
    label: "Bulleted list",
    icon: "listBullet",
    action: { kind: "command", command: () => blockCommand({ type: "bullet" }) },
    pressed: (state) => state.list === "bullet",
    shortcuts: ["editor.bulletList"],
  },
  {
    id: "quote",
    label: "Quote",
    icon: "quote",
    action: { kind: "command", command: () => blockCommand({ type: "quote" }) },
    pressed: (state) => state.quote,
    shortcuts: ["editor.quote"],
    groupEnd: true,
  },
  { id: "link", label: "Link", icon: "link", action: { kind: "command", command: () => insertLink() }, pressed: null, shortcuts: ["editor.link"] },
  { id: "noteLink", label: "Note link", icon: "note", action: { kind: "picker", picker: "noteLink" }, pressed: null, shortcuts: ["editor.wikiLink"] },
  { id: "mention", label: "Mention", icon: "at", action: { kind: "picker", picker: "mention" }, pressed: null, shortcuts: ["mention"] },
  { id: "image", label: "Image", icon: "image", action: { kind: "dialog" }, pressed: null, shortcuts: ["insertImage"] },
  { id: "table", label: "Table", icon: "table", action: { kind: "command", command: () => insertTableCommand }, pressed: null, shortcuts: [] },
];

/** The items in their groups, without the mention button where mentions are not possible. */
export function toolbarGroups(canMention: boolean): ToolbarItem[][] {
  const groups: ToolbarItem[][] = [[]];
  for (const item of toolbarItems) {
    if (item.id === "mention" && !canMention) continue;
    groups[groups.length - 1].push(item);
    if (item.groupEnd) groups.push([]);
  }
  return groups;
}
