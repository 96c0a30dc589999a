// The main window's panes: the sidebar, the note list and the editor screen.
import type { AppPanes } from "../../app/index.ts";
import { EditorScreen } from "../editor-screen/editor-screen.tsx";
import { NoteList } from "../list/index.ts";
import { Sidebar } from "../sidebar/index.ts";
import { InterimSettings } from "./interim-settings.tsx";

export { InterimSettings };

export const interimPanes: AppPanes = { Sidebar, List: NoteList, Editor: EditorScreen, Settings: InterimSettings };
