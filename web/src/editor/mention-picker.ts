// The mention picker: "@" and the start of a name offer the note's people.
import { type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState, type Extension } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { rankPeople } from "@orvunotes/editor/model";
import { memberField, type Member } from "./members";
import { applyPick, inPickerExclusion, pickerBase, pickerTrigger } from "./picker-base";

const query = /^(?:\p{L}[\p{L}\p{N}_.'-]*(?: [\p{L}\p{N}_.'-]+){0,3} ?)?$/u;
const blocksMention = /[\p{L}\p{N}_.@/:\\-]/u;

/** The trigger before the cursor: the at sign's position and the query, or null. */
export function mentionTrigger(state: EditorState, pos: number): { at: number; query: string } | null {
  const line = state.doc.lineAt(pos);
  const before = line.text.slice(0, pos - line.from);
  const index = before.lastIndexOf("@");
  if (index < 0) return null;
  const text = before.slice(index + 1);
  if (text.length > 64 || !query.test(text)) return null;
  // The whole code point before: a letter outside the first plane blocks a mention as well.
  const previous = [...before.slice(Math.max(0, index - 2), index)].pop() ?? "";
  if (previous && blocksMention.test(previous)) return null;
  const at = line.from + index;
  if (inPickerExclusion(state, at)) return null;
  return { at, query: text };
}

function pick(name: string): Completion["apply"] {
  return (view: EditorView, completion: Completion, from: number, to: number) => {
    const doc = view.state.doc;
    const start = doc.sliceString(from - 1, from) === "@" ? from - 1 : from;
    const next = doc.sliceString(to, to + 1);
    const spaced = next === " " || next === "\t";
    const insert = `@${name}${spaced ? "" : " "}`;
    applyPick(view, completion, start, to, insert, start + insert.length + (spaced ? 1 : 0));
  };
}

export function mentionOptions(text: string, people: readonly Member[]): Completion[] {
  return rankPeople(text, people, 6).map((person) => ({
    label: person.name,
    ...(person.role ? { detail: person.role } : {}),
    type: "person",
    apply: pick(person.name),
  }));
}

export function mentionPicker(context: CompletionContext): CompletionResult | null {
  const trigger = mentionTrigger(context.state, context.pos);
  if (!trigger) return null;
  const people = context.state.field(memberField, false)?.people ?? [];
  const options = mentionOptions(trigger.query, people);
  if (!options.length) return null;
  return { from: trigger.at + 1, to: context.pos, options, filter: false };
}

const mentionData = [
  EditorState.languageData.of(() => [{ autocomplete: mentionPicker }]),
  pickerTrigger.of((state: EditorState, pos: number) => mentionTrigger(state, pos) !== null),
];

export function mentionPickerExtension(): Extension {
  return [pickerBase, mentionData];
}
