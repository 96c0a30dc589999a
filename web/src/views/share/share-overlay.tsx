// The share overlay of the app frame: the dialog for the note the overlay names.
import { useNotes, useServices } from "../../session/provider.tsx";
import { ShareDialog } from "./share-dialog.tsx";

export function ShareOverlay({ noteKey }: { readonly noteKey: string }) {
  const { ui, repo } = useServices();
  useNotes();
  const note = repo.get(noteKey);
  // A note deleted meanwhile, or not on the server yet, has nothing to share.
  if (!note || note.serverId === null) return null;
  return <ShareDialog note={{ ...note, serverId: note.serverId }} onClose={() => ui.dispatch({ type: "overlay", overlay: null })} />;
}
