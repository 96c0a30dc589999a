import { useEffect, useState } from "react";
import type { LocalNote } from "../../store/local-note";
import { useCompactLayout } from "../compact-layout";
import { Icon } from "../icon";
import brandMark from "../brand-mark.svg";
import { nudgeMemory } from "./nudge-memory";
import { appLinks, downloadPage, nudgeDevice, nudgeForm, shouldShowNudge } from "./nudge-rules";
import { NudgeSheet } from "./nudge-sheet";

export interface WebNudgeProps {
  /** The open note. */
  readonly note: LocalNote | null;
  /** The `kind` of the page's sign-in service. */
  readonly signInKind: string;
  /** True inside the desktop shell, where the nudge never shows. */
  readonly inShell: boolean;
  /** In the compact layout, whether the editor pane is the one shown. */
  readonly editorPane?: boolean;
}

function device() {
  if (typeof navigator === "undefined") return "desktop" as const;
  return nudgeDevice(navigator.userAgent, navigator.maxTouchPoints ?? 0);
}

/** Suggests the installed app for a note someone shared, once per note and browser. */
export function WebNudge({ note, signInKind, inShell, editorPane = true }: WebNudgeProps) {
  const compact = useCompactLayout();
  const candidate = compact && !editorPane ? null : (note?.serverId ?? null);
  const [decision, setDecision] = useState<{ id: string | null; shown: boolean }>({ id: null, shown: false });

  // Decided once per candidate; a note shown is remembered at once, so it nudges only once.
  useEffect(() => {
    if (decision.id === candidate) return;
    const memory = nudgeMemory();
    const shown =
      candidate !== null && note !== null && shouldShowNudge(note, { signInKind, inShell, seen: (id) => memory.has(id) });
    if (shown && candidate !== null) memory.remember(candidate);
    setDecision({ id: candidate, shown });
  }, [candidate]);

  if (!note || candidate === null || decision.id !== candidate || !decision.shown) return null;
  const dismiss = () => setDecision({ id: candidate, shown: false });
  const kind = device();
  if (nudgeForm(kind, compact) === "sheet") return <NudgeSheet note={note} links={appLinks(candidate, kind)} onDismiss={dismiss} />;
  return (
    <section className="banner nudge" aria-label="Get the Orvu app">
      <img src={brandMark} alt="" width={18} height={18} />
      <span>
        Orvu works best in the app.{" "}
        <a href={downloadPage()} target="_blank" rel="noopener noreferrer" onClick={dismiss}>
          Get it for Mac / Linux / iPhone / Android
        </a>
      </span>
      <span className="sp" />
      <button type="button" className="icon-btn" aria-label="Dismiss" title="Dismiss" onClick={dismiss}>
        <Icon name="close" size="sm" />
      </button>
    </section>
  );
}
