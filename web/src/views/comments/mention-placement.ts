// Where the mention list opens beside its text area: above it, unless that would hide what the
// user is writing about (a draft's quote sits right above its text area) or be cut off.

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface MentionListPlace {
  /** The side of the text area the list opens on. */
  side: "above" | "below";
  /** Pixels between the text area's edge on that side and the list. */
  gap: number;
}

export const mentionListGap = 6;

const overlaps = (a: Box, b: Box) => a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;

/**
 * The place for a list of `height` × `width` starting 6 px left of the field, inside the visible
 * `clip` (the scrolling panels around it and the window), keeping `keep` uncovered when it can:
 * above the field; else below it; else above `keep` itself; else the side with the most room.
 */
export function mentionListPlace(field: Box, list: { height: number; width: number }, clip: Box, keep: Box | null): MentionListPlace {
  const left = field.left - mentionListGap;
  const at = (top: number): Box => ({ top, bottom: top + list.height, left, right: left + list.width });
  const fits = (box: Box) => box.top >= clip.top && box.bottom <= clip.bottom;
  const clear = (box: Box) => keep === null || !overlaps(box, keep);
  const above = at(field.top - mentionListGap - list.height);
  if (fits(above) && clear(above)) return { side: "above", gap: mentionListGap };
  const below = at(field.bottom + mentionListGap);
  if (fits(below) && clear(below)) return { side: "below", gap: mentionListGap };
  if (keep !== null && keep.top < field.top) {
    const overKeep = at(keep.top - mentionListGap - list.height);
    if (fits(overKeep)) return { side: "above", gap: field.top - keep.top + mentionListGap };
  }
  return field.top - clip.top > clip.bottom - field.bottom ? { side: "above", gap: mentionListGap } : { side: "below", gap: mentionListGap };
}
