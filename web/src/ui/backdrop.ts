import type { PointerEvent } from "react";

/**
 * A backdrop's press handler: a press on the backdrop itself (not on what it holds) closes.
 * The press's own mouse events would move the focus on from where closing put it back, so the
 * press is kept from doing anything else.
 */
export function closeOnBackdropPress(close: () => void): (event: PointerEvent<HTMLElement>) => void {
  return (event) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    close();
  };
}
