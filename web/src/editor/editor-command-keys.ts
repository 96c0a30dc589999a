// The named editor commands and their default keys, apart from the commands themselves: the
// shortcut registry reads them when a window starts, before the editor's scripts have loaded.
export interface EditorCommandKey {
  id: string;
  key: string;
  mac?: string;
}

const headings = ([1, 2, 3, 4, 5, 6] as const).map((level): EditorCommandKey => ({ id: `heading${level}`, key: `Mod-Alt-${level}` }));

/** In table order. The fold keys are CodeMirror's own; the command table checks they still are. */
export const editorCommandKeys: readonly EditorCommandKey[] = [
  { id: "bold", key: "Mod-b" },
  { id: "italic", key: "Mod-i" },
  { id: "underline", key: "Mod-u" },
  { id: "strikethrough", key: "Mod-Shift-x" },
  { id: "highlight", key: "Mod-Shift-h" },
  { id: "inlineCode", key: "Mod-e" },
  { id: "math", key: "Mod-Shift-m" },
  { id: "link", key: "Mod-k" },
  { id: "wikiLink", key: "Mod-Shift-k" },
  ...headings,
  { id: "paragraph", key: "Mod-Alt-0" },
  { id: "bulletList", key: "Mod-Shift-8" },
  { id: "orderedList", key: "Mod-Shift-7" },
  { id: "task", key: "Mod-Shift-t" },
  { id: "toggleTask", key: "Mod-Enter" },
  { id: "quote", key: "Mod-'" },
  { id: "codeBlock", key: "Mod-Shift-c" },
  { id: "moveLineUp", key: "Alt-ArrowUp" },
  { id: "moveLineDown", key: "Alt-ArrowDown" },
  { id: "fold", key: "Ctrl-Shift-[", mac: "Cmd-Alt-[" },
  { id: "unfold", key: "Ctrl-Shift-]", mac: "Cmd-Alt-]" },
  { id: "foldAll", key: "Ctrl-Alt-[" },
  { id: "unfoldAll", key: "Ctrl-Alt-]" },
];
