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
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          } else if (dialog.current) trapFocus(e.nativeEvent, dialog.current);
        }}
      >
        {children}
      </div>
    </div>
  );
}
