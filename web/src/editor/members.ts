// The people a note's mentions may name, held in the editor state.
import { StateEffect, StateField, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { buildPeopleMatcher, matchMention, type PeopleMatcher, type Person } from "@orvunotes/editor/model";

/** A mentionable person: the matcher's fields plus what the mention's tooltip shows. */
export interface Member extends Person {
  id?: string | null;
  role?: string | null;
}

/** Carries a new list of people. */
export const setMembersEffect = StateEffect.define<readonly Member[]>();

export const memberField = StateField.define<PeopleMatcher<Member>>({
  create: () => buildPeopleMatcher<Member>([]),
  update(matcher, tr) {
    for (const effect of tr.effects) if (effect.is(setMembersEffect)) matcher = buildPeopleMatcher(effect.value);
    return matcher;
  },
});

/** Tells the editor the note's mentionable people. */
export function setMembers(view: EditorView, people: readonly Member[]): void {
  view.dispatch({ effects: setMembersEffect.of(people) });
}

/** The member a mention from `from` to `to` names, and where the named mention ends. */
export function memberAt(state: EditorState, from: number, to: number): { member: Member; to: number } | null {
  const line = state.doc.lineAt(from);
  const matcher = state.field(memberField, false);
  if (!matcher) return null;
  const match = matchMention(matcher, line.text, from - line.from, Math.min(to, line.to) - line.from);
  return match ? { member: match.person, to: line.from + match.to } : null;
}
