// The minimize, maximize and close buttons of a window whose page draws its own title bar.
import { useEffect, useState } from "react";
import type { TitleBar } from "../shell/bindings.ts";
import { inShell, invokeShell } from "../shell/bridge.ts";

function windowAction(command: string): void {
  if (!inShell()) return;
  invokeShell(`plugin:window|${command}`).catch((error: unknown) => console.error("window action failed", error));
}

const line = { fill: "none", stroke: "currentColor", strokeWidth: 1 } as const;

export function WindowCaption({ titleBar }: { titleBar: TitleBar }) {
  const custom = titleBar === "custom";
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!custom || !inShell()) return;
    let gone = false;
    const read = () => {
      invokeShell<boolean>("plugin:window|is_maximized").then(
        (value) => {
          if (!gone) setMaximized(value === true);
        },
        (error: unknown) => console.error("window action failed", error),
      );
    };
    read();
    window.addEventListener("resize", read);
    return () => {
      gone = true;
      window.removeEventListener("resize", read);
    };
  }, [custom]);
  if (!custom) return null;
  return (
    <div className="caption-btns" role="group" aria-label="Window">
      <button type="button" tabIndex={-1} aria-label="Minimize" onClick={() => windowAction("minimize")}>
        <svg viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 5.5h10" {...line} />
        </svg>
      </button>
      <button type="button" tabIndex={-1} aria-label={maximized ? "Restore" : "Maximize"} onClick={() => windowAction("internal_toggle_maximize")}>
        {maximized ? (
          <svg viewBox="0 0 10 10" aria-hidden="true">
            <rect x="0.5" y="2.5" width="7" height="7" rx="1" {...line} />
            <path d="M2.5 2.5v-1a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-1" {...line} />
          </svg>
        ) : (
          <svg viewBox="0 0 10 10" aria-hidden="true">
            <rect x="0.5" y="0.5" width="9" height="9" rx="1.5" {...line} />
          </svg>
        )}
      </button>
      <button type="button" tabIndex={-1} className="close" aria-label="Close" onClick={() => windowAction("close")}>
        <svg viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" {...line} />
        </svg>
      </button>
    </div>
  );
}
