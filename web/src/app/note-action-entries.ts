// The note actions as menu entries: the editor's menu and the note list's context menu show the same list.
import type { SessionServices } from "../session/services.ts";
import { joinShortcutKeys, shortcutKeys } from "../shortcuts/display.ts";
import type { ShortcutSnapshot } from "../shortcuts/snapshot.ts";
import type { LocalNote } from "../store/local-note.ts";
import type { MenuEntry } from "../ui/menu.tsx";
import { noteActions } from "./note-commands.ts";

export function noteActionEntries(note: LocalNote, services: Pick<SessionServices, "repo" | "ui" | "copyText">, shortcuts: ShortcutSnapshot): MenuEntry[] {
  const shortcutText = (commandId: string) => {
    const keys = shortcutKeys(shortcuts, commandId);
    return keys ? joinShortcutKeys(shortcuts, keys) : undefined;
  };
  return noteActions(note, { ...services, shortcutText }).map((action) =>
    action === "separator"
      ? { kind: "separator" }
      : { label: action.label, icon: action.icon, ...(action.danger ? { danger: true } : {}), ...(action.shortcut ? { shortcut: [action.shortcut] } : {}), onSelect: action.run },
  );
}
