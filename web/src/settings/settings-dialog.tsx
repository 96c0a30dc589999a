// A modal dialog over Settings: Tab kept inside, Escape taken first, the first footer button
// focused at each step and the focus given back on close.
import { useEffect, useRef, type ReactNode } from "react";
import { closeOnBackdropPress } from "../ui/backdrop.ts";
import { trapFocus } from "../ui/trap-focus.ts";

export interface SettingsDialogProps {
  readonly className: string;
  readonly titleId: string;
  readonly textId: string;
  readonly step?: string;
  readonly onCancel: () => void;
  readonly children: ReactNode;
}

export function SettingsDialog({ className, titleId, textId, step, onCancel, children }: SettingsDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    return () => before?.focus?.();
  }, []);
  useEffect(() => {
    dialog.current?.querySelector<HTMLElement>(".actions button")?.focus();
  }, [step]);
  // Escape answers the dialog wherever the focus is (a click on its text leaves it on the page),
  // caught before any other handler so Settings behind it stays open.
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      cancel.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return (
    <div className="scrim" onPointerDown={closeOnBackdropPress(onCancel)}>
      <div
        ref={dialog}
        className={className}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={textId}
        onKeyDown={(e) => {
          if (dialog.current) trapFocus(e.nativeEvent, dialog.current);
        }}
      >
        {children}
      </div>
    </div>
  );
}
