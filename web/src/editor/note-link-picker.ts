// The note-link picker: "[[" and a partial title offer matching notes, or a new note.
import { type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState, type Extension } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { isLinkableTitle, rankNotesByTitle } from "@orvunotes/editor/model";
import { applyPick, inPickerExclusion, pickerBase, pickerTrigger } from "./picker-base";

export interface NoteCandidate {
  title: string;
  archived?: boolean;
}

export interface NoteLinkHost {
  notes: (query: string) => readonly NoteCandidate[] | Promise<readonly NoteCandidate[]>;
}

/** The trigger before the cursor: the "[[" position and the query, or null. */
export function noteLinkTrigger(state: EditorState, pos: number): { start: number; query: string } | null {
  const line = state.doc.lineAt(pos);
  const before = line.text.slice(0, pos - line.from);
  const match = /\[\[([^[\]|]*)$/.exec(before);
  if (!match) return null;
  const after = line.text.slice(pos - line.from);
  if (!after.startsWith("]]") && after.trim() !== "") return null;
  const start = line.from + match.index;
  if (inPickerExclusion(state, start)) return null;
  return { start, query: match[1] };
}

// Compared as a link names a note: composed, white space as single spaces; case matters.
const normalTitle = (title: string) => title.normalize("NFC").replace(/\s+/gu, " ").trim();

function pick(title: string): Completion["apply"] {
  return (view: EditorView, completion: Completion, from: number, to: number) => {
    const doc = view.state.doc;
    const start = doc.sliceString(from - 2, from) === "[[" ? from - 2 : from;
    const end = doc.sliceString(to, to + 2) === "]]" ? to + 2 : to;
    const insert = `[[${title}]]`;
    applyPick(view, completion, start, end, insert, start + insert.length);
  };
}

/** The options for a query over the host's candidates, in the order shown. */
export function noteLinkOptions(query: string, notes: readonly NoteCandidate[]): Completion[] {
  const options: Completion[] = rankNotesByTitle(query, notes, 8).map((note) => ({
    label: note.title,
    ...(note.archived ? { detail: "Archived" } : {}),
    type: "note",
    apply: pick(note.title),
  }));
  const title = query.trim();
  const known = notes.some((note) => normalTitle(note.title) === normalTitle(title));
  if (isLinkableTitle(title) && !known) {
    options.push({ label: `Link to new note “${title}”`, type: "new-note", apply: pick(title) });
  }
  return options;
}

export function noteLinkPicker(host: NoteLinkHost) {
  return async (context: CompletionContext): Promise<CompletionResult | null> => {
    const trigger = noteLinkTrigger(context.state, context.pos);
    if (!trigger) return null;
    let notes: readonly NoteCandidate[];
    try {
      notes = await host.notes(trigger.query);
    } catch {
      notes = [];
    }
    if (context.aborted) return null;
    const options = noteLinkOptions(trigger.query, Array.isArray(notes) ? notes : []);
    if (!options.length) return null;
    return { from: trigger.start + 2, to: context.pos, options, filter: false };
  };
}

export function noteLinkPickerExtension(host: NoteLinkHost): Extension {
  // One source per editor: the completion machinery tells running queries apart by identity.
  const data = [{ autocomplete: noteLinkPicker(host) }];
  return [pickerBase, EditorState.languageData.of(() => data), pickerTrigger.of((state, pos) => noteLinkTrigger(state, pos) !== null)];
}
