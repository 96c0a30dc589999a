// The window-wide keyboard commands of the main window.
import type { SessionServices } from "../session/services.ts";
import { exportNotes } from "../session/export-archive.ts";
import { createAndSelectNote, showSettings } from "./note-commands.ts";

const editorCommands = new Set(["comment", "history", "share", "nameVersion", "insertImage", "mention"]);

/** Runs the command; false when the key press is to pass on. */
export function runWindowCommand(services: SessionServices, command: string): boolean {
  const { ui, prefs, repo } = services;
  const selected = () => {
    const key = ui.getState().selectedKey;
    return key === null ? undefined : repo.get(key);
  };
  const flip = (name: "hideMarkdown" | "sidebarVisible" | "listVisible") => prefs.set({ [name]: !prefs.get()[name] });
  switch (command) {
    case "newNote":
      createAndSelectNote(services);
      return true;
    case "palette":
      ui.dispatch({ type: "overlay", overlay: { kind: "palette" } });
      return true;
    case "findInNote":
      ui.dispatch({ type: "find", query: "" });
      return true;
    case "search":
      ui.dispatch({ type: "focusSearch" });
      return true;
    case "settings":
      void showSettings(services, "general");
      return true;
    case "exportNotes":
      void exportNotes(services);
      return true;
    case "hideMarkdown":
      flip("hideMarkdown");
      return true;
    case "sidebar":
      flip("sidebarVisible");
      return true;
    case "list":
      flip("listVisible");
      return true;
    case "pin": {
      const note = selected();
      if (note && note.role === "owner") repo.setPinned(note.key, !note.pinned);
      return true;
    }
    case "archive": {
      const note = selected();
      if (!note || note.role !== "owner" || note.trashed) return false;
      repo.setArchived(note.key, !note.archived);
      ui.dispatch({ type: "notice", notice: { kind: "archived", key: note.key, archived: !note.archived } });
      return true;
    }
    default:
      if (editorCommands.has(command) && selected()) {
        ui.dispatch({ type: "command", name: command });
        return true;
      }
      return false;
  }
}
