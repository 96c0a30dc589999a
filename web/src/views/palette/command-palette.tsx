// The command palette: one field over the commands and the device's notes.
import { Fragment, memo, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useCompactLayout } from "../../ui/compact-layout";
import { closeOnBackdropPress } from "../../ui/backdrop";
import { Icon } from "../../ui/icon";
import { Kbd } from "../../ui/kbd";
import { pageIdleScheduler } from "../../store";
import { useNotes, usePreferences, useServices, useShortcuts, useUi } from "../../session/provider";
import { revealNote } from "../../app/note-commands";
import { listShowsWith } from "../editor-screen/list-shows";
import { noteSummaries, type SummaryEntry } from "../library/note-summaries";
import { foldCase } from "../library/text-match";
import { highlightSegments, type FuzzyMatch } from "./palette-match";
import { paletteCommands } from "./palette-commands";
import { groupSizes, useHeaderCut } from "./palette-cut";
import { PaletteNoteSearch } from "./palette-notes";
import { buildPaletteResults, searchableNotes, type PaletteItem, type PaletteNote } from "./palette-results";

// How long one idle moment prepares the notes for searching: a key pressed then waits no longer.
const prepareSliceMs = 6;

// How many notes the search's code is first run over, and with which queries.
const warmUpNotes = 1500;
const warmUpQueries = ["e", "ea", "e a", "\u0000"];

function warmUp(notes: readonly PaletteNote[]): void {
  const search = new PaletteNoteSearch();
  for (const query of warmUpQueries) {
    buildPaletteResults({ commands: [], notes, query, compact: false, openNote: () => {}, findNotes: search.find });
    while (!search.settled) search.find(notes, query, 6);
  }
}

const listShows = listShowsWith(() => new Map());

export function CommandPalette() {
  const services = useServices();
  const { ui, repo } = services;
  const prefs = usePreferences();
  const notes = useNotes();
  const selectedKey = useUi((s) => s.selectedKey);
  const snapshot = useShortcuts();
  const compact = useCompactLayout();
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // Taken at the first render: an effect run twice (strict mode) would take the field itself.
  const [before] = useState(() => document.activeElement as HTMLElement | null);

  useEffect(() => input.current?.focus(), []);

  // eslint-disable-next-line react-hooks/exhaustive-deps -- the selection is part of the input
  const commands = useMemo(() => paletteCommands(services, prefs, snapshot), [services, prefs, snapshot, selectedKey, notes]);
  // One palette note per summary entry (the list's: its summary and folded body are made once
  // per body), so a note the store did not change keeps its own, and with it what the search
  // learnt of it, when the store changes while the user types.
  const [paletteNoteOf] = useState(() => {
    const made = new WeakMap<SummaryEntry, PaletteNote>();
    return (key: string, entry: SummaryEntry): PaletteNote => {
      let note = made.get(entry);
      if (!note || note.key !== key) {
        const title = entry.summary.title || "Untitled";
        note = { key, title, foldedTitle: foldCase(title), firstTag: entry.summary.tags[0] ?? null, folded: () => entry.folded() };
        made.set(entry, note);
      }
      return note;
    };
  });
  const paletteNotes = useMemo<PaletteNote[]>(
    () => searchableNotes(notes.notes).map((note) => paletteNoteOf(note.key, noteSummaries.entry(note))),
    [notes, paletteNoteOf],
  );
  // Kept between keystrokes: a longer query searches only what the shorter one could find, and
  // note texts are searched in slices, the best notes so far shown meanwhile.
  const [search] = useState(() => new PaletteNoteSearch());
  const [slices, setSlices] = useState(0);
  const { results, busy } = useMemo(() => {
    let busy = false;
    const results = buildPaletteResults({
      commands,
      notes: paletteNotes,
      query,
      compact,
      findNotes: (notes, q, limit) => {
        const hits = search.find(notes, q, limit);
        busy = !search.settled;
        return hits;
      },
      openNote: (key, find) => {
        // Shown where the list has it: an archived note (or one the search leaves out) would
        // otherwise stay behind the note already open.
        const note = repo.get(key);
        if (note) revealNote(ui, note, listShows);
        else ui.dispatch({ type: "select", key, open: true });
        repo.markOpened(key);
        if (find !== null) ui.dispatch({ type: "find", query: find });
      },
    });
    return { results, busy };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a slice carries the search on
  }, [commands, paletteNotes, query, compact, ui, repo, search, slices]);
  // The next slice once this answer is painted; a new query or note list cancels it.
  useEffect(() => {
    if (!busy) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => setSlices((n) => n + 1), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [busy, results]);
  // While the palette waits for the first keys, idle moments make the notes' search records and
  // folded texts, which those keys would otherwise make (the list folds a text only when its own
  // search needs it). The first moment runs the search's code over a part of the notes with a
  // few throwaway queries (title hits, a subsequence, texts only): compiled by then, the first
  // key's pass over every note does not run in the slow first tiers. None of it runs before the
  // palette is painted (an effect of the opening key's render would run before).
  const warmed = useRef(false);
  useEffect(() => {
    const idle = pageIdleScheduler();
    let cancel = () => {};
    const later = () => {
      if (idle) cancel = idle(step, 1000);
      else {
        const timer = setTimeout(step, 0);
        cancel = () => clearTimeout(timer);
      }
    };
    const step = () => {
      if (!warmed.current) {
        warmed.current = true;
        warmUp(paletteNotes.slice(0, warmUpNotes));
      } else if (search.prepare(paletteNotes, performance.now() + prepareSliceMs)) return;
      later();
    };
    later();
    return () => cancel();
  }, [search, paletteNotes]);
  // Results can shrink without a new query (a note removed by sync): stay within the list.
  const selected = results.length === 0 ? -1 : Math.min(index, results.length - 1);

  // No group header may end the visible list without its first item.
  const groups = useMemo(() => groupSizes(results.map((result) => result.item.group)), [results]);
  useHeaderCut(list, groups, compact);

  const close = () => {
    ui.dispatch({ type: "overlay", overlay: null });
    // The focus goes back before an item runs, so an item that moves it keeps it.
    before?.focus?.();
  };
  const run = (at: number) => {
    const result = results[at];
    if (!result) return;
    close();
    result.item.run();
  };
  // The rows' handlers stay the same from keystroke to keystroke and read the latest results,
  // so a row whose text, place and selection are unchanged is not rendered again.
  const latest = useRef({ run, selected });
  latest.current = { run, selected };
  const [runAt] = useState(() => (at: number) => latest.current.run(at));
  const [point] = useState(() => (at: number) => at !== latest.current.selected && setIndex(at));
  const onKeyDown = (event: KeyboardEvent) => {
    const keys: Record<string, () => void> = {
      Escape: close,
      ArrowDown: () => setIndex(Math.min(selected + 1, results.length - 1)),
      ArrowUp: () => setIndex(Math.max(selected - 1, 0)),
      Enter: () => run(selected),
      Tab: () => {},
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    action();
  };

  const note = selectedKey === null ? undefined : repo.get(selectedKey);
  return (
    <div className="scrim soft" onPointerDown={closeOnBackdropPress(close)}>
      <section className="palette" role="dialog" aria-modal="true" aria-label="Command palette" onKeyDown={onKeyDown}>
        <div className="pal-in">
          <Icon name="search" size="lg" />
          <input
            ref={input}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-results"
            aria-activedescendant={selected >= 0 ? `pal-${selected}` : undefined}
            aria-autocomplete="list"
            aria-label="Type a command or note title"
            placeholder="Type a command or a note"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setIndex(0);
            }}
          />
          {note && (
            <span className="scope" title="Commands act on this note">
              <Icon name="note" size="xs" />
              {noteSummaries.entry(note).summary.title || "Untitled"}
            </span>
          )}
        </div>
        <div ref={list} className="pal-results pal-res" id="palette-results" role="listbox" aria-label="Results" aria-busy={busy || undefined}>
          {results.length === 0 ? (
            // Not while texts are still being searched: something may yet match.
            !busy && <p className="pal-empty">{`Nothing matches “${query}”.`}</p>
          ) : (
            results.flatMap((result, at) => {
              const { item, match } = result;
              const header = at === 0 || results[at - 1]!.item.group !== item.group;
              // A group's header stays one element while the group shows: the cut watches its size.
              const row = (
                <PaletteRow
                  key={item.id}
                  at={at}
                  selected={at === selected}
                  label={item.label}
                  hint={item.hint}
                  icon={item.icon}
                  shortcut={item.shortcut}
                  ranges={match.ranges}
                  onPoint={point}
                  onRun={runAt}
                />
              );
              return header ? [<div key={`pg-${item.group}`} className="pg">{item.group}</div>, row] : [row];
            })
          )}
        </div>
        <div className="pal-foot">
          <Kbd keys={["↑", "↓"]} label="to choose" />
          <Kbd keys={["↵"]} label="to run" />
          <span className="spacer" />
          <Kbd keys={["esc"]} label="to close" />
        </div>
      </section>
    </div>
  );
}

interface PaletteRowProps {
  readonly at: number;
  readonly selected: boolean;
  readonly label: string;
  readonly hint: string | undefined;
  readonly icon: PaletteItem["icon"];
  readonly shortcut: PaletteItem["shortcut"];
  readonly ranges: FuzzyMatch["ranges"];
  readonly onPoint: (at: number) => void;
  readonly onRun: (at: number) => void;
}

const sameRanges = (a: FuzzyMatch["ranges"], b: FuzzyMatch["ranges"]) => a.length === b.length && a.every((range, i) => range[0] === b[i]![0] && range[1] === b[i]![1]);

/** One result; drawn again only when what it shows changes (matches are new on every keystroke). */
const PaletteRow = memo(
  function PaletteRow({ at, selected, label, hint, icon, shortcut, ranges, onPoint, onRun }: PaletteRowProps) {
    return (
      <div className="pi" id={`pal-${at}`} role="option" aria-selected={selected} aria-label={hint ? `${label}, ${hint}` : label} onPointerMove={() => onPoint(at)} onClick={() => onRun(at)}>
        <Icon name={icon} />
        <span className="pl">{highlightSegments(label, ranges).map((piece, i) => (piece.hit ? <b key={i}>{piece.text}</b> : <Fragment key={i}>{piece.text}</Fragment>))}</span>
        {hint && <span className="ph2">{hint}</span>}
        {shortcut && <Kbd keys={[...shortcut]} />}
      </div>
    );
  },
  (a, b) =>
    a.at === b.at && a.selected === b.selected && a.label === b.label && a.hint === b.hint && a.icon === b.icon && a.shortcut === b.shortcut && a.onPoint === b.onPoint && a.onRun === b.onRun && sameRanges(a.ranges, b.ranges),
);
