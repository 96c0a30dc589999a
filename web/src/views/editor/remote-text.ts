// What to do with a text from the server that reaches an open note: the editor may hold
// typing the store has not seen yet, which must survive in the note or in a copy.
import { threeWayMerge } from "../../sync/merge.ts";

export type RemoteTextPlan =
  /** Show this text; it is what the store holds, so nothing is committed. */
  | { kind: "show"; text: string }
  /** Show the merge of the typing and the remote text, and commit it. */
  | { kind: "merge"; text: string }
  /** The typing and the remote text clash: show the remote text, save the typing as a copy. */
  | { kind: "conflict"; text: string; copy: string };

/** `base` is the text last committed, `ours` the editor's, `theirs` the remote one. */
export function planRemoteText(base: string, ours: string, theirs: string): RemoteTextPlan {
  if (ours === base || ours === theirs) return { kind: "show", text: theirs };
  const merged = threeWayMerge(base, ours, theirs);
  if (merged.clean) return { kind: "merge", text: merged.text };
  return { kind: "conflict", text: theirs, copy: ours };
}
