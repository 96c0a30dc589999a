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
import { editorCommandKeys, type EditorCommandKey } from "./editor-command-keys";

export interface EditorCommandEntry extends EditorCommandKey {
  run: Command;
}

const markdown = (command: MarkdownCommand): Command => (view: EditorView) => runMarkdownCommand(view, command);

const foldIds = ["fold", "unfold", "foldAll", "unfoldAll"];

const runs: Record<string, Command> = {
  bold: markdown(wrapInline("strong")),
  italic: markdown(wrapInline("emphasis")),
  underline: markdown(wrapInline("underline")),
  strikethrough: markdown(wrapInline("strikethrough")),
  highlight: markdown(wrapInline("highlight")),
  inlineCode: markdown(wrapInline("code")),
  math: markdown(wrapInline("math")),
  link: markdown(insertLink()),
  wikiLink: insertNoteLink,
  ...Object.fromEntries(([1, 2, 3, 4, 5, 6] as const).map((level) => [`heading${level}`, markdown(blockCommand({ type: "heading", level }))])),
  paragraph: markdown(blockCommand({ type: "paragraph" })),
  bulletList: markdown(blockCommand({ type: "bullet" })),
  orderedList: markdown(blockCommand({ type: "ordered" })),
  task: markdown(blockCommand({ type: "task" })),
  toggleTask: markdown(toggleTasks),
  quote: markdown(blockCommand({ type: "quote" })),
  codeBlock: markdown(blockCommand({ type: "codeBlock" })),
  moveLineUp: markdown(withRenumbering(moveLines(-1))),
  moveLineDown: markdown(withRenumbering(moveLines(1))),
};

// The fold commands are CodeMirror's, under the keys of its fold keymap: the key table names
// those keys, so a changed keymap stops here rather than show keys that no longer fold.
foldIds.forEach((id, i) => {
  const entry = foldKeymap[i];
  const keys = editorCommandKeys.find((k) => k.id === id);
  if (!entry?.key || !entry.run || !keys || keys.key !== entry.key || keys.mac !== entry.mac) throw new Error("@codemirror/language foldKeymap changed");
  runs[id] = entry.run;
});

export const editorCommands: readonly EditorCommandEntry[] = editorCommandKeys.map((keys) => {
  const run = runs[keys.id];
  if (!run) throw new Error(`the editor command ${keys.id} has no command`);
  return { ...keys, run };
});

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
