// Arrow keys, Home and End over a radio group: moving the focus also chooses, as native radios do.
import type { KeyboardEvent as ReactKeyboardEvent } from "react";

const steps: Record<string, "next" | "previous" | "first" | "last"> = {
  ArrowRight: "next",
  ArrowDown: "next",
  ArrowLeft: "previous",
  ArrowUp: "previous",
  Home: "first",
  End: "last",
};

/** The key-down handler of a radio group (the element carrying it holds the radios). */
export function radioArrowKeys(event: ReactKeyboardEvent<HTMLElement> | KeyboardEvent): void {
  const step = steps[event.key];
  if (!step) return;
  const group = event.currentTarget as HTMLElement | null;
  if (!group) return;
  const radios = [...group.querySelectorAll<HTMLElement>('[role="radio"]')];
  if (radios.length === 0) return;
  const at = radios.findIndex((radio) => radio === document.activeElement || radio.contains(document.activeElement));
  const last = radios.length - 1;
  const index = step === "first" ? 0 : step === "last" ? last : at < 0 ? 0 : step === "next" ? (at === last ? 0 : at + 1) : at === 0 ? last : at - 1;
  const target = radios[index]!;
  event.preventDefault();
  target.focus();
  target.click();
}
