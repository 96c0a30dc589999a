// What the list shows without notes: why, and what to do next.
import { Icon, Kbd, type IconName } from "../../ui";
import type { Library } from "../library";

export interface EmptyStateProps {
  readonly library: Library;
  readonly query: string;
  readonly onNewNote: () => void;
  readonly onSearchAll: () => void;
  /** The key caps of the new-note shortcut, when it has one. */
  readonly newNoteKeys?: readonly string[] | null;
}

export function emptyStateOf(library: Library, query: string): { icon: IconName; text: string; button: "searchAll" | "newNote" | null } {
  const q = query.trim();
  if (q !== "")
    return { icon: "search", text: `No notes match “${q}”. Check the spelling or search all tags.`, button: library.kind === "tag" ? "searchAll" : null };
  switch (library.kind) {
    case "trash":
      return { icon: "trash", text: "Trash is empty. Deleted notes stay here for 30 days.", button: null };
    case "archive":
      return {
        icon: "archive",
        text: "Nothing archived. Archive notes you’re done with to keep your list short. To find them in search, turn on Include archived.",
        button: null,
      };
    case "inbox":
      return { icon: "at", text: "Nothing new. Mentions, invites and replies show up here.", button: null };
    case "todo":
      return { icon: "todo", text: "No open todos. Type - [ ] in any note to add one.", button: null };
    case "tag":
      return { icon: "hash", text: `No notes with #${library.tag} yet. Type #${library.tag} in any note to add one.`, button: "newNote" };
    default:
      return {
        icon: "notes",
        text: "Start with a title. Markdown works as you type: # for headings, - [ ] for todos, #tag to file it.",
        button: "newNote",
      };
  }
}

export function EmptyState({ library, query, onNewNote, onSearchAll, newNoteKeys }: EmptyStateProps) {
  const state = emptyStateOf(library, query);
  return (
    <div className="empty">
      <Icon name={state.icon} size="lg" />
      <p>{state.text}</p>
      {state.button === "searchAll" && (
        <button type="button" className="btn" onClick={onSearchAll}>
          Search all tags
        </button>
      )}
      {state.button === "newNote" && (
        <button type="button" className="btn" onClick={onNewNote}>
          {library.kind === "tag" ? `New note in #${library.tag}` : "New note "}
          {library.kind !== "tag" && newNoteKeys && <Kbd keys={newNoteKeys} />}
        </button>
      )}
    </div>
  );
}
