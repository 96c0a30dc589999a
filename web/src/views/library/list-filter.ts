// The note list's rules of `filterNotes` in memoised steps, so a keystroke over a large library
// costs one text scan and not a sort: the sorted order is kept per sort and only changed notes
// are placed again; library and filters are applied to that order; the query then counts
// matches in each member's folded body with `indexOf`, only among the last matches when the
// query grew.
//
// The scan runs in sorted order, so the matches found so far are always the head of the final
// list. Given a slice, a call stops once the first screen is found or the time is up, and the
// caller goes on with `advance` in later tasks: a one-letter query over thousands of notes
// counts millions of matches, and the next key must not wait for that.
import type { LocalNote } from "../../store";
import { displayTitle, earliestEdit, passesFilters, titleCollator, type ListItem, type NoteSort, type SearchState } from "./filter-notes";
import { instant, sameLibrary, type Library, type ShareCounts } from "./library-filter";
import type { SummaryEntry } from "./note-summaries";
import { countFolded, foldCase } from "./text-match";

export type SummaryLookup = (note: LocalNote) => SummaryEntry;

export interface ListFilterInput {
  readonly notes: readonly LocalNote[];
  readonly library: Library;
  readonly search: SearchState;
  readonly sort: NoteSort | string;
  readonly now: number;
  readonly shareCounts: ShareCounts;
  readonly lookup: SummaryLookup;
  /** Changes whenever the lookup may answer differently for an unchanged note (summaries landed);
   *  without it every call asks the lookup for every note. */
  readonly version?: number;
  /** The notes whose lookup may answer differently since an earlier `version`, or null when
   *  that is not known; without it a new version makes every note be looked up again. */
  readonly changedSince?: (version: number) => Iterable<string> | null;
  /** Lets the query's scan stop early: once `firstRows` matches are found or after `budgetMs`.
   *  Without it every answer is complete. */
  readonly slice?: { readonly budgetMs: number; readonly firstRows: number };
}

export interface ListFilter {
  (input: ListFilterInput): ListItem[];
  /** Whether the last answer holds every match; false while its query's scan goes on. */
  readonly settled: boolean;
  /** Matches found so far for the last answer's query. */
  readonly found: number;
  /** Goes on with the last answer's scan for about `budgetMs`; answers `settled`. The next call
   *  with the same input answers what was found. */
  advance(budgetMs: number): boolean;
  /** Finishes the last answer's scan and answers the complete items. */
  complete(): ListItem[];
}

export interface ListFilterOptions {
  clock?: () => number;
  /** How many rows are scanned between two looks at the clock. */
  rowsPerClockRead?: number;
  /** A first look at this many notes or more, given a slice, answers the head of the list from
   *  the records alone and sorts the rest in later slices (where no summary decides the head). */
  firstLookFrom?: number;
}

interface Row {
  note: LocalNote;
  entry: SummaryEntry;
  /** The note's place in the store's snapshot: ties keep it. */
  index: number;
  /** The sort field: an instant for the date sorts, the shown title for "title". */
  field: number | string;
  /** The row's item without a query, kept so unchanged rows keep their item. */
  item: ListItem | null;
  /** The members' stamp when the row was last found to be one of them. */
  member: number;
}

type SortKind = "title" | "created" | "modified";

interface Order {
  readonly kind: SortKind;
  readonly liftPins: boolean;
  notes: readonly LocalNote[] | null;
  version: number | undefined;
  rows: Row[];
  byKey: Map<string, Row>;
}

/** The queries whose matches are kept while the library and filters stay. */
const keptQueries = 32;

/** Fewer changed notes than this are placed one by one; more are sorted and merged in. */
const placeOneByOne = 32;

function sortKind(sort: NoteSort | string): SortKind {
  return sort === "title" || sort === "created" ? sort : "modified";
}

function fieldOf(kind: SortKind, note: LocalNote, entry: SummaryEntry): number | string {
  if (kind === "title") return displayTitle(entry.summary);
  return instant(kind === "created" ? note.createdAt : note.updatedAt);
}

/** Whether a changed record or summary may sort elsewhere (a pull brings every record anew). */
function fieldMayDiffer(kind: SortKind, row: Row, note: LocalNote, entry: SummaryEntry): boolean {
  if (kind === "title") return row.entry.summary.title !== entry.summary.title;
  return kind === "created" ? row.note.createdAt !== note.createdAt : row.note.updatedAt !== note.updatedAt;
}

/** What the order compares rows by. */
type Placed = Pick<Row, "note" | "index" | "field">;

function comparer(order: Pick<Order, "kind" | "liftPins">): (a: Placed, b: Placed) => number {
  const byField =
    order.kind === "title"
      ? (a: Placed, b: Placed) => titleCollator.compare(a.field as string, b.field as string)
      : (a: Placed, b: Placed) => (b.field as number) - (a.field as number) || 0;
  return (a, b) => {
    if (order.liftPins && a.note.pinned !== b.note.pinned) return a.note.pinned ? -1 : 1;
    return byField(a, b) || a.index - b.index;
  };
}

function insertSorted<T extends Placed>(rows: T[], row: T, compare: (a: Placed, b: Placed) => number): void {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (compare(rows[mid], row) <= 0) low = mid + 1;
    else high = mid;
  }
  rows.splice(low, 0, row);
}

function merge(kept: Row[], placed: Row[], compare: (a: Row, b: Row) => number): Row[] {
  const out: Row[] = [];
  let i = 0;
  let j = 0;
  while (i < kept.length && j < placed.length) out.push(compare(kept[i], placed[j]) <= 0 ? kept[i++] : placed[j++]);
  while (i < kept.length) out.push(kept[i++]);
  while (j < placed.length) out.push(placed[j++]);
  return out;
}

/** Brings the order up to date with the snapshot; answers whether anything moved or changed. */
function refresh(order: Order, notes: readonly LocalNote[], lookup: SummaryLookup): boolean {
  const compare = comparer(order);
  const fresh = order.notes === null;
  const byKey = new Map<string, Row>();
  const placed: Row[] = [];
  let changed = fresh;
  let lastKeptIndex = -1;
  let keptInOrder = true;
  let known = 0;
  notes.forEach((note, index) => {
    const entry = lookup(note);
    const row = order.byKey.get(note.key);
    if (row) known++;
    if (!row) {
      placed.push({ note, entry, index, field: fieldOf(order.kind, note, entry), item: null, member: 0 });
      return;
    }
    const field = fieldMayDiffer(order.kind, row, note, entry) ? fieldOf(order.kind, note, entry) : row.field;
    if (row.note !== note || row.entry !== entry) {
      changed = true;
      row.item = null;
    }
    const moved = field !== row.field || row.note.pinned !== note.pinned;
    row.note = note;
    row.entry = entry;
    row.field = field;
    if (moved) {
      row.index = index;
      placed.push(row);
      return;
    }
    // Unchanged notes keep their relative order in the store; if they did not, ties would be
    // broken differently and everything is sorted again.
    if (row.index < lastKeptIndex) keptInOrder = false;
    lastKeptIndex = row.index;
    row.index = index;
    byKey.set(note.key, row);
  });
  for (const row of placed) byKey.set(row.note.key, row);
  const removed = order.byKey.size - known;
  if (placed.length > 0 || removed > 0) changed = true;
  order.notes = notes;
  order.byKey = byKey;
  if (fresh || !keptInOrder) {
    order.rows = [...byKey.values()].sort(compare);
    return true;
  }
  if (placed.length === 0 && removed === 0) return changed;
  const movedKeys = new Set(placed.map((row) => row.note.key));
  const kept = order.rows.filter((row) => byKey.has(row.note.key) && !movedKeys.has(row.note.key));
  if (placed.length <= placeOneByOne) {
    for (const row of placed) insertSorted(kept, row, compare);
    order.rows = kept;
  } else order.rows = merge(kept, placed.sort(compare), compare);
  return true;
}

interface Hit {
  readonly row: Row;
  readonly matches: number;
  /** Made once, so the head shown while scanning and the settled list share their items. */
  item?: ListItem;
}

/** One query's scan over its candidates (in sorted order): `hits` are the matches among the
 *  first `next` candidates. */
interface Scan {
  readonly needle: string;
  readonly candidates: readonly Row[];
  next: number;
  readonly hits: Hit[];
}

const scanDone = (scan: Scan) => scan.next >= scan.candidates.length;

/** Stands for a summary where the library and filters read none of it. */
const noSummary: ListItem["derived"] = Object.freeze({ title: "", tags: [], excerpt: "", plain: "", todos: { done: 0, total: 0 }, hasImages: false, words: 0 });

/** Whether two inputs ask for the same list of the same snapshot, summaries aside. */
function sameList(a: ListFilterInput, b: ListFilterInput): boolean {
  const x = a.search;
  const y = b.search;
  return (
    a.notes === b.notes &&
    sameLibrary(a.library, b.library) &&
    a.library.kind === b.library.kind &&
    sortKind(a.sort) === sortKind(b.sort) &&
    x.query === y.query &&
    x.hasTodos === y.hasTodos &&
    x.shared === y.shared &&
    x.includeArchived === y.includeArchived &&
    earliestEdit(x.range, a.now) === earliestEdit(y.range, b.now) &&
    (!x.shared || sameSharing(a.shareCounts, b.shareCounts))
  );
}

/** Whether the head of the list follows from the records alone: a date sort, no query, and a
 *  library and filters that read no summary. */
function headFromRecords(input: ListFilterInput): boolean {
  const { kind } = input.library;
  return sortKind(input.sort) !== "title" && input.search.query.trim() === "" && !input.search.hasTodos && kind !== "tag" && kind !== "todo";
}

/** A first look at a large library under way: the head found from the records, the order's rows
 *  made for the first `at` notes. */
interface FirstLook {
  readonly input: ListFilterInput;
  readonly order: Order;
  head: ListItem[];
  readonly rows: Row[];
  readonly byKey: Map<string, Row>;
  at: number;
}

/** The rows a longer query can match: the scan's matches so far, then what it has not seen. */
function narrowed(scan: Scan): readonly Row[] {
  if (scanDone(scan)) return scan.hits.map((hit) => hit.row);
  const rows = scan.hits.map((hit) => hit.row);
  for (let at = scan.next; at < scan.candidates.length; at++) rows.push(scan.candidates[at]);
  return rows;
}

/** Brings the order up to new summaries of some notes, the snapshot being unchanged: answers the
 *  rows whose summary changed, and whether any of them moved (the order is then a new array). */
function refreshSome(order: Order, keys: Iterable<string>, lookup: SummaryLookup): { changed: Row[]; moved: boolean } {
  const compare = comparer(order);
  const placed: Row[] = [];
  const changed: Row[] = [];
  for (const key of keys) {
    const row = order.byKey.get(key);
    if (!row) continue;
    const entry = lookup(row.note);
    if (entry === row.entry) continue;
    changed.push(row);
    row.item = null;
    const field = fieldMayDiffer(order.kind, row, row.note, entry) ? fieldOf(order.kind, row.note, entry) : row.field;
    row.entry = entry;
    if (field !== row.field) {
      row.field = field;
      placed.push(row);
    }
  }
  if (placed.length > 0) {
    const moved = new Set(placed);
    const kept = order.rows.filter((row) => !moved.has(row));
    if (placed.length <= placeOneByOne) {
      for (const row of placed) insertSorted(kept, row, compare);
      order.rows = kept;
    } else order.rows = merge(kept, placed.sort(compare), compare);
  }
  return { changed, moved: placed.length > 0 };
}

function sameSharing(a: ShareCounts, b: ShareCounts): boolean {
  if (a === b) return true;
  for (const [key, count] of a) if (count > 0 !== (b.get(key) ?? 0) > 0) return false;
  for (const [key, count] of b) if (count > 0 !== (a.get(key) ?? 0) > 0) return false;
  return true;
}

function folded(row: Row, bodies: WeakMap<LocalNote, string>): string {
  // A previous summary stands in while the new one is made; the text to search is the body now.
  if (row.entry.body === row.note.body) return row.entry.folded();
  let text = bodies.get(row.note);
  if (text === undefined) {
    text = foldCase(row.note.body);
    bodies.set(row.note, text);
  }
  return text;
}

/**
 * A memoised `filterNotes` for one list: call it with the current input on every render; it
 * answers the same items as `filterNotes` would for the summaries the lookup gives, and the
 * same array while nothing it depends on changed. With a slice, an answer may hold only the
 * head of that list (`settled` false) until `advance` has finished the scan.
 */
export function createListFilter(options: ListFilterOptions = {}): ListFilter {
  const clock = options.clock ?? (() => performance.now());
  const clockEvery = options.rowsPerClockRead ?? 16;
  const orders = new Map<string, Order>();
  const bodies = new WeakMap<LocalNote, string>();
  let members: { rows: Row[]; order: Row[]; library: Library; search: SearchState; earliest: number | null; shareCounts: ShareCounts; stamp: number } | null = null;
  let stamps = 0;
  /** Bumped when rows' items changed in place (summaries landed): answers are made again. */
  let renewals = 0;
  let matched: { from: Row[]; byNeedle: Map<string, Scan>; last: string } | null = null;
  let result: { found: number; items: ListItem[]; renewals: number } | null = null;
  const made = new WeakMap<Scan | Row[], { found: number; items: ListItem[]; renewals: number }>();
  let current: { input: ListFilterInput; scan: Scan | null } | null = null;
  const firstLookFrom = options.firstLookFrom ?? 2000;
  let firstLook: FirstLook | null = null;

  /** Makes rows for the first look's next notes until the deadline; once every note has its row,
   *  the order is sorted and the look is over. */
  const look = (deadline: number): void => {
    const pending = firstLook;
    if (!pending) return;
    const { notes, lookup } = pending.input;
    while (pending.at < notes.length) {
      const index = pending.at++;
      const note = notes[index];
      const entry = lookup(note);
      const row: Row = { note, entry, index, field: fieldOf(pending.order.kind, note, entry), item: null, member: 0 };
      pending.rows.push(row);
      pending.byKey.set(note.key, row);
      if (pending.at % clockEvery === 0 && clock() >= deadline) return;
    }
    // The sort has a slice of its own when this one is spent.
    if (clock() >= deadline) return;
    const order = pending.order;
    order.rows = pending.rows.sort(comparer(order));
    order.byKey = pending.byKey;
    order.notes = notes;
    order.version = pending.input.version;
    firstLook = null;
  };

  /** The head with the summaries the lookup gives now, the same array while none changed. */
  const freshHead = (pending: FirstLook, input: ListFilterInput): ListItem[] => {
    let head: ListItem[] | null = null;
    pending.head.forEach((item, at) => {
      const summary = input.lookup(item.note).summary;
      if (summary === item.derived) return;
      head ??= [...pending.head];
      head[at] = { note: item.note, derived: summary, matches: 0 };
    });
    if (head) pending.head = head;
    return pending.head;
  };

  /** The head of a large library's list from the records alone, its first rows only looked up. */
  const beginFirstLook = (input: ListFilterInput, order: Order): ListItem[] => {
    const compare = comparer(order);
    const earliest = earliestEdit(input.search.range, input.now);
    const enough = input.slice!.firstRows;
    const best: Placed[] = [];
    input.notes.forEach((note, index) => {
      if (!passesFilters(note, noSummary, input.library, input.search, earliest, input.shareCounts)) return;
      const row: Placed = { note, index, field: instant(order.kind === "created" ? note.createdAt : note.updatedAt) };
      if (best.length >= enough && (enough === 0 || compare(best[best.length - 1], row) <= 0)) return;
      insertSorted(best, row, compare);
      if (best.length > enough) best.pop();
    });
    const head = best.map((row) => {
      const entry = input.lookup(row.note);
      return { note: row.note, derived: entry.summary, matches: 0 };
    });
    firstLook = { input, order, head, rows: [], byKey: new Map(), at: 0 };
    return head;
  };

  /** Scans on until the deadline or until `enough` matches are known. */
  const run = (scan: Scan, deadline: number, enough: number): void => {
    const { candidates, hits, needle } = scan;
    while (scan.next < candidates.length && hits.length < enough) {
      const row = candidates[scan.next++];
      const matches = countFolded(folded(row, bodies), needle);
      if (matches > 0) hits.push({ row, matches });
      if (scan.next % clockEvery === 0 && clock() >= deadline) return;
    }
  };

  const answer = (input: ListFilterInput): ListItem[] => {
    const kind = sortKind(input.sort);
    const liftPins = input.library.kind !== "trash";
    const name = `${kind}:${liftPins}`;
    let order = orders.get(name);
    if (!order) {
      order = { kind, liftPins, notes: null, version: undefined, rows: [], byKey: new Map() };
      orders.set(name, order);
    }
    if (firstLook) {
      // Asked again for the same list (other renders come meanwhile), the look goes on in slices
      // and its head takes summaries that landed; anything else (a new snapshot, a query, another
      // library or sort) drops it, and the order is made at once as for any first look.
      if (firstLook.order === order && sameList(firstLook.input, input)) {
        current = { input, scan: null };
        return freshHead(firstLook, input);
      }
      firstLook = null;
    }
    if (order.notes === null && input.slice && input.notes.length >= firstLookFrom && headFromRecords(input)) {
      current = { input, scan: null };
      return beginFirstLook(input, order);
    }
    // Only the order in use is kept up to date; another catches up when it is next used.
    const stale =
      order.notes !== input.notes || (input.version === undefined ? refreshNeeded(order, input) : order.version !== input.version);
    // Summaries that landed for some notes of the same snapshot: only those are looked at.
    const some =
      stale && order.notes === input.notes && order.version !== undefined && input.version !== undefined
        ? (input.changedSince?.(order.version) ?? null)
        : null;
    // Rows whose summary changed in their place: only they are filtered again.
    let renewed: Row[] | null = null;
    if (some) {
      const landed = refreshSome(order, some, input.lookup);
      if (landed.changed.length > 0) {
        if (landed.moved) order.rows = [...order.rows];
        else renewed = landed.changed;
      }
    } else if (stale && refresh(order, input.notes, input.lookup)) order.rows = [...order.rows];
    order.version = input.version;

    const earliest = earliestEdit(input.search.range, input.now);
    const search = input.search;
    const passes = (row: Row) => passesFilters(row.note, row.entry.summary, input.library, search, earliest, input.shareCounts);
    if (
      !members ||
      members.order !== order.rows ||
      !sameLibrary(members.library, input.library) ||
      members.library.kind !== input.library.kind ||
      members.search.hasTodos !== search.hasTodos ||
      members.search.shared !== search.shared ||
      members.search.includeArchived !== search.includeArchived ||
      members.earliest !== earliest ||
      // Share counts decide only the Shared filter, and only by being above 0: each share
      // list the list asks for brings a new map, most of them changing nothing here.
      (search.shared && !sameSharing(members.shareCounts, input.shareCounts))
    ) {
      const stamp = ++stamps;
      const rows: Row[] = [];
      for (const row of order.rows) {
        if (!passes(row)) continue;
        row.member = stamp;
        rows.push(row);
      }
      members = { rows, order: order.rows, library: input.library, search, earliest, shareCounts: input.shareCounts, stamp };
    } else if (renewed) {
      // A landing over thousands of notes changes a few: the rest keep their place, and the
      // query's scans stand unless a note joined or left.
      const stamp = members.stamp;
      let flipped = false;
      for (const row of renewed) {
        const now = passes(row);
        if (now === (row.member === stamp)) continue;
        flipped = true;
        row.member = now ? stamp : 0;
      }
      if (flipped) members = { ...members, rows: order.rows.filter((row) => row.member === stamp) };
      renewals++;
    }

    const needle = foldCase(search.query.trim());
    if (needle === "") {
      current = { input, scan: null };
      return items(members.rows, 0);
    }
    if (!matched || matched.from !== members.rows) matched = { from: members.rows, byNeedle: new Map(), last: "" };
    let scan = matched.byNeedle.get(needle);
    if (!scan) {
      // A longer query matches only where the shorter one did.
      const shorter = matched.last !== "" && needle.includes(matched.last) ? matched.byNeedle.get(matched.last) : undefined;
      scan = { needle, candidates: shorter ? narrowed(shorter) : members.rows, next: 0, hits: [] };
      // Typing back over a query (Backspace) meets the same queries again.
      if (matched.byNeedle.size >= keptQueries) matched.byNeedle.delete(matched.byNeedle.keys().next().value as string);
      matched.byNeedle.set(needle, scan);
    }
    matched.last = needle;
    current = { input, scan };
    if (input.slice) run(scan, clock() + input.slice.budgetMs, input.slice.firstRows);
    else run(scan, Number.POSITIVE_INFINITY, Number.POSITIVE_INFINITY);
    // While the scan goes on, a head already a screen long is answered as it was: nothing past
    // it is shown before the end, and every other render meanwhile (a key's own, a row measured)
    // would map thousands of matches again and render the rows anew for none of them.
    const shown = made.get(scan);
    if (input.slice && !scanDone(scan) && shown && shown.renewals === renewals && shown.found >= input.slice.firstRows) return (result = shown).items;
    return items(scan, scan.hits.length);
  };

  function items(source: Scan | Row[], found: number): ListItem[] {
    // Kept per source: a key's two renders (the field's value now, the list's query deferred)
    // ask for two queries in turn, and each answer would map every match again.
    const kept = made.get(source);
    if (kept && kept.found === found && kept.renewals === renewals) return (result = kept).items;
    const list = Array.isArray(source)
      ? source.map((row) => (row.item ??= { note: row.note, derived: row.entry.summary, matches: 0 }))
      : source.hits.map((hit) => (hit.item?.derived === hit.row.entry.summary ? hit.item : (hit.item = { note: hit.row.note, derived: hit.row.entry.summary, matches: hit.matches })));
    result = { found, items: list, renewals };
    made.set(source, result);
    return list;
  }

  const filter = answer as ListFilter;
  Object.defineProperties(filter, {
    settled: { get: () => firstLook === null && (!current?.scan || scanDone(current.scan)) },
    found: { get: () => (firstLook ? firstLook.head.length : current?.scan ? current.scan.hits.length : (result?.items.length ?? 0)) },
  });
  filter.advance = (budgetMs) => {
    if (firstLook) {
      look(clock() + budgetMs);
      return firstLook === null;
    }
    const scan = current?.scan;
    if (!scan) return true;
    run(scan, clock() + budgetMs, Number.POSITIVE_INFINITY);
    return scanDone(scan);
  };
  filter.complete = () => {
    if (!current) return [];
    if (firstLook) {
      look(Number.POSITIVE_INFINITY);
      return answer(current.input);
    }
    const scan = current.scan;
    if (!scan) return result?.items ?? [];
    run(scan, Number.POSITIVE_INFINITY, Number.POSITIVE_INFINITY);
    return items(scan, scan.hits.length);
  };
  return filter;

  function refreshNeeded(order: Order, input: ListFilterInput): boolean {
    // New summaries land without a new snapshot: look again when any lookup answers differently.
    for (const note of input.notes) {
      const row = order.byKey.get(note.key);
      if (!row || row.entry !== input.lookup(note)) return true;
    }
    return false;
  }
}
