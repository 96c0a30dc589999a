// The changes from an old version to the current text, as marks and "removed" widgets over the current text.
import DiffMatchPatch from "diff-match-patch";

export const removedShown = 240;

export interface DiffDecorations {
  marks: { from: number; to: number; class: "cm-diff-ins" }[];
  widgets: { at: number; text: string; class: "cm-diff-del"; label: string }[];
  added: number;
  removed: number;
}

type Change = [op: -1 | 0 | 1, text: string];

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * The differ works on UTF-16 units, so 😀 → 😃 shares the first half of the pair and changes only the
 * second. A half of a pair that an equal run shares with the change beside it moves into that change,
 * on both of its sides (the old and the new text each had it), so every mark and widget holds whole
 * characters.
 */
function wholeCharacters(diffs: readonly Change[]): Change[] {
  type Piece = { equal: string } | { deleted: string; inserted: string };
  const pieces: Piece[] = [];
  for (const [op, text] of diffs) {
    const last = pieces[pieces.length - 1];
    if (op === 0) pieces.push({ equal: text });
    else if (last && "deleted" in last) op === -1 ? (last.deleted += text) : (last.inserted += text);
    else pieces.push(op === -1 ? { deleted: text, inserted: "" } : { deleted: "", inserted: text });
  }
  for (let i = 0; i < pieces.length; i++) {
    const change = pieces[i];
    if (!("deleted" in change)) continue;
    const before = pieces[i - 1];
    if (before && "equal" in before && isHigh(before.equal.charCodeAt(before.equal.length - 1))) {
      const high = before.equal.slice(-1);
      before.equal = before.equal.slice(0, -1);
      change.deleted = high + change.deleted;
      change.inserted = high + change.inserted;
    }
    const after = pieces[i + 1];
    if (after && "equal" in after && isLow(after.equal.charCodeAt(0))) {
      const low = after.equal[0];
      after.equal = after.equal.slice(1);
      change.deleted += low;
      change.inserted += low;
    }
  }
  const out: Change[] = [];
  for (const piece of pieces) {
    if ("equal" in piece) {
      if (piece.equal) out.push([0, piece.equal]);
    } else if (piece.deleted !== piece.inserted) {
      if (piece.deleted) out.push([-1, piece.deleted]);
      if (piece.inserted) out.push([1, piece.inserted]);
    } else if (piece.deleted) {
      out.push([0, piece.deleted]);
    }
  }
  return out;
}

const hasInk = (text: string) => /\S/u.test(text);

function shortened(text: string): string {
  if (text.length <= removedShown) return text;
  let cut = removedShown;
  if (isHigh(text.charCodeAt(cut - 1))) cut--; // never keep half a character
  return `${text.slice(0, cut).trimEnd()}…`;
}

/** Marks over the added text and widgets for the removed text, from `versionText` to `currentText`. */
export function diffDecorations(versionText: string, currentText: string): DiffDecorations {
  const differ = new DiffMatchPatch();
  const raw = differ.diff_main(versionText, currentText);
  differ.diff_cleanupSemantic(raw);
  const result: DiffDecorations = { marks: [], widgets: [], added: 0, removed: 0 };
  let position = 0;
  for (const [op, text] of wholeCharacters(raw as Change[])) {
    if (op === 0) {
      position += text.length;
    } else if (op === 1) {
      if (hasInk(text)) result.marks.push({ from: position, to: position + text.length, class: "cm-diff-ins" });
      result.added += text.length;
      position += text.length;
    } else {
      if (hasInk(text)) result.widgets.push({ at: position, text: shortened(text), class: "cm-diff-del", label: `Removed: ${text}` });
      result.removed += text.length;
    }
  }
  return result;
}
