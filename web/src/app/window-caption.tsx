// The minimize, maximize and close buttons of a window whose page draws its own title bar.
import { useEffect, useState } from "react";
import type { TitleBar } from "../shell/bindings.ts";
import { inShell, invokeShell } from "../shell/bridge.ts";

export type CaptionAction = "minimize" | "toggleMaximize" | "close";

/**
 * The window command behind each button, or null where the shell grants the window none: the
 * caption lives in the main window, which may toggle maximize but may not minimize or close
 * itself (closing goes through the window manager's close and its save hand-shake). A command
 * sure to be refused is never sent; the press fails as any refused one would.
 */
export const captionCommands: Record<CaptionAction, string | null> = {
  minimize: null,
  toggleMaximize: "plugin:window|internal_toggle_maximize",
  close: null,
};

function windowAction(action: CaptionAction): void {
  if (!inShell()) return;
  const command = captionCommands[action];
  const done = command === null ? Promise.reject(new Error(`the shell offers this window no ${action}`)) : invokeShell(command);
  done.catch((error: unknown) => console.error("window action failed", error));
}

/**
 * Whether the window fills the screen's work area, which is what a maximized window does. The
 * shell has no command that answers it, so the page reads its own geometry.
 */
export function looksMaximized(win: Pick<Window, "outerWidth" | "outerHeight" | "screen">): boolean {
  const { availWidth, availHeight } = win.screen;
  return availWidth > 0 && availHeight > 0 && win.outerWidth >= availWidth && win.outerHeight >= availHeight;
}

const line = { fill: "none", stroke: "currentColor", strokeWidth: 1 } as const;

export function WindowCaption({ titleBar }: { titleBar: TitleBar }) {
  const custom = titleBar === "custom";
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!custom || !inShell()) return;
    const read = () => setMaximized(looksMaximized(window));
    read();
    window.addEventListener("resize", read);
    return () => window.removeEventListener("resize", read);
  }, [custom]);
  if (!custom) return null;
  return (
    <div className="caption-btns" role="group" aria-label="Window">
      <button type="button" tabIndex={-1} aria-label="Minimize" onClick={() => windowAction("minimize")}>
        <svg viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 5.5h10" {...line} />
        </svg>
      </button>
      <button type="button" tabIndex={-1} aria-label={maximized ? "Restore" : "Maximize"} onClick={() => windowAction("toggleMaximize")}>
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
