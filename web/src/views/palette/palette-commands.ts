// The palette's fixed commands: actions, the selected note's commands, settings.
import { noteSummary } from "../../model/summary";
import type { SessionServices } from "../../session/services";
import { requestSignOut } from "../../session/sign-out-guard";
import type { ShortcutSnapshot } from "../../shortcuts/snapshot";
import { shortcutKeys } from "../../shortcuts/display";
import type { Preferences } from "../../theme/preferences";
import type { IconName } from "../../ui/icons";
import { createAndSelectNote, noteActions, showSettings } from "../../app/note-commands";
import { settingsSections, type SettingsSection } from "../../app/settings-catalogue";
import type { PaletteItem } from "./palette-results";

const onOff = (on: boolean) => (on ? "On" : "Off");

export function paletteCommands(services: SessionServices, prefs: Preferences, snapshot: ShortcutSnapshot, sections: readonly SettingsSection[] = settingsSections): PaletteItem[] {
  const { ui, repo, sync } = services;
  const keys = (id: string) => shortcutKeys(snapshot, id) ?? undefined;
  const set = (patch: Partial<Preferences>) => services.prefs.set(patch);
  const items: PaletteItem[] = [
    { id: "new", group: "Actions", label: "New note", icon: "compose", shortcut: keys("newNote"), run: () => void createAndSelectNote(services) },
    { id: "search", group: "Actions", label: "Search notes", icon: "search", shortcut: keys("search"), run: () => ui.dispatch({ type: "focusSearch" }) },
    { id: "find", group: "Actions", label: "Find in note", icon: "search", shortcut: keys("findInNote"), run: () => ui.dispatch({ type: "find", query: "" }) },
    { id: "sidebar", group: "Actions", label: prefs.sidebarVisible ? "Hide sidebar" : "Show sidebar", icon: "sidebar", shortcut: keys("sidebar"), run: () => set({ sidebarVisible: !prefs.sidebarVisible }) },
    { id: "list", group: "Actions", label: prefs.listVisible ? "Hide note list" : "Show note list", icon: "inspector", shortcut: keys("list"), run: () => set({ listVisible: !prefs.listVisible }) },
    { id: "sync", group: "Actions", label: "Sync now", icon: "sync", run: () => void sync.syncNow() },
    { id: "go-todo", group: "Actions", label: "Go to Todo", icon: "todo", run: () => ui.dispatch({ type: "library", library: { kind: "todo" } }) },
    { id: "go-archive", group: "Actions", label: "Go to Archive", icon: "archive", run: () => ui.dispatch({ type: "library", library: { kind: "archive" } }) },
    { id: "go-trash", group: "Actions", label: "Go to Trash", icon: "trash", run: () => ui.dispatch({ type: "library", library: { kind: "trash" } }) },
  ];
  const key = ui.getState().selectedKey;
  const note = key === null ? undefined : repo.get(key);
  if (note) {
    const hint = noteSummary(note.body).title || "Untitled";
    const command = (name: string, label: string, icon: IconName, shortcut?: string): PaletteItem => ({
      id: `note-${name}`,
      group: "Actions",
      label,
      icon,
      hint,
      shortcut: shortcut ? keys(shortcut) : undefined,
      run: () => ui.dispatch({ type: "command", name }),
    });
    items.push(
      command("comment", "Comment on selection", "comment", "comment"),
      command("comments", "Show comments", "comment"),
      command("history", "Show version history", "history", "history"),
      command("nameVersion", "Name this version…", "star", "nameVersion"),
    );
    if (note.role === "owner") items.push(command("share", "Share…", "share", "share"));
    for (const action of noteActions(note, services)) {
      if (action === "separator") continue;
      items.push({ id: `note-${action.id}`, group: "Actions", label: action.label, icon: action.icon, hint, shortcut: keys(action.id), run: action.run });
    }
  }
  items.push(
    { id: "hide-markdown", group: "Settings", label: "Hide Markdown until the cursor touches it", hint: onOff(prefs.hideMarkdown), icon: "sliders", shortcut: keys("hideMarkdown"), run: () => set({ hideMarkdown: !prefs.hideMarkdown }) },
    { id: "typewriter", group: "Settings", label: "Typewriter mode", hint: onOff(prefs.typewriter), icon: "sliders", run: () => set({ typewriter: !prefs.typewriter }) },
    { id: "format-toolbar", group: "Settings", label: "Show formatting toolbar", hint: onOff(prefs.formatToolbar), icon: "sliders", run: () => set({ formatToolbar: !prefs.formatToolbar }) },
    { id: "appearance-light", group: "Settings", label: "Use light appearance", icon: "sun", run: () => set({ appearance: "light" }) },
    { id: "appearance-dark", group: "Settings", label: "Use dark appearance", icon: "moon", run: () => set({ appearance: "dark" }) },
    { id: "appearance-auto", group: "Settings", label: "Match system appearance", icon: "sliders", run: () => set({ appearance: "auto" }) },
  );
  for (const section of sections) {
    items.push({
      id: `settings-${section.id}`,
      group: "Settings",
      label: section.command,
      icon: section.icon,
      keywords: [section.label.toLowerCase(), ...section.keywords],
      run: () => void showSettings(services, section.id),
    });
  }
  items.push({ id: "sign-out", group: "Settings", label: "Sign out", icon: "person", run: () => requestSignOut(services) });
  return items;
}
