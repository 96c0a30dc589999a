// Whether the note list, with the window's library and search, lists a note: the list's rule,
// asked of one note.
import type { ListShows } from "../../app/note-commands.ts";
import { filterNotes } from "../library/filter-notes.ts";

/** Share counts only widen the Shared filter; without them a note counts as shared by its flags. */
export function listShowsWith(shareCounts: () => ReadonlyMap<string, number>): ListShows {
  return (note, state) => filterNotes([note], state.library, state.search, "modified", Date.now(), shareCounts()).length > 0;
}
