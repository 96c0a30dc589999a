import { useEffect, useId, useRef } from "react";
import { createPortal } from "react-dom";
import { noteSummary } from "../../model/summary";
import type { LocalNote } from "../../store/local-note";
import { trapFocus } from "../trap-focus";
import { useEscape } from "../use-escape";
import brandMark from "../brand-mark.svg";
import type { AppLinks } from "./nudge-rules";

export interface NudgeSheetProps {
  readonly note: Pick<LocalNote, "body" | "ownerName">;
  readonly links: AppLinks;
  /** "Continue in browser" or Escape. */
  readonly onDismiss: () => void;
}

/** The full-window suggestion to open a shared note in the app. */
export function NudgeSheet({ note, links, onDismiss }: NudgeSheetProps) {
  const sheet = useRef<HTMLDivElement>(null);
  const open = useRef<HTMLAnchorElement>(null);
  const headingId = useId();
  const textId = useId();
  const owner = note.ownerName || "Someone";
  const summary = noteSummary(note.body);
  const title = summary.title || "Untitled note";

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    open.current?.focus();
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);
  useEscape(onDismiss);

  return createPortal(
    <div
      ref={sheet}
      className="nudge-sheet"
      role="dialog"
      aria-modal="true"
      aria-labelledby={headingId}
      aria-describedby={textId}
      onKeyDown={(event) => sheet.current && trapFocus(event, sheet.current)}
    >
      <div className="nudge-paper" aria-hidden="true">
        <div className="nudge-from">
          <img src={brandMark} alt="" width={16} height={16} />
          {`Shared by ${owner}`}
        </div>
        <div className="nudge-title">{title}</div>
        {summary.excerpt ? <p className="nudge-excerpt">{summary.excerpt}</p> : null}
      </div>
      <div className="nudge-copy">
        <h2 id={headingId}>Orvu works best in the app</h2>
        <p id={textId}>{`${owner} shared “${title}” with you. Open it in the Orvu app, or get the app first.`}</p>
      </div>
      <div className="nudge-actions">
        <a ref={open} className="btn primary xl" href={links.open}>
          Open in the Orvu app
        </a>
        <a className="btn secondary xl" href={links.store} target="_blank" rel="noopener noreferrer">
          {links.storeLabel}
        </a>
        <button type="button" className="btn quiet xl" onClick={onDismiss}>
          Continue in browser
        </button>
      </div>
    </div>,
    document.body,
  );
}
