// Every command a shortcut can run, with its defaults per platform. The editor commands'
// defaults come from the editor's own command table, so a key is never written twice.
import type { MenuShortcuts } from "../shell/bindings.ts";
import { editorCommandKeys } from "../editor/editor-command-keys.ts";
import { parseChord, parseKeyName, type Chord, type ShortcutPlatform } from "./chord.ts";

export type ShortcutScope = "menu" | "app" | "editor";

export const shortcutGroups = ["Notes", "View", "Note", "Formatting", "Blocks", "Lines and folding"] as const;
export type ShortcutGroup = (typeof shortcutGroups)[number];

export interface ShortcutDefaults {
  mac: Chord | null;
  other: Chord | null;
  webMac?: Chord | null;
  webOther?: Chord | null;
}

export interface ShortcutCommand {
  id: string;
  label: string;
  group: ShortcutGroup;
  scope: ShortcutScope;
  /** For menu commands: the menu item whose accelerator this feeds. */
  menu?: keyof MenuShortcuts;
  /** For editor commands: the editor command's id. */
  editorCommand?: string;
  defaults: ShortcutDefaults;
}

/** A default written in the registry; a typo must stop the build of the table, not hide a key. */
export function registryChord(text: string | null): Chord | null {
  if (text === null) return null;
  const parsed = parseChord(text);
  if (!parsed) throw new Error(`bad shortcut in the registry: ${text}`);
  return parsed;
}

interface AppEntry {
  id: string;
  label: string;
  group: ShortcutGroup;
  scope: "menu" | "app";
  menu?: keyof MenuShortcuts;
  /** One chord for both platforms, or [macOS, other]. */
  key: string | null | [string, string];
  web?: string | null;
}

const appEntries: readonly AppEntry[] = [
  { id: "newNote", label: "New note", group: "Notes", scope: "menu", menu: "newNote", key: "Mod-N", web: "Mod-Alt-N" },
  { id: "search", label: "Search notes", group: "Notes", scope: "menu", menu: "find", key: "Mod-F" },
  { id: "palette", label: "Command palette", group: "Notes", scope: "app", key: "Mod-K" },
  { id: "settings", label: "Settings", group: "Notes", scope: "menu", menu: "settings", key: "Mod-," },
  { id: "exportNotes", label: "Export all notes", group: "Notes", scope: "menu", menu: "exportNotes", key: null },
  { id: "sidebar", label: "Show or hide the sidebar", group: "View", scope: "menu", menu: "toggleSidebar", key: ["Mod-Ctrl-S", "Mod-Shift-1"] },
  { id: "list", label: "Show or hide the note list", group: "View", scope: "app", key: ["Mod-Ctrl-L", "Mod-Shift-2"] },
  { id: "hideMarkdown", label: "Hide Markdown until the cursor touches it", group: "View", scope: "app", key: "Mod-Alt-Shift-M" },
  { id: "findInNote", label: "Find in note", group: "Note", scope: "app", key: "Mod-Alt-F" },
  { id: "pin", label: "Pin or unpin", group: "Note", scope: "app", key: "Mod-Shift-P" },
  { id: "archive", label: "Archive or unarchive", group: "Note", scope: "app", key: ["Mod-Ctrl-A", "Mod-Shift-A"] },
  { id: "comment", label: "Comment on selection", group: "Note", scope: "app", key: "Mod-Alt-M" },
  { id: "history", label: "Version history", group: "Note", scope: "app", key: "Mod-Alt-Y" },
  { id: "nameVersion", label: "Name this version", group: "Note", scope: "app", key: "Mod-Alt-S" },
  { id: "share", label: "Share", group: "Note", scope: "app", key: "Mod-Shift-S" },
  { id: "insertImage", label: "Insert image", group: "Formatting", scope: "app", key: null },
  { id: "mention", label: "Mention someone", group: "Formatting", scope: "app", key: null },
];

/** Labels and groups of the editor commands; a web default only where the browser needs one. */
const editorEntries: Readonly<Record<string, { label: string; group: ShortcutGroup; web?: null }>> = {
  bold: { label: "Bold", group: "Formatting" },
  italic: { label: "Italic", group: "Formatting" },
  underline: { label: "Underline", group: "Formatting" },
  strikethrough: { label: "Strikethrough", group: "Formatting" },
  highlight: { label: "Highlight", group: "Formatting" },
  inlineCode: { label: "Inline code", group: "Formatting" },
  math: { label: "Math", group: "Formatting" },
  link: { label: "Link", group: "Formatting" },
  wikiLink: { label: "Note link", group: "Formatting" },
  heading1: { label: "Heading 1", group: "Blocks" },
  heading2: { label: "Heading 2", group: "Blocks" },
  heading3: { label: "Heading 3", group: "Blocks" },
  heading4: { label: "Heading 4", group: "Blocks" },
  heading5: { label: "Heading 5", group: "Blocks" },
  heading6: { label: "Heading 6", group: "Blocks" },
  paragraph: { label: "Body text", group: "Blocks" },
  bulletList: { label: "Bulleted list", group: "Blocks" },
  orderedList: { label: "Numbered list", group: "Blocks" },
  // Mod-Shift-T reopens a closed tab in browsers.
  task: { label: "Todo", group: "Blocks", web: null },
  toggleTask: { label: "Check off a todo", group: "Blocks" },
  quote: { label: "Quote", group: "Blocks" },
  codeBlock: { label: "Code block", group: "Blocks" },
  moveLineUp: { label: "Move line up", group: "Lines and folding" },
  moveLineDown: { label: "Move line down", group: "Lines and folding" },
  fold: { label: "Fold section", group: "Lines and folding" },
  unfold: { label: "Unfold section", group: "Lines and folding" },
  foldAll: { label: "Fold all sections", group: "Lines and folding" },
  unfoldAll: { label: "Unfold all sections", group: "Lines and folding" },
};

function keyChordFor(name: string, platform: ShortcutPlatform): Chord {
  const parsed = parseKeyName(name, platform);
  if (!parsed) throw new Error(`bad shortcut in the registry: ${name}`);
  return parsed;
}

/** Builds the registry from its two sources; exported so a broken source can be shown to abort. */
export function buildShortcutRegistry(apps: readonly AppEntry[] = appEntries): readonly ShortcutCommand[] {
  const commands: ShortcutCommand[] = apps.map((entry) => {
    const [mac, other] = Array.isArray(entry.key) ? entry.key : [entry.key, entry.key];
    const defaults: ShortcutDefaults = { mac: registryChord(mac), other: registryChord(other) };
    if (entry.web !== undefined) {
      defaults.webMac = registryChord(entry.web);
      defaults.webOther = registryChord(entry.web);
    }
    const command: ShortcutCommand = { id: entry.id, label: entry.label, group: entry.group, scope: entry.scope, defaults };
    if (entry.menu) command.menu = entry.menu;
    return command;
  });
  for (const entry of editorCommandKeys) {
    const meta = editorEntries[entry.id];
    if (!meta) throw new Error(`the editor command ${entry.id} has no shortcut label`);
    const defaults: ShortcutDefaults = { mac: keyChordFor(entry.mac ?? entry.key, "mac"), other: keyChordFor(entry.key, "other") };
    if (meta.web === null) {
      defaults.webMac = null;
      defaults.webOther = null;
    }
    commands.push({ id: `editor.${entry.id}`, label: meta.label, group: meta.group, scope: "editor", editorCommand: entry.id, defaults });
  }
  return Object.freeze(commands);
}

export type { AppEntry as ShortcutRegistryAppEntry };

/** The registry, in order: app and menu commands, then the editor commands. */
export const shortcutRegistry: readonly ShortcutCommand[] = buildShortcutRegistry();

const byId = new Map(shortcutRegistry.map((c) => [c.id, c]));

export function isShortcutCommand(id: string): boolean {
  return byId.has(id);
}

export function getShortcutCommand(id: string): ShortcutCommand {
  const command = byId.get(id);
  if (!command) throw new Error(`unknown shortcut command ${id}`);
  return command;
}

/** The chord a command has when the user changed nothing. */
export function defaultChord(command: ShortcutCommand, platform: ShortcutPlatform, web: boolean): Chord | null {
  const { defaults } = command;
  if (web) {
    const webDefault = platform === "mac" ? defaults.webMac : defaults.webOther;
    if (webDefault !== undefined) return webDefault;
  }
  return platform === "mac" ? defaults.mac : defaults.other;
}
