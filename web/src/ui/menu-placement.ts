export interface Rect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

export type MenuAlign = "start" | "end";

const margin = 8;
const gap = 4;

/** Where a menu of `width` × `height` opens at `anchor` in a window of `viewport` size: below
 *  the anchor when it fits, else above it, and always at least 8 px inside the window's sides
 *  and top. */
export function placeMenu(
  anchor: Rect,
  menu: { readonly width: number; readonly height: number },
  viewport: { readonly width: number; readonly height: number },
  align: MenuAlign,
): { left: number; top: number } {
  const wanted = align === "end" ? anchor.right - menu.width : anchor.left;
  const left = Math.max(margin, Math.min(wanted, viewport.width - menu.width - margin));
  let top = anchor.bottom + gap;
  if (top + menu.height > viewport.height - margin) top = Math.max(margin, anchor.top - gap - menu.height);
  return { left, top };
}
