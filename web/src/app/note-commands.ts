// The shared note actions: creating a note, the per-note menu, links, revealing and Settings.
import type { LocalNote } from "../store/local-note.ts";
import { exportNotes } from "../session/export-archive.ts";
import type { SessionServices } from "../session/services.ts";
import type { Library, UiState, UiStore } from "../session/ui-store.ts";
import type { IconName } from "../ui/icons.ts";
import { inShell } from "../shell/bridge.ts";
import { shellCommands } from "../shell/commands.ts";
import type { MenuAction } from "../shell/bindings.ts";
import { settingsSectionKey } from "./settings-section.ts";

export { settingsSectionKey };
export const supportUrl = "https://orvunotes.app/support/";
export const notOnDeviceText = "That note isn’t on this device yet.";

/** A tag as written in a note: closed between two "#" when it holds white space. */
export function tagInNote(tag: string): string {
  const bare = tag.trim().replace(/^#+|#+$/g, "");
  return /\s/.test(bare) ? `#${bare}#` : `#${bare}`;
}

export function noteTemplate(library: Library): string {
  return library.kind === "tag" ? `# \n\n${tagInNote(library.tag)}` : "";
}

type NoteServices = Pick<SessionServices, "repo" | "ui">;

export function createAndSelectNote(services: NoteServices, library: Library = services.ui.getState().library, body = noteTemplate(library)): LocalNote {
  const note = services.repo.create(body);
  const { ui } = services;
  ui.dispatch({ type: "clearSearch" });
  if (library.kind !== "tag" && library.kind !== "notes") ui.dispatch({ type: "library", library: { kind: "notes" } });
  ui.dispatch({ type: "select", key: note.key });
  ui.dispatch({ type: "focusEditor" });
  return note;
}

export function noteLink(note: Pick<LocalNote, "serverId">): string | null {
  return note.serverId ? `orvu://note/${note.serverId}` : null;
}

/** Whether the library and search of a window's state list a note; the list's own rule. */
export type ListShows = (note: LocalNote, state: UiState) => boolean;

/** Shows a note and opens it. A library and search that list it already stay; otherwise the
 *  search is cleared and the note shown where it is listed (an archived note only under Archive),
 *  since the list replaces a selection it does not show by its first note. */
export function revealNote(ui: UiStore, note: LocalNote, shows?: ListShows): void {
  if (!shows || !shows(note, ui.getState())) {
    ui.dispatch({ type: "clearSearch" });
    ui.dispatch({ type: "library", library: { kind: note.trashed ? "trash" : note.archived ? "archive" : "notes" } });
  }
  ui.dispatch({ type: "select", key: note.key, open: true });
}

export type NoteAction = { id: string; label: string; icon: IconName; danger?: boolean; shortcut?: string; run: () => void } | "separator";

type ActionServices = Pick<SessionServices, "repo" | "ui" | "copyText"> & { shortcutText?: (id: string) => string | undefined };

export function noteActions(note: LocalNote, services: ActionServices): NoteAction[] {
  const { repo, ui } = services;
  const shortcut = (id: string) => {
    const text = services.shortcutText?.(id);
    return text ? { shortcut: text } : {};
  };
  const owner = note.role === "owner";
  const copyMarkdown: NoteAction = { id: "copy-markdown", label: "Copy as Markdown", icon: "copy", run: () => void services.copyText(note.body) };
  if (note.trashed) {
    // Restoring and deleting are the owner's, as the Delete key and the Trash banner have it:
    // the server refuses anyone else and sync would quietly undo the change.
    if (!owner) return [copyMarkdown];
    return [
      { id: "restore", label: "Restore from Trash", icon: "restore", run: () => repo.restore(note.key) },
      "separator",
      { id: "delete", label: "Delete permanently…", icon: "trash", danger: true, run: () => ui.dispatch({ type: "overlay", overlay: { kind: "confirmDelete", key: note.key } }) },
    ];
  }
  const actions: NoteAction[] = [];
  if (owner) actions.push({ id: "pin", label: note.pinned ? "Unpin" : "Pin to top", icon: "pin", ...shortcut("pin"), run: () => repo.setPinned(note.key, !note.pinned) });
  const link = noteLink(note);
  if (link) actions.push({ id: "copy-link", label: "Copy link", icon: "link", run: () => void services.copyText(link) });
  actions.push(copyMarkdown);
  if (owner) {
    actions.push({
      id: "archive",
      label: note.archived ? "Unarchive" : "Archive",
      icon: "archive",
      ...shortcut("archive"),
      run: () => {
        repo.setArchived(note.key, !note.archived);
        ui.dispatch({ type: "notice", notice: { kind: "archived", key: note.key, archived: !note.archived } });
      },
    });
    actions.push("separator", {
      id: "trash",
      label: "Move to Trash",
      icon: "trash",
      danger: true,
      run: () => {
        repo.trash(note.key);
        ui.dispatch({ type: "notice", notice: { kind: "trashed", key: note.key } });
      },
    });
  }
  return actions;
}

export interface SettingsOpener {
  inShell(): boolean;
  openSettings(): Promise<{ status: "ok"; data: string } | { status: "error"; error: unknown }>;
  storage(): Pick<Storage, "setItem" | "removeItem"> | null;
}

const shellOpener: SettingsOpener = {
  inShell,
  openSettings: () => shellCommands.openSettings() as ReturnType<SettingsOpener["openSettings"]>,
  storage: () => globalThis.localStorage ?? null,
};

export async function showSettings(services: Pick<SessionServices, "info" | "ui">, section = "general", opener: SettingsOpener = shellOpener): Promise<void> {
  if (services.info.windowChrome.settings === "window" && opener.inShell()) {
    try {
      const storage = opener.storage();
      // Removed first: the same section asked twice must still reach an open Settings window.
      storage?.removeItem(settingsSectionKey);
      storage?.setItem(settingsSectionKey, section);
    } catch {
      // The window opens at its last section.
    }
    try {
      const answer = await opener.openSettings();
      if (answer.status === "ok" && answer.data === "window") return;
    } catch (error) {
      console.error("could not open the Settings window", error);
    }
  }
  services.ui.dispatch({ type: "overlay", overlay: { kind: "settings", section } });
}

export function dispatchMenuAction(services: SessionServices, action: MenuAction): void {
  switch (action) {
    case "newNote":
      createAndSelectNote(services);
      return;
    case "toggleSidebar":
      services.prefs.set({ sidebarVisible: !services.prefs.get().sidebarVisible });
      return;
    case "settings":
      void showSettings(services, "general");
      return;
    case "about":
      void showSettings(services, "about");
      return;
    case "exportNotes":
      void exportNotes(services);
      return;
    case "help":
      void services.openExternal(supportUrl);
      return;
    case "find":
      services.ui.dispatch({ type: "focusSearch" });
      return;
  }
}
