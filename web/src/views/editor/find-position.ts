// Where the selection stands among the matches of the find query.
import { SearchQuery } from "@codemirror/search";
import type { EditorState } from "@codemirror/state";

export interface FindPosition {
  current: number;
  total: number;
}

/** Counting stops here: a note with more matches reports this many. */
export const findCountLimit = 10_000;

export function findQuery(text: string): SearchQuery {
  return new SearchQuery({ search: text, caseSensitive: false, literal: true });
}

export function findPosition(state: EditorState, query: SearchQuery): FindPosition {
  if (!query.valid) return { current: 0, total: 0 };
  const { from, to } = state.selection.main;
  const cursor = query.getCursor(state);
  let total = 0;
  let current = 0;
  for (let match = cursor.next(); !match.done && total < findCountLimit; match = cursor.next()) {
    total++;
    if (match.value.from === from && match.value.to === to) current = total;
  }
  return { current, total };
}
