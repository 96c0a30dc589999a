// The note list: toolbar, search field, filter line and rows of the chosen library.
import { useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type CSSProperties, type KeyboardEvent, type RefObject } from "react";
import { noteActionEntries } from "../../app/note-action-entries.ts";
import { createAndSelectNote } from "../../app/note-commands.ts";
import { useNotes, usePreferences, useServices, useShareCounts, useShortcuts, useSyncStatus, useUi } from "../../session/provider.tsx";
import { shortcutKeys, shortcutTooltip } from "../../shortcuts/display.ts";
import { useBackToParent } from "../../app/history.ts";
import { Icon, Kbd, MenuButton, MenuPopup, useNow, type MenuEntry } from "../../ui";
import { useCompactLayout } from "../../ui/compact-layout.ts";
import { createListFilter, isShared, libraryLabel, noteSummaries, useSummaryVersion, type ListItem } from "../library";
import { EmptyState } from "./empty-state";
import { FilterBar } from "./filter-bar";
import { NoteCell } from "./note-cell";
import { rowWindow } from "./row-window";
import { runInSlices, scanSliceMs } from "./scan-slices";
import { cellPeople, sharesToAsk } from "./share-people";

type NoteSort = "modified" | "created" | "title";
const noteSorts: readonly (readonly [NoteSort, string])[] = [
  ["modified", "Date edited"],
  ["created", "Date created"],
  ["title", "Title"],
];

/** The entries of the "Sort notes" menu: one radio entry per sort, the current one checked. */
function noteSortEntries(current: string, choose: (sort: NoteSort) => void): MenuEntry[] {
  return noteSorts.map(([sort, label]) => ({ kind: "radio", label, checked: sort === current, onSelect: () => choose(sort) }));
}

const plural = (n: number, one: string) => `${n} ${n === 1 ? one : `${one}s`}`;

/** The automatic choice: the first shown note when the selection is not shown, and before the
 *  first pull also whenever another note moves to the top over an automatic choice. */
export function automaticSelection(
  items: readonly ListItem[],
  selected: string | null,
  automatic: string | null,
  firstSyncDone: boolean,
): string | null | undefined {
  const first = items[0]?.note.key ?? null;
  const shown = selected !== null && items.some((item) => item.note.key === selected);
  if (!shown) return first === selected ? undefined : first;
  if (!firstSyncDone && selected === automatic && first !== selected) return first;
  return undefined;
}

/** First guesses of a row's height before it was measured. */
const rowGuess = { regular: 92, compact: 104 };

const lookup = (note: Parameters<typeof noteSummaries.current>[0]) => noteSummaries.current(note);

/** A keystroke's scan stops once this many matches are found (the rows in view and a screen
 *  either side) or its slice is spent; the rest follows in later tasks. `bench:list` turns it
 *  off to measure the whole scan beside it in the same run. */
export const searchScan: { slice: { readonly budgetMs: number; readonly firstRows: number } | undefined; defer: boolean } = {
  slice: { budgetMs: scanSliceMs, firstRows: 60 },
  // Whether the rows follow the field in a render of their own (React's deferred value) or in
  // the key's render. In the key's render: the scan is sliced, so that render stays short, and a
  // render of its own cost the key a second frame before its rows showed. `bench:list` measures
  // the other way beside the shipped one.
  defer: false,
};

/**
 * The mounted part of the rows: the window over the scroll container, the heights measured per
 * note key, and a reveal that keeps a row in view while the rows around it are measured.
 */
function useRowWindow(scroller: RefObject<HTMLDivElement | null>, rows: RefObject<HTMLDivElement | null>, items: readonly ListItem[], selectedIndex: number) {
  const compact = useCompactLayout();
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });
  const reveal = useRef<string | null>(null);
  // The row revealed last, held in view while heights measured later (a summary or a font
  // landing, rows the observer reports) move it, until the user scrolls or acts on the list.
  const held = useRef<string | null>(null);
  const heldMoved = useRef(false);
  const ownTop = useRef(-1);
  const keys = useMemo(() => items.map((item) => item.note.key), [items]);
  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new Set<Element>());

  /** Takes a row's height; answers whether it differs from the one known. */
  const take = (row: Element, height: number): boolean => {
    const key = row.id.slice(5);
    if (!(height > 0) || Math.abs((heights.current.get(key) ?? -1) - height) <= 0.5) return false;
    heights.current.set(key, height);
    return true;
  };

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const update = () => {
      // A scroll that takes the view a screen or more away from the held row lets it go; a
      // smaller one is the page keeping its place while heights change, and so is any scroll
      // that follows heights measured but not yet laid out (the row goes back in view then).
      if (held.current !== null && !heldMoved.current && Math.abs(element.scrollTop - ownTop.current) > 1) {
        const row = document.getElementById(`cell-${held.current}`)?.getBoundingClientRect();
        const view = element.getBoundingClientRect();
        if (!row || row.bottom < view.top - view.height || row.top > view.bottom + view.height) held.current = null;
      }
      setView((was) => (was.top === element.scrollTop && was.height === element.clientHeight ? was : { top: element.scrollTop, height: element.clientHeight }));
    };
    const release = () => (held.current = null);
    const intents = ["wheel", "touchstart", "pointerdown", "keydown"] as const;
    for (const intent of intents) element.addEventListener(intent, release, { passive: true });
    // Not read now: the first look would lay out the whole page inside the task that mounts it,
    // and render the rows again in it. The observer reports the first size once the frame has
    // laid the list out; until then the rows fill the assumed viewport.
    element.addEventListener("scroll", update, { passive: true });
    const resized = new ResizeObserver(update);
    resized.observe(element);
    // Rows report their heights once the page has laid them out for its frame: reading them
    // during the commit would force a layout of its own on every keystroke. A new width, new
    // people or a new excerpt reach here the same way.
    const rowsResized = new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        if (!entry.target.isConnected) continue;
        const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
        if (take(entry.target, height)) changed = true;
      }
      if (!changed) return;
      if (held.current !== null) heldMoved.current = true;
      setMeasured((n) => n + 1);
    });
    observer.current = rowsResized;
    const watched = observed.current;
    return () => {
      element.removeEventListener("scroll", update);
      for (const intent of intents) element.removeEventListener(intent, release);
      resized.disconnect();
      rowsResized.disconnect();
      watched.clear();
      observer.current = null;
    };
  }, [scroller]);

  // A walk over every row: made again only when the rows, the view or a height changed
  // (`measured` counts height changes), not on each of a keystroke's renders.
  const span = useMemo(
    () => rowWindow({ keys, heights: heights.current, guess: compact ? rowGuess.compact : rowGuess.regular, scrollTop: view.top, viewport: view.height, selected: selectedIndex }),
    [keys, measured, compact, view, selectedIndex],
  );

  useLayoutEffect(() => {
    const watching = observer.current;
    const mounted = new Set<Element>();
    for (const row of rows.current?.children ?? []) if (row.id.startsWith("cell-")) mounted.add(row);
    for (const row of observed.current) {
      if (mounted.has(row)) continue;
      watching?.unobserve(row);
      observed.current.delete(row);
    }
    for (const row of mounted) {
      if (observed.current.has(row)) continue;
      // The border box, the height the window places rows by: a row's own padding or border
      // changing (a style landing late) leaves its content box as it was, and the default box
      // would never report it.
      watching?.observe(row, { box: "border-box" });
      observed.current.add(row);
    }
    const scrollTo = (key: string) => {
      document.getElementById(`cell-${key}`)?.scrollIntoView({ block: "nearest" });
      ownTop.current = scroller.current?.scrollTop ?? -1;
    };
    if (reveal.current === null) {
      // Heights the observer reported after the reveal settled: the held row goes back in view.
      if (held.current !== null && heldMoved.current) scrollTo(held.current);
      heldMoved.current = false;
      return;
    }
    // A key that moves the selection waits for nothing: the rows around its target are
    // measured now, and it is scrolled into view again until their heights settle.
    let changed = false;
    for (const row of mounted) if (take(row, row.getBoundingClientRect().height)) changed = true;
    held.current = reveal.current;
    heldMoved.current = false;
    scrollTo(reveal.current);
    if (changed) setMeasured((n) => n + 1);
    else reveal.current = null;
  });

  const mountedKeys = keys.slice(span.start, span.end).join("\n");
  useEffect(() => noteSummaries.prefer(mountedKeys.split("\n")), [mountedKeys]);

  return { span, reveal: (key: string) => (reveal.current = key) };
}

export function NoteList({ id = "pane-list" }: { id?: string }) {
  const services = useServices();
  const { ui, repo, prefs, shares } = services;
  const { notes } = useNotes();
  const library = useUi((s) => s.library);
  const search = useUi((s) => s.search);
  const selected = useUi((s) => s.selectedKey);
  const pane = useUi((s) => s.pane);
  const searchFocus = useUi((s) => s.searchFocus);
  const { noteSort, sidebarVisible } = usePreferences();
  const shareCounts = useShareCounts();
  const status = useSyncStatus();
  const shortcuts = useShortcuts();
  const now = useNow();
  const summaryVersion = useSummaryVersion();
  // Given nothing when the rows render with the key: a deferred value that follows the field
  // would still render the panes once more after each key.
  const laterSearch = useDeferredValue(searchScan.defer ? search : null);
  const deferredSearch = (searchScan.defer ? laterSearch : null) ?? search;
  const [listFilter] = useState(createListFilter);
  const items = listFilter({ notes, library, search: deferredSearch, sort: noteSort, now, shareCounts, lookup, version: summaryVersion, changedSince: noteSummaries.changedSince, slice: searchScan.slice });
  // While a query's scan goes on, the rows shown are the head of the list: right, but the counts
  // are not known yet and are left out, and nothing is chosen for a note that is only not found yet.
  const settled = listFilter.settled;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const listRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const automatic = useRef<string | null>(null);
  const label = libraryLabel(library);
  const query = deferredSearch.query;
  const firstSyncDone = status.lastSyncedAt !== null;
  const compact = useCompactLayout();
  const backToLibrary = useBackToParent(ui);
  const searchKeys = shortcutKeys(shortcuts, "search");

  useEffect(() => {
    if (settled) return;
    const shown = items.length;
    return runInSlices(
      () => {
        const done = listFilter.advance(scanSliceMs);
        // Rows beyond the first screen wait for the end of the scan: nobody sees them yet.
        if (!done && (shown >= (searchScan.slice?.firstRows ?? 0) || listFilter.found === shown)) return false;
        redraw();
        return true;
      },
      // Overtaken by the next key: its render starts a scan of its own.
      () => ui.getState().search !== deferredSearch,
      // The head found so far is painted first.
      true,
    );
  }, [items, settled, deferredSearch, listFilter, ui]);

  useEffect(() => {
    for (const { key, serverId } of sharesToAsk(items)) shares.request(key, serverId);
  }, [items, shares]);

  useEffect(() => {
    if (!settled) return;
    // The store's state, not this render's: a note opened from elsewhere in the same commit
    // (a link, the page address) must not be replaced by a choice made on older values.
    const state = ui.getState();
    // A selection made since this render (a new note, a link) is judged by the next render,
    // which is coming: this render's rows may not hold that note yet.
    if (state.selectedKey !== selected) return;
    // An opened note is the user's choice even when the list had picked it itself.
    if (state.pane === "editor") automatic.current = null;
    const next = automaticSelection(items, state.selectedKey, automatic.current, firstSyncDone);
    if (next === undefined) return;
    automatic.current = next;
    ui.dispatch({ type: "select", key: next });
  }, [items, settled, selected, pane, firstSyncDone, ui]);

  useEffect(() => listRef.current?.focus({ preventScroll: true }), []);
  useEffect(() => {
    if (searchFocus === 0) return;
    searchRef.current?.focus();
    searchRef.current?.select();
  }, [searchFocus]);

  const choose = (key: string, open: boolean) => {
    automatic.current = null;
    ui.dispatch({ type: "select", key, open });
    repo.markOpened(key);
    if (query.trim() !== "") ui.dispatch({ type: "find", query: query.trim() });
  };

  const index = useMemo(() => items.findIndex((item) => item.note.key === selected), [items, selected]);
  const rowsShown = useRowWindow(listRef, rowsRef, items, index);
  const { span } = rowsShown;
  /** Every shown note, the scan finished first when it is still going on (keys need the end). */
  const allItems = (): readonly ListItem[] => {
    if (listFilter.settled) return items;
    const all = listFilter.complete();
    redraw();
    return all;
  };
  const moveTo = (list: readonly ListItem[], at: number) => {
    const item = list[Math.max(0, Math.min(list.length - 1, at))];
    if (!item) return;
    choose(item.note.key, false);
    // The row is mounted with the next render, as the selected row always is.
    rowsShown.reveal(item.note.key);
  };
  const chooseRef = useRef(choose);
  chooseRef.current = choose;
  const onSelectRow = useCallback((key: string) => {
    chooseRef.current(key, true);
    listRef.current?.focus({ preventScroll: true });
  }, []);
  // The open context menu: the row's note and the row it opened at.
  const [rowMenu, setRowMenu] = useState<{ key: string; anchor: HTMLElement } | null>(null);
  const onRowMenu = useCallback((anchor: HTMLElement, key: string) => {
    chooseRef.current(key, false);
    setRowMenu({ key, anchor });
  }, []);
  const closeRowMenu = useCallback((restoreFocus: boolean) => {
    setRowMenu(null);
    // The row is the list's active descendant: the list holds the focus for it.
    if (restoreFocus) listRef.current?.focus({ preventScroll: true });
  }, []);
  // The menu belongs to a listed note: one that leaves the list (trashed elsewhere, filtered out)
  // takes its menu with it.
  const rowMenuNote = rowMenu ? items.find((item) => item.note.key === rowMenu.key)?.note : undefined;
  useEffect(() => {
    if (rowMenu && settled && !rowMenuNote) setRowMenu(null);
  }, [rowMenu, settled, rowMenuNote]);
  const cell = (item: ListItem, at: number, style?: CSSProperties) => (
    <NoteCell
      key={item.note.key}
      item={item}
      query={query}
      selected={item.note.key === selected}
      shared={isShared(item.note, shareCounts)}
      people={cellPeople(item.note, shares)}
      problem={services.sync.problemOf(item.note.key)?.text ?? null}
      now={now}
      position={at + 1}
      size={settled ? items.length : -1}
      onSelect={onSelectRow}
      onContextMenu={onRowMenu}
      style={style}
    />
  );

  const onListKey = (event: KeyboardEvent) => {
    const current = index >= 0 ? items[index] : undefined;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
      case "End": {
        const list = allItems();
        const at = list === items ? index : list.findIndex((item) => item.note.key === selected);
        moveTo(list, event.key === "End" ? list.length - 1 : event.key === "ArrowDown" ? at + 1 : at - 1);
        break;
      }
      case "Home":
        // The head of the list is right while the scan goes on.
        moveTo(items.length > 0 ? items : allItems(), 0);
        break;
      case "Enter":
        ui.dispatch({ type: "focusEditor" });
        break;
      case "Delete":
      case "Backspace":
        // Trash is the owner's: the server refuses anyone else and sync would undo it, so the
        // key passes on for a note the user does not own.
        if (!current || current.note.trashed || !current.note.ownerIsYou) return;
        repo.trash(current.note.key);
        ui.dispatch({ type: "notice", notice: { kind: "trashed", key: current.note.key } });
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const onSearchKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      ui.dispatch({ type: "clearSearch" });
      listRef.current?.focus();
    } else if (event.key === "ArrowDown" || event.key === "Enter") {
      event.preventDefault();
      listRef.current?.focus();
      const list = allItems();
      if (list[0] && !list.some((item) => item.note.key === selected)) choose(list[0].note.key, false);
      else if (selected !== null && search.query.trim() !== "") ui.dispatch({ type: "find", query: search.query.trim() });
    }
  };

  const filtered =
    search.query.trim() !== "" || search.hasTodos || search.shared || search.includeArchived || search.range !== "any";
  // Summed only where the line shows it, once the scan is done.
  const matches = filtered && settled && query.trim() !== "" ? items.reduce((sum, item) => sum + item.matches, 0) : 0;
  return (
    <section id={id} className="list" aria-label={`${label} list`}>
      <div className="tb" data-drag-region="">
        {compact ? (
          <button type="button" className="icon-btn back" aria-label="Back to library" onClick={backToLibrary}>
            <Icon name="chevronLeft" />
          </button>
        ) : (
          !sidebarVisible && (
            <button
              type="button"
              className="icon-btn"
              aria-label="Show sidebar"
              {...shortcutTooltip(shortcuts, "Show sidebar", ["sidebar"])}
              onClick={() => prefs.set({ sidebarVisible: true })}
            >
              <Icon name="sidebar" />
            </button>
          )
        )}
        <h2 className="title" title={library.kind === "tag" ? `#${library.tag}` : undefined}>
          {label} {settled && <span className="count">{plural(items.length, "note")}</span>}
        </h2>
        <span className="sp" />
        <MenuButton label="Sort notes" icon="sort" entries={() => noteSortEntries(noteSort, (sort) => prefs.set({ noteSort: sort }))} />
        <button
          type="button"
          className="icon-btn"
          aria-label="New note"
          {...shortcutTooltip(shortcuts, "New note", ["newNote"])}
          disabled={library.kind === "trash"}
          onClick={() => createAndSelectNote(services)}
        >
          <Icon name="compose" />
        </button>
      </div>
      <div className="field search" role="search">
        <Icon name="search" size="sm" />
        <input
          ref={searchRef}
          type="search"
          aria-label={`Search ${label}`}
          placeholder="Search"
          spellCheck={false}
          value={search.query}
          onChange={(event) => ui.dispatch({ type: "search", patch: { query: event.target.value } })}
          onKeyDown={onSearchKey}
        />
        {search.query !== "" ? (
          <button
            type="button"
            className="icon-btn"
            aria-label="Clear search"
            onClick={() => {
              ui.dispatch({ type: "clearSearch" });
              searchRef.current?.focus();
            }}
          >
            <Icon name="close" size="sm" />
          </button>
        ) : (
          searchKeys && <Kbd keys={searchKeys} />
        )}
      </div>
      {filtered && (
        <FilterBar
          library={library}
          search={search}
          onSearch={(patch) => ui.dispatch({ type: "search", patch })}
          onSearchAll={() => ui.dispatch({ type: "library", library: { kind: "notes" } })}
        />
      )}
      {filtered && (
        <p className="rescount filter-count" role="status" aria-live="polite">
          {settled && plural(items.length, "note")}
          {settled && query.trim() !== "" ? `, ${matches} ${matches === 1 ? "match" : "matches"}` : ""}
        </p>
      )}
      <div
        ref={listRef}
        className="cells"
        role="listbox"
        tabIndex={0}
        aria-label={settled ? `${label}: ${plural(items.length, "note")}` : label}
        aria-busy={settled ? undefined : true}
        aria-activedescendant={index >= 0 ? `cell-${selected}` : undefined}
        data-query={query}
        onKeyDown={onListKey}
      >
        {items.length === 0 && settled ? (
          <EmptyState
            library={library}
            query={search.query}
            newNoteKeys={shortcutKeys(shortcuts, "newNote")}
            onNewNote={() => createAndSelectNote(services)}
            onSearchAll={() => ui.dispatch({ type: "library", library: { kind: "notes" } })}
          />
        ) : (
          <div ref={rowsRef} className="cells-window" role="none" style={{ position: "relative", paddingTop: span.before, paddingBottom: span.after }}>
            {items.slice(span.start, span.end).map((item, at) => cell(item, span.start + at))}
            {span.pinned && cell(items[span.pinned.index], span.pinned.index, { position: "absolute", top: span.pinned.top, left: 0, right: 0 })}
          </div>
        )}
      </div>
      {rowMenu && rowMenuNote && (
        <MenuPopup
          id={`${id}-note-menu`}
          anchor={rowMenu.anchor}
          align="start"
          label="Note actions"
          entries={noteActionEntries(rowMenuNote, services, shortcuts)}
          onClose={closeRowMenu}
        />
      )}
    </section>
  );
}
