// The named editor commands with their default keys, and the keymap built from them and the
// user's overrides.
import { historyKeymap, redo, undo } from "@codemirror/commands";
import { foldKeymap } from "@codemirror/language";
import type { Command, EditorView, KeyBinding } from "@codemirror/view";
import { blockCommand } from "./block-commands";
import type { MarkdownCommand } from "./context";
import { insertLink, insertNoteLink, wrapInline } from "./inline-commands";
import { moveLines } from "./move-lines";
import { withRenumbering } from "./renumber";
import { runMarkdownCommand } from "./run-command";
import { toggleTasks } from "./tasks";

export interface EditorCommandEntry {
  id: string;
  key: string;
  mac?: string;
  run: Command;
}

const markdown = (command: MarkdownCommand): Command => (view: EditorView) => runMarkdownCommand(view, command);

function foldEntries(): EditorCommandEntry[] {
  const ids = ["fold", "unfold", "foldAll", "unfoldAll"];
  return ids.map((id, i) => {
    const entry = foldKeymap[i];
    if (!entry?.key || !entry.run) throw new Error("@codemirror/language foldKeymap changed");
    return entry.mac ? { id, key: entry.key, mac: entry.mac, run: entry.run } : { id, key: entry.key, run: entry.run };
  });
}

const headings = ([1, 2, 3, 4, 5, 6] as const).map(
  (level): EditorCommandEntry => ({ id: `heading${level}`, key: `Mod-Alt-${level}`, run: markdown(blockCommand({ type: "heading", level })) }),
);

export const editorCommands: readonly EditorCommandEntry[] = [
  { id: "bold", key: "Mod-b", run: markdown(wrapInline("strong")) },
  { id: "italic", key: "Mod-i", run: markdown(wrapInline("emphasis")) },
  { id: "underline", key: "Mod-u", run: markdown(wrapInline("underline")) },
  { id: "strikethrough", key: "Mod-Shift-x", run: markdown(wrapInline("strikethrough")) },
  { id: "highlight", key: "Mod-Shift-h", run: markdown(wrapInline("highlight")) },
  { id: "inlineCode", key: "Mod-e", run: markdown(wrapInline("code")) },
  { id: "math", key: "Mod-Shift-m", run: markdown(wrapInline("math")) },
  { id: "link", key: "Mod-k", run: markdown(insertLink()) },
  { id: "wikiLink", key: "Mod-Shift-k", run: insertNoteLink },
  ...headings,
  { id: "paragraph", key: "Mod-Alt-0", run: markdown(blockCommand({ type: "paragraph" })) },
  { id: "bulletList", key: "Mod-Shift-8", run: markdown(blockCommand({ type: "bullet" })) },
  { id: "orderedList", key: "Mod-Shift-7", run: markdown(blockCommand({ type: "ordered" })) },
  { id: "task", key: "Mod-Shift-t", run: markdown(blockCommand({ type: "task" })) },
  { id: "toggleTask", key: "Mod-Enter", run: markdown(toggleTasks) },
  { id: "quote", key: "Mod-'", run: markdown(blockCommand({ type: "quote" })) },
  { id: "codeBlock", key: "Mod-Shift-c", run: markdown(blockCommand({ type: "codeBlock" })) },
  { id: "moveLineUp", key: "Alt-ArrowUp", run: markdown(withRenumbering(moveLines(-1))) },
  { id: "moveLineDown", key: "Alt-ArrowDown", run: markdown(withRenumbering(moveLines(1))) },
  ...foldEntries(),
];

/** Key bindings of every command in table order; an override replaces the key, null removes it. */
export function editorKeymap(overrides: Readonly<Record<string, string | null>> = {}): KeyBinding[] {
  const bindings: KeyBinding[] = [];
  for (const entry of editorCommands) {
    if (Object.hasOwn(overrides, entry.id)) {
      const key = overrides[entry.id];
      if (key) bindings.push({ key, run: entry.run, preventDefault: true });
      continue;
    }
    bindings.push(entry.mac ? { key: entry.key, mac: entry.mac, run: entry.run, preventDefault: true } : { key: entry.key, run: entry.run, preventDefault: true });
  }
  return bindings;
}

/** The undo and redo entries of the standard history keymap, for the shortcut reference. */
export const historyKeyEntries: readonly KeyBinding[] = historyKeymap.filter((b) => b.run === undo || b.run === redo);
