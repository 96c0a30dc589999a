// Controls that cannot act right now stay focusable and say why instead of greying out.
import { useEffect, useId, useRef, useState, type ButtonHTMLAttributes, type ReactNode } from "react";

export const gatedTipMs = 3000;

export interface GatedAttributes {
  "aria-disabled"?: true;
  "aria-describedby"?: string;
}

export interface UnavailableReasonProps {
  readonly reason: string | null;
  readonly block?: boolean;
  readonly children: (attributes: GatedAttributes) => ReactNode;
}

export function UnavailableReason({ reason, block = false, children }: UnavailableReasonProps) {
  const tipId = useId();
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  useEffect(() => {
    if (reason === null) setShown(false);
  }, [reason]);
  if (reason === null) return <>{children({})}</>;
  const show = () => {
    setShown(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setShown(false), gatedTipMs);
  };
  const classes = ["gated", block ? "block" : "", shown ? "shown" : ""].filter(Boolean).join(" ");
  return (
    <span className={classes} onClick={show}>
      {children({ "aria-disabled": true, "aria-describedby": tipId })}
      <span className="tip" id={tipId} role="tooltip">
        {reason}
      </span>
    </span>
  );
}

export interface GatedButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "disabled"> {
  readonly unavailable: string | null;
  readonly busy?: boolean;
}

export function GatedButton({
  unavailable,
  busy = false,
  className = "btn primary",
  type = "button",
  onClick,
  children,
  ...rest
}: GatedButtonProps) {
  const reason = busy ? null : unavailable;
  const block = className.split(/\s+/u).includes("block");
  return (
    <UnavailableReason reason={reason} block={block}>
      {(gated) => (
        <button
          {...rest}
          {...gated}
          type={type}
          className={className}
          disabled={busy}
          aria-busy={busy || undefined}
          onClick={(event) => {
            if (reason !== null) {
              event.preventDefault();
              return;
            }
            onClick?.(event);
          }}
        >
          {children}
        </button>
      )}
    </UnavailableReason>
  );
}
