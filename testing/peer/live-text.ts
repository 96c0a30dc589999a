// The server's two operations on a note's shared text: taking in a body that arrived by REST,
// and reading a comment's live positions.
import DiffMatchPatch from "diff-match-patch";
import * as Y from "yjs";

/** The text as runs of white space and runs of everything else (words): never inside a surrogate pair. */
const runsOf = (text: string) => text.match(/\s+|\S+/g) ?? [];
const isSpace = (run: string | undefined) => run !== undefined && /^\s/.test(run);

const differ = new DiffMatchPatch();
// Past this the diff gives up on finer hunks and answers coarser ones, still exact.
differ.Diff_Timeout = 0.25;

/** Each run as one UTF-16 unit (equal runs alike, below the surrogates); null past that many runs. */
function runCodes(a: string[], b: string[]): [string, string] | null {
  const codes = new Map<string, string>();
  let x = "";
  let y = "";
  for (const [runs, add] of [[a, (c: string) => (x += c)], [b, (c: string) => (y += c)]] as const) {
    for (const run of runs) {
      let code = codes.get(run);
      if (code === undefined) {
        if (codes.size >= 0xd800) return null;
        code = String.fromCharCode(codes.size);
        codes.set(run, code);
      }
      add(code);
    }
  }
  return [x, y];
}

type Hunk = { i0: number; i1: number; j0: number; j1: number };

/** The runs that differ, as hunks of old runs [i0, i1) that become new runs [j0, j1), in order. */
function hunksOf(a: string[], b: string[]): Hunk[] {
  const coded = runCodes(a, b);
  if (!coded) {
    // One hunk between the common runs at both ends.
    let i = 0;
    while (i < a.length && i < b.length && a[i] === b[i]) i++;
    let i1 = a.length;
    let j1 = b.length;
    while (i1 > i && j1 > i && a[i1 - 1] === b[j1 - 1]) i1--, j1--;
    return [{ i0: i, i1, j0: i, j1 }];
  }
  const hunks: Hunk[] = [];
  let open: Hunk | null = null;
  let i = 0;
  let j = 0;
  for (const [op, text] of differ.diff_main(coded[0], coded[1], false)) {
    if (op === DiffMatchPatch.DIFF_EQUAL) {
      if (open) hunks.push(open);
      open = null;
      i += text.length;
      j += text.length;
      continue;
    }
    open ??= { i0: i, i1: i, j0: j, j1: j };
    if (op === DiffMatchPatch.DIFF_DELETE) open.i1 = i += text.length;
    else open.j1 = j += text.length;
  }
  if (open) hunks.push(open);
  return hunks;
}

/** A replacement of [from, oldEnd) of the old text by `text`. */
export type Replacement = { from: number; oldEnd: number; text: string };

/**
 * The replacements, in order and at positions of `old`, that turn `old` into `next`: each covers
 * changed words (the words the two texts share are kept) and the white space on both sides of
 * them, so the new text brings its own separators: a word someone else deletes at the same time
 * next to a change, with the space before or after it, never takes the space between two words
 * with it, and words never join (at worst two spaces meet).
 */
export function replacements(old: string, next: string): Replacement[] {
  if (old === next) return [];
  const a = runsOf(old);
  const b = runsOf(next);
  const widened: Hunk[] = [];
  for (const hunk of hunksOf(a, b)) {
    const h = { ...hunk };
    // Runs alternate, so white space beside a hunk has words (or nothing) on its side of it.
    if (h.i0 > 0 && isSpace(a[h.i0 - 1])) h.i0--, h.j0--;
    if (h.i1 < a.length && isSpace(a[h.i1])) h.i1++, h.j1++;
    const last = widened.at(-1);
    if (last && last.i1 > h.i0) (last.i1 = h.i1), (last.j1 = h.j1);
    else widened.push(h);
  }
  const offsets = (runs: string[]) => runs.reduce((at, run) => (at.push(at[at.length - 1] + run.length), at), [0]);
  const at = offsets(a);
  const bt = offsets(b);
  return widened.map((h) => ({ from: at[h.i0], oldEnd: at[h.i1], text: next.slice(bt[h.j0], bt[h.j1]) }));
}

/**
 * Makes the shared text read `next` by `replacements`, in one transaction. Each new text goes in
 * after the old range, so text typed at the same time at the end of a word a change removes stays
 * apart from the word that follows.
 */
export function replaceText(ytext: Y.Text, next: string, origin?: unknown): void {
  const changes = replacements(ytext.toString(), next);
  if (changes.length === 0) return;
  const apply = () => {
    // From the end, so the positions of the ones before still hold.
    for (const { from, oldEnd, text } of changes.reverse()) {
      if (text) ytext.insert(oldEnd, text);
      if (oldEnd > from) ytext.delete(from, oldEnd - from);
    }
  };
  if (ytext.doc) ytext.doc.transact(apply, origin);
  else apply();
}

/** A position sent by a client (standard base64 of a Yjs relative position) as an index in `ytext`, or null. */
function indexOf(ytext: Y.Text, encoded: string): number | null {
  const doc = ytext.doc;
  if (!doc || encoded === "") return null;
  try {
    const relative = Y.decodeRelativePosition(new Uint8Array(Buffer.from(encoded, "base64")));
    const absolute = Y.createAbsolutePositionFromRelativePosition(relative, doc);
    return absolute && absolute.type === ytext ? absolute.index : null;
  } catch {
    return null;
  }
}

/** The range a comment's live positions cover now; null unless both resolve and the end lies after the start. */
export function anchorRange(ytext: Y.Text, anchor: { start: string; end: string }): { from: number; to: number } | null {
  const from = indexOf(ytext, anchor.start);
  const to = from === null ? null : indexOf(ytext, anchor.end);
  return from !== null && to !== null && to > from ? { from, to } : null;
}
