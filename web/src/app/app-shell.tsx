// The signed-in main window: panes, resize handles, overlays, keyboard commands, menu actions
// and deep links.
import { useEffect, useLayoutEffect, useRef, type ComponentType, type ReactNode, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { ShellEventRouter } from "../shell/event-router.ts";
import { isComposingEvent } from "../shortcuts/chord.ts";
import { usePreferences, useServices, useUi } from "../session/provider.tsx";
import { noteTitle } from "../model/plain-text.ts";
import { signOutConfirmTexts } from "../session/sign-out-guard.ts";
import { useCompactLayout } from "../ui/compact-layout.ts";
import { markFirstScreen } from "../ui/first-screen.ts";
import { trapFocus } from "../ui/trap-focus.ts";
import { closeOnBackdropPress } from "../ui/backdrop.ts";
import { PaneBoundary, PaneFailure } from "../ui/pane-boundary.tsx";
import { useHistorySync } from "./history.ts";
import { dispatchMenuAction, notOnDeviceText, revealNote, type ListShows } from "./note-commands.ts";
import { addressWithoutNote, noteIdOfAddress, notInYourNotesText, whenNoteKnown } from "./page-address.ts";
import { runWindowCommand } from "./window-commands.ts";

/** The views the app frame lays out; the roots hand them in (they live in a later area). */
export interface AppPanes {
  Sidebar: ComponentType;
  List: ComponentType;
  Editor: ComponentType;
  Settings?: ComponentType<{ section: string }>;
  Palette?: ComponentType;
  /** Whether the list shows a note as things stand, so revealing it keeps library and search. */
  shows?: ListShows;
  Share?: ComponentType<{ noteKey: string }>;
}

export function AppShell({ router, panes }: { router: ShellEventRouter<unknown>; panes: AppPanes }) {
  const services = useServices();
  const { ui, repo, sync, auth, shortcuts } = services;
  const compact = useCompactLayout();
  const prefs = usePreferences();
  const pane = useUi((s) => s.pane);
  const overlay = useUi((s) => s.overlay);
  const selectedKey = useUi((s) => s.selectedKey);
  const shows = panes.shows;
  useHistorySync(ui, compact);
  useEffect(markFirstScreen, []);

  // Menu actions and deep links. A link that names a note not pulled yet waits for the pull, but
  // not for a server out of reach: offline, or with the pull failing, it says so at once.
  // Attached in the commit that shows the panes: a menu action is not kept while nothing
  // listens, and an effect run later would let a Ctrl+N pressed at the first sight of the
  // list go unheard.
  useLayoutEffect(() => {
    const waits = new Set<() => void>();
    const detach = router.attach({
      onMenuAction: (action) => dispatchMenuAction(services, action),
      onDeepLink: (link) => {
        if (link.kind === "openTag") {
          ui.dispatch({ type: "library", library: { kind: "tag", tag: link.tag } });
          return;
        }
        if (link.kind !== "openNote") return;
        const found = repo.byServerId(link.noteId) ?? repo.get(link.noteId);
        if (found) return revealNote(ui, found, shows);
        // Answered at once when a pull has finished already: then before the wait is returned.
        let stop: (() => void) | null = null;
        let answered = false;
        stop = whenNoteKnown(link.noteId, repo, sync, (key) => {
          answered = true;
          if (stop) waits.delete(stop);
          const note = key === null ? undefined : repo.get(key);
          if (note) revealNote(ui, note, shows);
          else ui.dispatch({ type: "notice", notice: { kind: "info", text: notOnDeviceText } });
        }, { settleUnreachable: true });
        if (!answered) waits.add(stop);
      },
    });
    return () => {
      detach();
      for (const stop of waits) stop();
    };
  }, [router, services, ui, repo, sync, shows]);

  // The development sign-in opens the note named by the page address.
  useEffect(() => {
    if (auth.kind !== "dev") return;
    const id = noteIdOfAddress(new URL(location.href));
    if (id === null) return;
    return whenNoteKnown(id, repo, sync, (key) => {
      history.replaceState(history.state, "", addressWithoutNote(new URL(location.href)));
      const note = key === null ? undefined : repo.get(key);
      if (note) revealNote(ui, note, shows);
      else ui.dispatch({ type: "notice", notice: { kind: "info", text: notInYourNotesText } });
    });
  }, [auth, repo, sync, ui, shows]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isComposingEvent(event)) return;
      const command = shortcuts.commandFor(event);
      if (command !== null && runWindowCommand(services, command)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [services, shortcuts]);

  const style = { "--sb-w": `${prefs.sidebarWidth}px`, "--ls-w": `${prefs.listWidth}px` } as CSSProperties;
  const { Sidebar, List, Editor, Settings, Palette, Share } = panes;
  return (
    <div className="app" data-pane={compact ? pane : undefined} style={style}>
      {(compact || prefs.sidebarVisible) && <Sidebar />}
      {!compact && prefs.sidebarVisible && (
        <Splitter label="Resize sidebar" value={prefs.sidebarWidth} min={180} max={360} controls="pane-sidebar" onChange={(v) => services.prefs.set({ sidebarWidth: v })} onToggle={() => services.prefs.set({ sidebarVisible: false })} />
      )}
      {(compact || prefs.listVisible) && (
        <PaneBoundary what="the note list" fallback={listFailure}>
          <List />
        </PaneBoundary>
      )}
      {!compact && prefs.listVisible && (
        <Splitter label="Resize note list" value={prefs.listWidth} min={240} max={480} controls="pane-list" onChange={(v) => services.prefs.set({ listWidth: v })} onToggle={() => services.prefs.set({ listVisible: false })} />
      )}
      <PaneBoundary what="the editor screen" resetKey={selectedKey} fallback={editorFailure}>
        <Editor />
      </PaneBoundary>
      {overlay?.kind === "settings" && Settings && <Settings section={overlay.section} />}
      {overlay?.kind === "confirmDelete" && <ConfirmDeleteDialog noteKey={overlay.key} />}
      {overlay?.kind === "confirmSignOut" && <ConfirmSignOutDialog />}
      {overlay?.kind === "palette" && Palette && <Palette />}
      {overlay?.kind === "share" && Share && <Share noteKey={overlay.key} />}
    </div>
  );
}

// Each pane's own fallback keeps the pane's place and name in the window.
const listFailure = (retry: () => void) => (
  <section id="pane-list" className="list" aria-label="Notes list">
    <PaneFailure text="The note list couldn’t be shown." retry={retry} />
  </section>
);
const editorFailure = (retry: () => void) => (
  <main id="pane-editor" className="ed" aria-label="Editor">
    <PaneFailure text="This note couldn’t be shown. Choose another note, or try again." retry={retry} />
  </main>
);

export interface SplitterProps {
  label: string;
  value: number;
  min: number;
  max: number;
  controls: string;
  onChange: (value: number) => void;
  onToggle?: () => void;
}

export const clampSplit = (value: number, min: number, max: number) => Math.min(max, Math.max(min, Math.round(value)));

/** The value a key press on a splitter reports, or null when the key passes on. */
export function splitterKey(key: string, shift: boolean, value: number, min: number, max: number): number | null {
  const step = shift ? 48 : 16;
  if (key === "ArrowLeft") return clampSplit(value - step, min, max);
  if (key === "ArrowRight") return clampSplit(value + step, min, max);
  if (key === "Home") return min;
  if (key === "End") return max;
  return null;
}

export function Splitter({ label, value, min, max, controls, onChange, onToggle }: SplitterProps) {
  const drag = useRef<{ x: number; value: number } | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const down = (e: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = { x: e.clientX, value };
    e.currentTarget.setPointerCapture(e.pointerId);
    ref.current?.classList.add("dragging");
  };
  const move = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (drag.current) onChange(clampSplit(drag.current.value + (e.clientX - drag.current.x), min, max));
  };
  const up = (e: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = null;
    ref.current?.classList.remove("dragging");
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };
  const key = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Enter" && onToggle) {
      e.preventDefault();
      return onToggle();
    }
    const next = splitterKey(e.key, e.shiftKey, value, min, max);
    if (next === null) return;
    e.preventDefault();
    onChange(next);
  };
  return (
    <div
      ref={ref}
      className="splitter"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={value}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-controls={controls}
      tabIndex={0}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onDoubleClick={onToggle}
      onKeyDown={key}
    />
  );
}

// The frame both confirmations share: a modal alert over a scrim, Cancel focused on open and the
// focus given back on close, Escape and a press on the scrim cancel, Tab kept inside.
function ConfirmDialog(props: {
  id: string;
  title: ReactNode;
  text: string;
  cancelLabel: string;
  confirmLabel: string;
  onConfirm(): void;
  onClose(): void;
}) {
  const { id, onClose } = props;
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    cancel.current?.focus();
    return () => before?.focus?.();
  }, []);
  return (
    <div className="scrim" onPointerDown={closeOnBackdropPress(onClose)}>
      <div
        ref={dialog}
        className="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-text`}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          } else if (dialog.current) trapFocus(e.nativeEvent, dialog.current);
        }}
      >
        <h2 id={`${id}-title`}>{props.title}</h2>
        <p id={`${id}-text`}>{props.text}</p>
        <div className="actions">
          <button ref={cancel} type="button" onClick={onClose}>
            {props.cancelLabel}
          </button>
          <button type="button" className="danger" onClick={props.onConfirm}>
            {props.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ConfirmDeleteDialog({ noteKey }: { noteKey: string }) {
  const { repo, ui } = useServices();
  const note = repo.get(noteKey);
  if (!note) return null;
  const close = () => ui.dispatch({ type: "overlay", overlay: null });
  return (
    <ConfirmDialog
      id="confirm-delete"
      title={<>Delete “{noteTitle(note.body) || "Untitled"}” permanently?</>}
      text="It’s removed from every device. This can’t be undone."
      cancelLabel="Cancel"
      confirmLabel="Delete permanently"
      onConfirm={() => {
        repo.deleteForever(noteKey);
        close();
      }}
      onClose={close}
    />
  );
}

export function ConfirmSignOutDialog() {
  const { ui, auth } = useServices();
  const close = () => ui.dispatch({ type: "overlay", overlay: null });
  return (
    <ConfirmDialog
      id="confirm-sign-out"
      title={signOutConfirmTexts.title}
      text={signOutConfirmTexts.text}
      cancelLabel={signOutConfirmTexts.cancel}
      confirmLabel={signOutConfirmTexts.confirm}
      onConfirm={() => {
        close();
        void auth.signOut();
      }}
      onClose={close}
    />
  );
}
