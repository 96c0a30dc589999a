// Keyboard shortcuts: every command by group with its chord, recording a new chord by pressing it,
// conflicts explained (and a held chord taken over), resets, and the keys that can't change.
import { useEffect, useId, useRef, useState } from "react";
import { useSettingsServices } from "../session/provider.tsx";
import { chordFromEvent, isComposingEvent, type Chord } from "../shortcuts/chord.ts";
import { analyzeShortcutConflicts, type ShortcutConflict } from "../shortcuts/conflicts.ts";
import { chordSpokenName, chordSymbols, joinShortcutKeys, modifierSymbols } from "../shortcuts/display.ts";
import { fixedShortcuts, type FixedShortcut } from "../shortcuts/key-sets.ts";
import { defaultChord, getShortcutCommand, shortcutGroups, shortcutRegistry, type ShortcutCommand } from "../shortcuts/registry.ts";
import type { ShortcutSnapshot } from "../shortcuts/snapshot.ts";
import { Icon } from "../ui/icon.tsx";
import { Kbd } from "../ui/kbd.tsx";
import { useShortcutSnapshot } from "./readers.ts";
import { SettingsDialog } from "./settings-dialog.tsx";
import { builtInGroup, commandSearchText, fixedSearchText, matchesShortcutQuery, shortcutRowNotes } from "./shortcut-rows.ts";

const modifierKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock", "Fn"]);

interface Refusal {
  readonly id: string;
  readonly combo: Chord;
  readonly conflicts: readonly ShortcutConflict[];
}

const isWindows = () => typeof navigator !== "undefined" && navigator.platform.includes("Win");

function spoken(snapshot: ShortcutSnapshot, c: Chord | null | undefined, none = "none"): string {
  return c ? chordSpokenName(c, snapshot.platform) : none;
}

/** The focus goes to a row's "Change" button once React has drawn the row again. */
function focusChange(id: string): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-change="${CSS.escape(id)}"]`)?.focus());
}

export function ShortcutsPane() {
  const { shortcuts: store } = useSettingsServices();
  const snapshot = useShortcutSnapshot();
  const [query, setQuery] = useState("");
  const [recording, setRecording] = useState<string | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const [notes, setNotes] = useState<Readonly<Record<string, string>>>({});
  const [announcement, setAnnouncement] = useState("");
  const [confirming, setConfirming] = useState(false);
  const alertId = useId();
  const paneRef = useRef<HTMLDivElement>(null);

  const setNote = (id: string, text: string | null) =>
    setNotes((all) => {
      const next = { ...all };
      if (text) next[id] = text;
      else delete next[id];
      return next;
    });

  const startRecording = (id: string) => {
    setRefusal(null);
    setNote(id, null);
    setPreview(null);
    setRecording(id);
    setAnnouncement(`Press the new shortcut for ${getShortcutCommand(id).label}, or Escape to cancel.`);
  };

  // A successful change: the store takes the chord (and takes it from `cleared`), the row keeps
  // the warnings, and the pane says what happened.
  const apply = (id: string, combo: Chord, conflicts: readonly ShortcutConflict[], cleared: readonly string[] = []) => {
    const changes: Record<string, Chord | null> = { [id]: combo };
    for (const other of cleared) changes[other] = null;
    store.set(changes);
    const warnings = conflicts.filter((c) => c.severity === "warn" && c.kind !== "shadowed").map((c) => c.message);
    setNote(id, warnings.length > 0 ? warnings.join(" ") : null);
    const label = getShortcutCommand(id).label;
    const after = cleared.map((other) => ` ${getShortcutCommand(other).label} has no shortcut.`).join("");
    setAnnouncement(`${label} is now ${chordSpokenName(combo, store.platform)}.${after}`);
    focusChange(id);
  };

  // While recording, every key press is seen here first.
  const latest = useRef({ snapshot, apply });
  latest.current = { snapshot, apply };
  useEffect(() => {
    if (recording === null) return;
    const command = getShortcutCommand(recording);
    const stop = () => {
      setRecording(null);
      setPreview(null);
    };
    const kept = () => `Kept ${spoken(latest.current.snapshot, latest.current.snapshot.bindings[command.id])} for ${command.label}.`;
    const onKey = (event: KeyboardEvent) => {
      const current = latest.current.snapshot;
      if (event.key === "Tab") {
        stop();
        setAnnouncement(kept());
        return;
      }
      if (isComposingEvent(event)) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === "Escape") {
        stop();
        setAnnouncement(kept());
        focusChange(command.id);
        return;
      }
      if (modifierKeys.has(event.key)) {
        const mac = current.platform === "mac";
        const held = modifierSymbols({ mod: mac ? event.metaKey : event.ctrlKey, ctrl: mac && event.ctrlKey, alt: event.altKey, shift: event.shiftKey }, current.platform);
        setPreview(held.length > 0 ? `${joinShortcutKeys(current, held)}…` : null);
        return;
      }
      const combo = chordFromEvent(event, current.platform);
      if (!combo) {
        setAnnouncement("That key can’t be part of a shortcut. Try another, or press Escape.");
        return;
      }
      stop();
      const conflicts = analyzeShortcutConflicts(command.id, combo, { platform: current.platform, web: current.web, windows: isWindows(), bindings: current.bindings });
      if (conflicts.some((c) => c.severity === "block")) setRefusal({ id: command.id, combo, conflicts });
      else latest.current.apply(command.id, combo, conflicts);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [recording]);

  const remove = (command: ShortcutCommand) => {
    store.set({ [command.id]: null });
    setNote(command.id, null);
    setAnnouncement(`${command.label} has no shortcut.`);
    // The button goes with the chord; the row's "Change" keeps the focus in place.
    focusChange(command.id);
  };
  const reset = (command: ShortcutCommand) => {
    store.reset(command.id);
    setNote(command.id, null);
    setAnnouncement(`${command.label} is back to ${spoken(store.get(), store.combo(command.id))}.`);
    focusChange(command.id);
  };
  const resetAll = () => {
    store.resetAll();
    setNotes({});
    setRefusal(null);
    setConfirming(false);
    setAnnouncement("Every shortcut is back to its default.");
    // "Reset all…" is disabled now that nothing is overridden: the focus goes to the first row
    // (the search field when no row is shown) once the dialog has given it back.
    requestAnimationFrame(() => {
      const pane = paneRef.current;
      (pane?.querySelector<HTMLElement>("[data-change]") ?? pane?.querySelector<HTMLElement>("input"))?.focus();
    });
  };

  const fixed = fixedShortcuts(snapshot.platform, snapshot.web).filter((entry) => matchesShortcutQuery(fixedSearchText(snapshot.platform, entry), query));
  const groups = shortcutGroups
    .map((group) => ({ group, commands: shortcutRegistry.filter((c) => c.group === group && matchesShortcutQuery(commandSearchText(snapshot, c), query)) }))
    .filter((g) => g.commands.length > 0);

  return (
    <div ref={paneRef} className="settings-pane shortcuts">
      <div className="sc-top">
        <div className="field search">
          <Icon name="search" size="sm" />
          <input type="search" aria-label="Search shortcuts" placeholder="Search shortcuts" spellCheck={false} value={query} onChange={(e) => setQuery(e.currentTarget.value)} />
        </div>
        <button type="button" className="btn secondary" disabled={snapshot.custom.size === 0} onClick={() => setConfirming(true)}>
          Reset all…
        </button>
      </div>
      {snapshot.web && (
        <p className="sc-intro">
          Your browser keeps some shortcuts for itself, such as new window and new tab. Orvu uses other keys for those commands here, and the desktop app has them all.
        </p>
      )}
      <div className="sr-only" role="status" aria-live="polite">
        {announcement}
      </div>
      {groups.length === 0 && fixed.length === 0 && <p className="sc-empty">{`No shortcuts match “${query}”.`}</p>}
      {groups.map(({ group, commands }) => (
        <table key={group} className="group sc-table">
          <caption className="gtitle">{group}</caption>
          <ColumnHeads />
          <tbody>
            {commands.map((command) => (
              <CommandRow
                key={command.id}
                command={command}
                snapshot={snapshot}
                recording={recording === command.id}
                preview={preview}
                note={notes[command.id] ?? null}
                refusal={refusal?.id === command.id ? refusal : null}
                alertId={alertId}
                onChange={() => startRecording(command.id)}
                onReset={() => reset(command)}
                onRemove={() => remove(command)}
                onReplace={(r) => {
                  setRefusal(null);
                  apply(r.id, r.combo, r.conflicts, r.conflicts.filter((c) => c.severity === "block").map((c) => c.other!));
                }}
                onTryAgain={() => startRecording(command.id)}
                onCancelRefusal={() => {
                  setRefusal(null);
                  focusChange(command.id);
                }}
              />
            ))}
          </tbody>
        </table>
      ))}
      {fixed.length > 0 && <BuiltInTable snapshot={snapshot} entries={fixed} />}
      {confirming && (
        <SettingsDialog className="dialog reset-shortcuts" titleId="reset-shortcuts-title" textId="reset-shortcuts-text" onCancel={() => setConfirming(false)}>
          <header>
            <h2 id="reset-shortcuts-title">Reset all shortcuts?</h2>
            <p id="reset-shortcuts-text">Every shortcut goes back to its default, in every window.</p>
          </header>
          <footer className="actions">
            <button type="button" className="btn quiet" onClick={() => setConfirming(false)}>
              Cancel
            </button>
            <button type="button" className="btn primary" onClick={resetAll}>
              Reset all
            </button>
          </footer>
        </SettingsDialog>
      )}
    </div>
  );
}

function ColumnHeads() {
  return (
    <thead className="sr-only">
      <tr>
        <th scope="col">Command</th>
        <th scope="col">Shortcut</th>
        <th scope="col">Actions</th>
      </tr>
    </thead>
  );
}

interface CommandRowProps {
  readonly command: ShortcutCommand;
  readonly snapshot: ShortcutSnapshot;
  readonly recording: boolean;
  readonly preview: string | null;
  readonly note: string | null;
  readonly refusal: Refusal | null;
  readonly alertId: string;
  readonly onChange: () => void;
  readonly onReset: () => void;
  readonly onRemove: () => void;
  readonly onReplace: (refusal: Refusal) => void;
  readonly onTryAgain: () => void;
  readonly onCancelRefusal: () => void;
}

function CommandRow({ command, snapshot, recording, preview, note, refusal, alertId, ...on }: CommandRowProps) {
  const combo = snapshot.bindings[command.id] ?? null;
  const fallback = defaultChord(command, snapshot.platform, snapshot.web);
  const notes = shortcutRowNotes(snapshot, command.id, note);
  const blocking = refusal?.conflicts.filter((c) => c.severity === "block") ?? [];
  const replaceable = blocking.length > 0 && blocking.every((c) => c.kind === "duplicate" && c.other !== undefined);
  return (
    <>
      <tr className={recording ? "recording" : undefined}>
        <th scope="row" className="cmd">
          {command.label}
          {command.scope === "menu" && !snapshot.web && (
            <>
              {" "}
              <Icon name="menu" size="sm" label="In the menu bar" />
            </>
          )}
        </th>
        <td className="sc-keys">
          {combo ? (
            <>
              <span aria-hidden="true">
                <Kbd keys={chordSymbols(combo, snapshot.platform)} />
              </span>
              <span className="sr-only">{chordSpokenName(combo, snapshot.platform)}</span>
            </>
          ) : (
            <span className="sc-none">None</span>
          )}
          {notes.map((n, i) => (
            <div key={i} className={n.warn ? "sc-note warn" : "sc-note"}>
              {n.text}
            </div>
          ))}
        </td>
        <td className="sc-actions acts">
          <button
            type="button"
            className="btn quiet sm"
            data-change={command.id}
            aria-label={`Change shortcut for ${command.label}, currently ${spoken(snapshot, combo)}`}
            aria-pressed={recording}
            aria-describedby={refusal ? alertId : undefined}
            onClick={on.onChange}
          >
            {recording ? (preview ?? "Press keys…") : "Change"}
          </button>
          {snapshot.custom.has(command.id) && (
            <button type="button" className="btn quiet sm" aria-label={`Reset ${command.label} to ${spoken(snapshot, fallback, "no shortcut")}`} onClick={on.onReset}>
              Reset
            </button>
          )}
          {combo && (
            <button type="button" className="btn quiet sm" aria-label={`Remove shortcut for ${command.label}`} onClick={on.onRemove}>
              Remove
            </button>
          )}
        </td>
      </tr>
      {refusal && (
        <tr className="sc-alert-row">
          <td colSpan={3}>
            <div className="sc-alert" role="alert" id={alertId}>
              <span>
                <span aria-hidden="true">
                  <Kbd keys={chordSymbols(refusal.combo, snapshot.platform)} />
                </span>
                <span className="sr-only">{chordSpokenName(refusal.combo, snapshot.platform)}</span> {blocking.map((c) => c.message).join(" ")}
              </span>
              <span className="sc-alert-actions">
                {replaceable && (
                  <button
                    type="button"
                    className="btn primary sm"
                    aria-label={`Replace: use ${chordSpokenName(refusal.combo, snapshot.platform)} for ${command.label} and remove it from ${blocking.map((c) => getShortcutCommand(c.other!).label).join(", ")}`}
                    onClick={() => on.onReplace(refusal)}
                  >
                    Replace
                  </button>
                )}
                <button type="button" className="btn secondary sm" onClick={on.onTryAgain}>
                  Try another
                </button>
                <button type="button" className="btn quiet sm" onClick={on.onCancelRefusal}>
                  Cancel
                </button>
              </span>
            </div>
          </td>
        </tr>
      )}
    </>
  );
}

function BuiltInTable({ snapshot, entries }: { snapshot: ShortcutSnapshot; entries: readonly FixedShortcut[] }) {
  return (
    <table className="group sc-table built-in">
      <caption className="gtitle">
        {builtInGroup} <small>These keys can’t be changed</small>
      </caption>
      <ColumnHeads />
      <tbody>
        {entries.map((entry) => (
          <tr key={entry.label}>
            <th scope="row" className="cmd">
              {entry.label}
            </th>
            <td className="sc-keys">
              <span aria-hidden="true">
                {entry.chords.length === 0 ? (
                  <Kbd keys={entry.keys ?? []} />
                ) : (
                  entry.chords.map((c, i) => (
                    <span key={i}>
                      {i > 0 && <span className="sc-or"> or </span>}
                      <Kbd keys={chordSymbols(c, snapshot.platform)} />
                    </span>
                  ))
                )}
              </span>
              <span className="sr-only">{entry.chords.length === 0 ? (entry.keys ?? []).join(" ") : entry.chords.map((c) => chordSpokenName(c, snapshot.platform)).join(" or ")}</span>
            </td>
            <td />
          </tr>
        ))}
      </tbody>
    </table>
  );
}
