// Where the palette's result list ends, so that no group header is its last visible line: the
// place worked out from the list's layout sizes, and the hook that keeps it right while the
// results, the window or a header's font change.
import { useLayoutEffect, useRef, type RefObject } from "react";

/** The list's layout as the cut needs it, in CSS pixels of the list's own box (transforms, such
 *  as the dialog's opening animation, left out). */
export interface ListShape {
  /** The height the list takes without a cut. */
  readonly height: number;
  readonly paddingTop: number;
  readonly scrollTop: number;
  /** Every header has this height, every row that one. */
  readonly headerHeight: number;
  readonly rowHeight: number;
  /** The number of rows of each group, in order; each group starts with its header. */
  readonly groups: readonly number[];
}

/** The list's height limit: the top of the first header that shows while the row after it is cut
 *  at the bottom edge, or null when no header is left so (or the list does not overflow). */
export function headerCut({ height, paddingTop, scrollTop, headerHeight, rowHeight, groups }: ListShape): number | null {
  let top = paddingTop - scrollTop;
  for (const [at, rows] of groups.entries()) {
    if (top >= height) return null;
    // Not above the first header: a list with no row at all shows less than a cut row.
    if (top + headerHeight + rowHeight > height) return at > 0 && top > 0 ? top : null;
    top += headerHeight + rows * rowHeight;
  }
  return null;
}

/** The rows of each group as the list shows them: a header starts a group. */
export function groupSizes(groups: readonly string[]): number[] {
  const sizes: number[] = [];
  groups.forEach((group, at) => {
    if (at === 0 || groups[at - 1] !== group) sizes.push(0);
    sizes[sizes.length - 1]!++;
  });
  return sizes;
}

const px = (value: string) => Number.parseFloat(value) || 0;

/** Cuts `box` afresh: its limit cleared, then set to the header cut when there is one. Sizes come
 *  from computed styles, which the opening animation's scaling does not touch (a client rect
 *  taken while the dialog grows would cut it a few pixels short for good). */
export function cutList(box: HTMLElement, groups: readonly number[]): void {
  box.style.maxHeight = "";
  if (groups.length === 0 || box.scrollHeight <= box.clientHeight) return;
  const header = box.querySelector<HTMLElement>(".pg");
  const row = header?.nextElementSibling;
  if (!header || !(row instanceof HTMLElement)) return;
  const style = getComputedStyle(box);
  const cut = headerCut({
    height: px(style.height) - px(style.borderTopWidth) - px(style.borderBottomWidth),
    paddingTop: px(style.paddingTop),
    scrollTop: box.scrollTop,
    headerHeight: px(getComputedStyle(header).height),
    rowHeight: px(getComputedStyle(row).height),
    groups,
  });
  if (cut !== null) box.style.maxHeight = `${cut}px`;
}

/**
 * Keeps the list in `list` cut by `cutList` for results of these group sizes (`compact` changes
 * the rows' height). It is cut again when the groups change, and on every size change of the
 * backdrop (which fills the window: the list's limit follows the window's height) or of a group
 * header (its font): a ResizeObserver tells those once the new layout is there, before it is
 * painted. Each group's header must stay the same element while the group shows.
 */
export function useHeaderCut(list: RefObject<HTMLElement | null>, groups: readonly number[], compact: boolean): void {
  const latest = useRef(groups);
  latest.current = groups;
  const observed = useRef<{ observer: ResizeObserver; headers: Set<Element> } | null>(null);

  useLayoutEffect(() => {
    const box = list.current;
    if (!box || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => cutList(box, latest.current));
    observer.observe(box.closest(".scrim") ?? document.documentElement);
    observed.current = { observer, headers: new Set() };
    return () => {
      observer.disconnect();
      observed.current = null;
    };
  }, [list]);

  const shape = `${compact}:${groups.join(",")}`;
  useLayoutEffect(() => {
    const box = list.current;
    if (!box) return;
    cutList(box, latest.current);
    const watch = observed.current;
    if (!watch) return;
    for (const header of watch.headers)
      if (!header.isConnected) {
        watch.observer.unobserve(header);
        watch.headers.delete(header);
      }
    for (const header of box.querySelectorAll(".pg"))
      if (!watch.headers.has(header)) {
        watch.observer.observe(header);
        watch.headers.add(header);
      }
  }, [list, shape]);
}
