// The sidebar's counts and tag tree kept up to date note by note: when some notes change (an
// edit, a pull, summaries landing while the first pass goes on) only their differences are
// applied, instead of counting every note and walking every tag again. It answers what
// `libraryCounts` and `buildTagTree` answer for the same notes.
import { tagKey, type NoteSummary } from "../../model";
import type { LocalNote } from "../../store";
import { titleCollator } from "./filter-notes";
import { isUnread, type LibraryCounts } from "./library-filter";
import type { TagNode, TagSort } from "./tag-tree";

type Summary = Pick<NoteSummary, "tags" | "todos">;

interface Building {
  readonly parent: Building | null;
  readonly key: string;
  readonly children: Map<string, Building>;
  /** Notes tagged exactly this path, and this path or below it. */
  readonly own: Set<string>;
  readonly all: Set<string>;
  /** The earliest note in the store's order that reaches the node names it, as the first to
   *  create it in a fresh build; null while that must be looked for again. */
  namedBy: Member | null;
  name: string;
  namedStep: number;
}

/** A node a note reaches, spelled as the note's first tag through it spells it, and the
 *  how-manieth node of the note it was. */
interface Reach {
  readonly node: Building;
  own: boolean;
  readonly name: string;
  readonly step: number;
}

interface Member {
  note: LocalNote;
  summary: Summary;
  /** Place in the store's snapshot. */
  index: number;
  /** The last update that saw the note. */
  seen: number;
  /** The counts the note adds to. */
  counted: Counted;
  /** The tags it counts with (none in the Trash or Archive), and the nodes they reach. */
  tags: readonly string[];
  reach: Reach[];
}

type Counted = { readonly [K in keyof LibraryCounts]: 0 | 1 };

const none: Counted = { notes: 0, todo: 0, inboxUnread: 0, archive: 0, trash: 0 };

// Every part a note can have, made once: a note's part is then compared by identity.
const inTrash: Counted = { ...none, trash: 1 };
const archived: readonly Counted[] = [0, 1].map((inboxUnread) => ({ ...none, archive: 1, inboxUnread: inboxUnread as 0 | 1 }));
const listed: readonly (readonly Counted[])[] = [0, 1].map((inboxUnread) =>
  [0, 1].map((todo) => ({ ...none, notes: 1, inboxUnread: inboxUnread as 0 | 1, todo: todo as 0 | 1 })),
);

/** A note's part of `libraryCounts`. */
function countedOf(note: LocalNote, summary: Summary): Counted {
  if (note.pending.delete) return none;
  if (note.trashed) return inTrash;
  const unread = isUnread(note) ? 1 : 0;
  if (note.archived) return archived[unread];
  return listed[unread][summary.todos.total > summary.todos.done ? 1 : 0];
}

const countKeys = Object.keys(none) as (keyof LibraryCounts)[];

export class LibraryIndex {
  private readonly members = new Map<string, Member>();
  private readonly top = new Map<string, Building>();
  private readonly segmentKeys = new Map<string, string>();
  private totals: LibraryCounts = { notes: 0, todo: 0, inboxUnread: 0, archive: 0, trash: 0 };
  private generation = 0;
  private notes: readonly LocalNote[] | null = null;
  /** Nodes whose name may have changed. */
  private readonly unnamed = new Set<Building>();
  /** Counts changes to the tree; the built tree is of `built.edits`. */
  private treeEdits = 0;
  private built: { sort: string; edits: number; nodes: TagNode[] } | null = null;
  /** The notes a first look is taking in a slice at a time, and how many of them it has. */
  private growing: { notes: readonly LocalNote[]; taken: number } | null = null;

  /** Brings the index up to the notes and their summaries; answers whether anything changed.
   *  `changed`, when the notes are those of the last update, names the only notes whose
   *  summaries may differ (summaries landed), and only those are looked at. */
  update(notes: readonly LocalNote[], summaryOf: (note: LocalNote) => Summary, changed?: Iterable<string> | null): boolean {
    if (changed && notes === this.notes) return this.updateSome(changed, summaryOf);
    this.growing = null;
    const generation = ++this.generation;
    const edits = this.treeEdits;
    let counts: LibraryCounts | null = null;
    let lastIndex = -1;
    let inOrder = true;
    let known = 0;
    const reaching: Member[] = [];
    notes.forEach((note, index) => {
      const summary = summaryOf(note);
      let member = this.members.get(note.key);
      if (member) {
        known++;
        if (member.index < lastIndex) inOrder = false;
        lastIndex = member.index;
        member.index = index;
        member.seen = generation;
        if (member.note === note && member.summary === summary) return;
      } else {
        member = { note, summary, index, seen: generation, counted: none, tags: [], reach: [] };
        this.members.set(note.key, member);
      }
      counts = this.apply(member, note, summary, counts, reaching);
    });
    if (known < this.members.size) {
      for (const [key, member] of this.members) {
        if (member.seen === generation) continue;
        counts = this.recount(counts, member.counted, none);
        this.unreach(member);
        this.members.delete(key);
      }
    }
    // Reordered notes may spell any node differently, and order its siblings differently.
    if (!inOrder) {
      for (const node of this.walk()) this.unnamed.add(node);
      this.treeEdits++;
    } else this.nameBy(reaching);
    if (counts !== null) this.totals = counts;
    const first = this.notes === null;
    this.notes = notes;
    return first || counts !== null || this.treeEdits !== edits;
  }

  /** A first look at many notes, a slice at a time: answers as `update(notes.slice(0, to))`.
   *  When the last call took in the notes before `from` of the same array, only the notes from
   *  `from` on are taken in, and of the earlier ones those `changed` names (summaries landed
   *  since): walking every note taken so far again at each slice made the first look over
   *  10,000 notes walk them dozens of times. */
  grow(notes: readonly LocalNote[], from: number, to: number, summaryOf: (note: LocalNote) => Summary, changed: Iterable<string> | null): boolean {
    const growing = this.growing;
    const fresh = notes.slice(from, to);
    if (changed === null || growing?.notes !== notes || growing.taken !== from || fresh.some((note) => this.members.has(note.key))) {
      const any = this.update(notes.slice(0, to), summaryOf);
      this.growing = { notes, taken: to };
      return any;
    }
    const edits = this.treeEdits;
    const landed = this.updateSome(changed, summaryOf);
    let counts: LibraryCounts | null = null;
    const reaching: Member[] = [];
    fresh.forEach((note, at) => {
      const summary = summaryOf(note);
      const member: Member = { note, summary, index: from + at, seen: this.generation, counted: none, tags: [], reach: [] };
      this.members.set(note.key, member);
      counts = this.apply(member, note, summary, counts, reaching);
    });
    this.nameBy(reaching);
    if (counts !== null) this.totals = counts;
    this.growing = { notes, taken: to };
    // Only once every note is in may a later update name just the changed ones.
    if (to === notes.length) this.notes = notes;
    return landed || counts !== null || this.treeEdits !== edits;
  }

  private updateSome(keys: Iterable<string>, summaryOf: (note: LocalNote) => Summary): boolean {
    const edits = this.treeEdits;
    let counts: LibraryCounts | null = null;
    const reaching: Member[] = [];
    for (const key of keys) {
      const member = this.members.get(key);
      if (!member) continue;
      const summary = summaryOf(member.note);
      if (summary !== member.summary) counts = this.apply(member, member.note, summary, counts, reaching);
    }
    this.nameBy(reaching);
    if (counts !== null) this.totals = counts;
    return counts !== null || this.treeEdits !== edits;
  }

  /** Takes a note's new record or summary into the counts and the tree. */
  private apply(member: Member, note: LocalNote, summary: Summary, counts: LibraryCounts | null, reaching: Member[]): LibraryCounts | null {
    member.note = note;
    member.summary = summary;
    const counted = countedOf(note, summary);
    if (counted !== member.counted) counts = this.recount(counts, member.counted, counted);
    member.counted = counted;
    const tags = countsTags(note) ? summary.tags : [];
    if (!sameTags(tags, member.tags)) {
      this.unreach(member);
      this.reachFor(member, tags);
      if (member.reach.length > 0) reaching.push(member);
    }
    return counts;
  }

  /** Lets notes that reached nodes name them when they come first; only once every place is
   *  current, as a note may come before a node's namer. */
  private nameBy(reaching: readonly Member[]): void {
    for (const member of reaching) {
      for (const reach of member.reach) {
        const node = reach.node;
        if (this.unnamed.has(node)) continue;
        if (node.namedBy === null) this.unnamed.add(node);
        else if (member.index < node.namedBy.index) name(node, member, reach);
      }
    }
  }

  /** The counts, the same object while they stay. */
  get counts(): LibraryCounts {
    return this.totals;
  }

  /** The tag tree, the same array while it and the sort stay. */
  tagTree(sort: TagSort | string): TagNode[] {
    const order = sort === "count" ? "count" : "name";
    if (this.built && this.built.sort === order && this.built.edits === this.treeEdits) return this.built.nodes;
    for (const node of this.unnamed) this.rename(node);
    this.unnamed.clear();
    this.built = { sort: order, edits: this.treeEdits, nodes: finish(this.top, "", order) };
    return this.built.nodes;
  }

  private recount(counts: LibraryCounts | null, was: Counted, now: Counted): LibraryCounts {
    const next = counts ?? { ...this.totals };
    for (const key of countKeys) next[key] += now[key] - was[key];
    return next;
  }

  private keyOf(segment: string): string {
    let key = this.segmentKeys.get(segment);
    if (key === undefined) this.segmentKeys.set(segment, (key = tagKey(segment)));
    return key;
  }

  /** Adds the member's note to the nodes of these tags. */
  private reachFor(member: Member, tags: readonly string[]): void {
    const key = member.note.key;
    member.tags = tags;
    if (tags.length === 0) return;
    const reach = member.reach;
    for (const tag of tags) {
      const segments = tag.split("/").filter((segment) => segment.trim() !== "");
      let level = this.top;
      let parent: Building | null = null;
      for (let at = 0; at < segments.length; at++) {
        const segment = segments[at];
        const segmentKey = this.keyOf(segment);
        let node = level.get(segmentKey);
        if (!node) {
          node = { parent, key: segmentKey, children: new Map(), own: new Set(), all: new Set(), namedBy: member, name: segment, namedStep: reach.length };
          level.set(segmentKey, node);
        }
        // A note reaches few nodes: a list is quicker than a map.
        let reached = reach.find((r) => r.node === node);
        if (!reached) {
          reached = { node, own: false, name: segment, step: reach.length };
          reach.push(reached);
          node.all.add(key);
        }
        if (at === segments.length - 1 && !reached.own) {
          reached.own = true;
          node.own.add(key);
        }
        parent = node;
        level = node.children;
      }
    }
    if (reach.length > 0) this.treeEdits++;
  }

  /** Takes the member's note out of every node it reached; nodes left without notes go. */
  private unreach(member: Member): void {
    const key = member.note.key;
    const reach = member.reach;
    member.tags = [];
    member.reach = [];
    if (reach.length === 0) return;
    this.treeEdits++;
    for (const { node } of reach) {
      node.all.delete(key);
      node.own.delete(key);
      if (node.all.size === 0) {
        (node.parent ? node.parent.children : this.top).delete(node.key);
        this.unnamed.delete(node);
      } else if (node.namedBy === member) {
        node.namedBy = null;
        this.unnamed.add(node);
      }
    }
  }

  /** Looks for the node's earliest note again. */
  private rename(node: Building): void {
    let first: Member | null = null;
    for (const key of node.all) {
      const member = this.members.get(key);
      if (member && (first === null || member.index < first.index)) first = member;
    }
    const reach = first?.reach.find((r) => r.node === node);
    if (first && reach) name(node, first, reach);
  }

  private *walk(level: Map<string, Building> = this.top): Generator<Building> {
    for (const node of level.values()) {
      yield node;
      yield* this.walk(node.children);
    }
  }
}

function countsTags(note: LocalNote): boolean {
  return !note.trashed && !note.archived && !note.pending.delete;
}

function sameTags(a: readonly string[], b: readonly string[]): boolean {
  return a === b || (a.length === b.length && a.every((tag, at) => tag === b[at]));
}

function name(node: Building, member: Member, reach: Reach): void {
  node.namedBy = member;
  node.name = reach.name;
  node.namedStep = reach.step;
}

/** Where a fresh build would have made the node: at its namer's place, its namer's how-manieth node. */
function madeAt(node: Building): [number, number] {
  return [node.namedBy?.index ?? Number.POSITIVE_INFINITY, node.namedStep];
}

function finish(level: Map<string, Building>, parentPath: string, sort: TagSort): TagNode[] {
  const nodes = [...level.values()].map((node) => {
    const path = parentPath === "" ? node.name : `${parentPath}/${node.name}`;
    const [index, step] = madeAt(node);
    return { index, step, node: { path, name: node.name, count: node.own.size, total: node.all.size, children: finish(node.children, path, sort) } };
  });
  // Ties keep the order a fresh build makes the nodes in.
  nodes.sort(
    (a, b) =>
      (sort === "count" ? b.node.total - a.node.total : 0) || titleCollator.compare(a.node.name, b.node.name) || a.index - b.index || a.step - b.step,
  );
  return nodes.map((entry) => entry.node);
}
