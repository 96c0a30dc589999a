// One note's editor while its surface shows it: when typing reaches the store, the typing
// flag, remote texts, and what is remembered of the note when the editor goes.
import { syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { closeSearchPanel, findNext, findPrevious, openSearchPanel, search, searchPanelOpen, setSearchQuery } from "@codemirror/search";
import { Annotation, EditorSelection, Text, Transaction, type ChangeSet, type EditorState, type StateEffect } from "@codemirror/state";
import { EditorView, type ViewUpdate } from "@codemirror/view";
import { toBase64 } from "lib0/buffer";
import * as Y from "yjs";
import { liveEditorExtensions, resolveCommentAnchor, resolveCommentAnchors, type LiveBinding } from "../../collab/index.ts";
import { changedRange } from "../../collab/text-diff.ts";
import {
  createMarkdownEditor,
  editorPreferencesField,
  highlightLayers,
  insertMention,
  insertNoteLink,
  mentionPickerExtension,
  noteLinkPickerExtension,
  refreshBlockAppearance,
  runMarkdownCommand,
  setEditorKeyBindings,
  setEditorPreferences,
  setHighlightLayer,
  setMembers,
  systemAppearance,
  type Appearance,
  type FormatState,
  type MarkdownCommand,
  type Member,
  type NoteCandidate,
} from "../../editor/index.ts";
import type { WikiLinkParts } from "../../model/index.ts";
import { onPageExit } from "../../shell/page-exit.ts";
import { findPosition, findQuery, type FindPosition } from "./find-position.ts";
import { planRemoteText } from "./remote-text.ts";
import { deferTeardown, refocusKeys, unsentTexts, viewMemory, type ViewMemory } from "./surface-memory.ts";

export const commitDelayMs = 250;
export const typingOffMs = 1200;

export const surfacePlaceholder = "Start with a title. Markdown works as you type: # for headings, - [ ] for todos, #tag to file it.";

/** A comment's place: offsets in a note that is not live, shared-text positions in a live one. */
export type CommentAnchor = { from: number; to: number } | { start: string; end: string };

export interface CommentMark {
  from: number;
  to: number;
  id: string;
  anchor?: CommentAnchor | null;
  className: string;
}

export interface SurfaceProps {
  noteKey: string;
  body: string;
  readOnly?: boolean;
  live?: LiveBinding | null;
  hideMarkdown?: boolean;
  typewriter?: boolean;
  keyBindings?: Readonly<Record<string, string | null>>;
  /** Asked when the note-link picker opens. */
  noteSuggestions?: () => readonly NoteCandidate[];
  mentionMembers?: readonly Member[];
  commentMarks?: readonly CommentMark[];
  focusRequest?: number;
  find?: string | null;
  appearance?: () => Appearance;
  onChange?: (noteKey: string, text: string) => void;
  onTyping?: (typing: boolean) => void;
  onFind?: (position: FindPosition) => void;
  onFormatState?: (state: FormatState) => void;
  onLiveHandoff?: (noteKey: string, base: string, local: string) => void;
  onConflictCopy?: (noteKey: string, text: string) => void;
  subscribeRemote?: (listener: (noteKey: string, text: string) => void) => () => void;
  onOpenTag?: (tag: string) => void;
  onOpenWikiLink?: (link: WikiLinkParts) => void;
  onOpenLink?: (url: string) => void;
  onActivateComment?: (threadId: string) => void;
}

/**
 * The editor state of a note a surface left, kept by that surface: a return to the note finds
 * its text split and parsed, which on a long note is most of what building its editor costs
 * before the first frame. Its extensions reach the editor that holds it through `owner`.
 */
export interface KeptState {
  noteKey: string;
  readOnly: boolean;
  /** The note's text as handed to the store at leaving: taken up again only while the store still has it. */
  text: string;
  state: EditorState;
  owner: { current: MountedEditor };
  /** The key bindings the state was last given. */
  keyBindings: SurfaceProps["keyBindings"];
}

/**
 * A surface's kept states: the note left last and, while a switch is under way, the one being
 * left, so that going back and forth between two notes always finds the other one kept.
 */
export class KeptStates {
  private readonly states: KeptState[] = [];

  keep(state: KeptState): void {
    const others = this.states.filter((kept) => kept.noteKey !== state.noteKey);
    this.states.splice(0, this.states.length, ...others.slice(-1), state);
  }

  /** Takes the note's kept state out (a state is taken up once; one not taken up is dropped). */
  take(noteKey: string): KeptState | undefined {
    const index = this.states.findIndex((kept) => kept.noteKey === noteKey);
    return index < 0 ? undefined : this.states.splice(index, 1)[0];
  }
}

const remoteText = Annotation.define<true>();
const userEdits = ["input", "delete", "move", "undo", "redo"];

function encodePosition(ytext: Y.Text, index: number, assoc: number): string {
  return toBase64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(ytext, index, assoc)));
}

/** Editors whose hand-on waits while it is held, or null when it is not. */
let heldCommits: Set<MountedEditor> | null = null;

/**
 * Holds every editor's hand-on of its typing to the store until `flush` (tests: on a busy
 * machine the 250 ms wait can run out between two keys, which steady typing never lets it).
 * A remote text still merges and commits as it does without the hold.
 */
export function holdCommits(): { flush(): void; release(): void } {
  const held = (heldCommits ??= new Set());
  const flush = () => {
    for (const editor of [...held]) editor.commit();
  };
  return {
    flush,
    release: () => {
      flush();
      if (heldCommits === held) heldCommits = null;
    },
  };
}

export class MountedEditor {
  readonly view: EditorView;
  readonly noteKey: string;
  readonly live: LiveBinding | null;
  private lastCommitted: string;
  // Whether the text may differ from `lastCommitted`: reading a long note out to compare it
  // costs milliseconds that a switch of note would pay before its first frame.
  private changed = false;
  // The editor's text at the last commit and the changes made since, or null where that text is
  // not known as a string: a commit lays the changes over it rather than reading the whole long
  // note out of the editor, whose pieces the first reader would then have to join up.
  private committedText: string | null;
  private sinceCommit: ChangeSet | null = null;
  private commitTimer: ReturnType<typeof setTimeout> | null = null;
  private typingTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly cleanups: (() => void)[] = [];
  private scrollHold: ((update: ViewUpdate) => void) | null = null;

  // What the extensions call into: this editor, or the one that took up its kept state.
  private readonly owner: { current: MountedEditor };
  private readonly readOnly: boolean;
  private keyBindings: SurfaceProps["keyBindings"];

  constructor(
    parent: HTMLElement,
    private readonly props: () => SurfaceProps,
    private readonly kept: KeptStates = new KeptStates(),
  ) {
    const initial = props();
    this.noteKey = initial.noteKey;
    this.live = initial.live ?? null;
    this.readOnly = initial.readOnly ?? false;
    const live = this.live;
    this.lastCommitted = initial.body;
    // The editor splits at any line break and joins with "\n": only then is its text the body.
    this.committedText = live || initial.body.includes("\r") ? null : initial.body;
    const memory = viewMemory.get(this.noteKey);
    const scroll = memory?.scroll ? { scrollTo: memory.scroll } : {};
    const taken = kept.take(this.noteKey);
    if (!live && taken && taken.readOnly === this.readOnly && taken.text === initial.body) {
      this.owner = taken.owner;
      this.owner.current = this;
      this.view = new EditorView({ parent, state: taken.state, ...scroll });
      // What changed while the note was away.
      this.keyBindings = taken.keyBindings;
      const hideMarkdown = initial.hideMarkdown ?? true;
      const typewriter = initial.typewriter ?? false;
      const held = taken.state.field(editorPreferencesField);
      if (held.hideMarkdown !== hideMarkdown || held.typewriter !== typewriter) this.setPreferences(hideMarkdown, typewriter);
      if (initial.keyBindings && initial.keyBindings !== taken.keyBindings) this.setKeyBindings(initial.keyBindings);
    } else {
      this.owner = { current: this };
      this.keyBindings = initial.keyBindings;
      // A note turning live keeps the undo steps of the editor it replaces.
      this.view = this.create(parent, initial, memory, scroll, live ? taken?.state : undefined);
    }
    if (memory) this.restoreScroll(memory);
    if (refocusKeys.delete(this.noteKey)) this.view.focus();
    if (live) {
      const unsent = unsentTexts.get(this.noteKey);
      if (unsent) {
        unsentTexts.delete(this.noteKey);
        initial.onLiveHandoff?.(this.noteKey, unsent.base, unsent.local);
      }
    } else {
      const unsubscribe = initial.subscribeRemote?.((key, text) => {
        if (key === this.noteKey) this.remote(text);
      });
      if (unsubscribe) this.cleanups.push(unsubscribe);
    }
    // Reloads and window closes unmount nothing: hand the typing over before the page goes.
    this.cleanups.push(onPageExit(() => this.commit(), { phase: "commit" }));
  }

  private create(parent: HTMLElement, initial: SurfaceProps, memory: ViewMemory | undefined, scroll: { scrollTo?: StateEffect<unknown> }, historyFrom?: EditorState): EditorView {
    const live = this.live;
    const owner = this.owner;
    // Split as the editor splits a text, so positions are clamped to the editor's length.
    const doc = Text.of((live ? live.ytext.toString() : initial.body).split(/\r\n?|\n/));
    // The remembered selection and scroll go in with the editor: set afterwards, each would
    // cost an update of a freshly built long note before its first frame.
    const clamp = (pos: number) => Math.max(0, Math.min(doc.length, pos));
    const props = () => owner.current.props();
    return createMarkdownEditor({
      parent,
      doc,
      ...(historyFrom ? { historyFrom } : {}),
      selection: memory ? EditorSelection.single(clamp(memory.anchor), clamp(memory.head)) : EditorSelection.single(doc.length),
      ...scroll,
      readOnly: this.readOnly,
      history: !live,
      preferences: { hideMarkdown: initial.hideMarkdown ?? true, typewriter: initial.typewriter ?? false },
      ...(initial.keyBindings ? { keyBindings: initial.keyBindings } : {}),
      placeholder: surfacePlaceholder,
      host: {
        appearance: () => props().appearance?.() ?? systemAppearance(),
        onOpenTag: (tag) => props().onOpenTag?.(tag),
        onOpenWikiLink: (link) => props().onOpenWikiLink?.(link),
        onOpenLink: (url) => props().onOpenLink?.(url),
      },
      onFormatState: (state) => props().onFormatState?.(state),
      formatStateAtStart: true,
      extensions: [
        live ? liveEditorExtensions(live) : [],
        noteLinkPickerExtension({ notes: () => props().noteSuggestions?.() ?? [] }),
        mentionPickerExtension(),
        highlightLayers({ onActivate: (layer, id) => layer === "comments" && props().onActivateComment?.(id) }),
        // Search runs without any search interface: the screen has its own find bar.
        search({ createPanel: () => ({ dom: document.createElement("div") }) }),
        // An editor left behind (its teardown waits for a frame) must not reach the one that
        // took up its state.
        EditorView.updateListener.of((update) => {
          if (update.view === owner.current.view) owner.current.updated(update);
        }),
      ],
    });
  }

  private restoreScroll(memory: ViewMemory): void {
    const { view } = this;
    if (memory.scroll) {
      // The editor applies it in its first measure, on the next animation frame, and keeps
      // that line in place while it measures the lines around it.
      this.holdScroll(memory.scroll);
      return;
    }
    requestAnimationFrame(() => {
      if (view.dom.isConnected) view.scrollDOM.scrollTop = memory.scrollTop;
    });
  }

  // Until the parser has reached the end, each of its steps turns estimated lines above the
  // restored one into headings, widgets and shrunk blank lines of other heights, and the
  // editor's own correction lands a little off: put the line back after each step, until
  // the reader scrolls, types or clicks, or the text changes.
  private holdScroll(snapshot: StateEffect<unknown>): void {
    const { view } = this;
    if (syntaxTreeAvailable(view.state)) return;
    const events = ["wheel", "touchstart", "pointerdown", "keydown"];
    const release = () => {
      this.scrollHold = null;
      for (const name of events) view.scrollDOM.removeEventListener(name, release, true);
    };
    for (const name of events) view.scrollDOM.addEventListener(name, release, { capture: true, passive: true });
    this.cleanups.push(release);
    let pending = false;
    this.scrollHold = (update) => {
      if (update.docChanged) return release();
      if (syntaxTree(update.startState) === syntaxTree(update.state)) return;
      if (syntaxTreeAvailable(update.state)) release();
      if (pending) return;
      pending = true;
      queueMicrotask(() => {
        pending = false;
        if (view.dom.isConnected) view.dispatch({ effects: snapshot });
      });
    };
  }

  private updated(update: ViewUpdate): void {
    this.scrollHold?.(update);
    if (update.docChanged) {
      this.changed = true;
      if (this.committedText !== null) this.sinceCommit = this.sinceCommit ? this.sinceCommit.compose(update.changes) : update.changes;
    }
    if (update.docChanged && !update.transactions.some((tr) => tr.annotation(remoteText))) {
      const typed = update.transactions.some((tr) => tr.docChanged && userEdits.some((event) => tr.isUserEvent(event)));
      if (typed) {
        this.scheduleCommit(commitDelayMs);
        this.props().onTyping?.(true);
        if (this.typingTimer !== null) clearTimeout(this.typingTimer);
        this.typingTimer = setTimeout(() => {
          this.typingTimer = null;
          this.props().onTyping?.(false);
        }, typingOffMs);
      } else this.scheduleCommit(0);
    }
    if ((update.docChanged || update.selectionSet) && this.props().find != null) this.reportFind();
  }

  private scheduleCommit(delay: number): void {
    if (this.commitTimer !== null) clearTimeout(this.commitTimer);
    this.commitTimer = null;
    if (heldCommits) return void heldCommits.add(this);
    this.commitTimer = setTimeout(() => this.commit(), delay);
  }

  /** Hands the editor's text to the store unless it is what the store already has. */
  commit(): void {
    if (this.commitTimer !== null) clearTimeout(this.commitTimer);
    this.commitTimer = null;
    heldCommits?.delete(this);
    if (this.live || !this.changed) return;
    const text = this.textNow();
    this.changed = false;
    if (text === this.lastCommitted) return;
    this.lastCommitted = text;
    this.props().onChange?.(this.noteKey, text);
  }

  /** The editor's text, laid over the last committed text where that is known; remembered as committed. */
  private textNow(): string {
    const { doc } = this.view.state;
    const base = this.committedText;
    const changes = this.sinceCommit;
    let text: string | null = null;
    if (base !== null && (changes === null || changes.length === base.length)) {
      if (changes === null) text = base;
      else {
        let laid = "";
        let at = 0;
        changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
          laid += base.slice(at, fromA) + inserted.toString();
          at = toA;
        });
        text = laid + base.slice(at);
      }
    }
    if (text === null || text.length !== doc.length) text = doc.toString();
    this.committedText = text;
    this.sinceCommit = null;
    return text;
  }

  // Only the changed middle is replaced, so the caret and scroll stay where they were.
  private show(text: string): void {
    const old = this.view.state.doc.toString();
    const range = changedRange(old, text);
    if (!range) return;
    this.view.dispatch({
      changes: { from: range.from, to: range.oldEnd, insert: text.slice(range.from, range.newEnd) },
      annotations: [remoteText.of(true), Transaction.addToHistory.of(false)],
    });
  }

  private remote(text: string): void {
    const ours = this.view.state.doc.toString();
    const plan = planRemoteText(this.lastCommitted, ours, text);
    if (this.commitTimer !== null) clearTimeout(this.commitTimer);
    this.commitTimer = null;
    this.show(plan.text);
    // Read out whole at the next commit.
    this.committedText = null;
    this.sinceCommit = null;
    // The store holds the remote text now, which the editor's may not be.
    this.lastCommitted = text;
    this.changed = true;
    if (plan.kind === "merge") this.commit();
    else if (plan.kind === "conflict") this.props().onConflictCopy?.(this.noteKey, plan.copy);
  }

  destroy(): void {
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    const { view } = this;
    if (view.hasFocus) refocusKeys.add(this.noteKey);
    if (!this.live) {
      const text = this.changed ? view.state.doc.toString() : this.lastCommitted;
      if (text === this.lastCommitted) unsentTexts.delete(this.noteKey);
      else unsentTexts.set(this.noteKey, { base: this.lastCommitted, local: text });
    }
    this.commit();
    this.handOverPastLive();
    if (this.typingTimer !== null) clearTimeout(this.typingTimer);
    this.typingTimer = null;
    this.props().onTyping?.(false);
    const { anchor, head } = view.state.selection.main;
    viewMemory.set(this.noteKey, { anchor, head, scrollTop: view.scrollDOM.scrollTop, scroll: view.scrollSnapshot() });
    if (!this.live) {
      this.kept.keep({ noteKey: this.noteKey, readOnly: this.readOnly, text: this.lastCommitted, state: view.state, owner: this.owner, keyBindings: this.keyBindings });
    }
    // The next note's editor is built in this task: taking a long note's editor apart can wait
    // until that one has been drawn.
    view.dom.remove();
    deferTeardown(() => view.destroy());
  }

  /**
   * A live session that ends (denied, signed out) mirrors its text into the store once; keys typed
   * in the live editor before it is rebuilt without the session are in no store yet. When the
   * same note's editor is rebuilt without that session, they are handed over here.
   */
  private handOverPastLive(): void {
    const live = this.live;
    const next = this.props();
    if (!live || this.readOnly || next.noteKey !== this.noteKey || next.live?.session === live.session) return;
    const text = this.view.state.doc.toString();
    if (text !== next.body) next.onChange?.(this.noteKey, text);
  }

  // --- changes of the surface's properties while mounted ---

  setCommentMarks(marks: readonly CommentMark[]): void {
    // In a live note the anchors win; resolved together, the shared text is counted once.
    const live = this.live;
    const anchors: { start: string; end: string }[] = [];
    const at = new Map<CommentMark, number>();
    if (live) {
      for (const mark of marks) {
        if (!mark.anchor || !("start" in mark.anchor)) continue;
        at.set(mark, anchors.length);
        anchors.push(mark.anchor);
      }
    }
    const places = live && anchors.length ? resolveCommentAnchors(live.ytext, anchors) : [];
    const resolved = marks.map((mark) => {
      const index = at.get(mark);
      const place = index === undefined ? null : places[index];
      return { from: place?.from ?? mark.from, to: place?.to ?? mark.to, id: mark.id, className: mark.className };
    });
    setHighlightLayer(this.view, "comments", { marks: resolved });
  }

  setMembers(people: readonly Member[]): void {
    setMembers(this.view, people);
  }

  setKeyBindings(bindings: Readonly<Record<string, string | null>>): void {
    this.keyBindings = bindings;
    setEditorKeyBindings(this.view, bindings);
  }

  /** Redraws the diagrams when the appearance changed since they were drawn. */
  refreshAppearance(): void {
    refreshBlockAppearance(this.view);
  }

  setPreferences(hideMarkdown: boolean, typewriter: boolean): void {
    setEditorPreferences(this.view, { hideMarkdown, typewriter });
  }

  /** Focuses the editor; a new note's bare heading mark gets the caret after it. */
  requestFocus(): void {
    const { view } = this;
    view.focus();
    const first = view.state.doc.line(1);
    if (/^#{1,6} ?$/.test(first.text)) view.dispatch({ selection: EditorSelection.cursor(first.to) });
  }

  /** Sets the find query, jumping to a match when asked; null closes the search. */
  setFind(text: string | null, jump: boolean): void {
    const { view } = this;
    if (text === null) {
      closeSearchPanel(view);
      return;
    }
    if (!searchPanelOpen(view.state)) openSearchPanel(view);
    view.dispatch({ effects: setSearchQuery.of(findQuery(text)) });
    if (jump && text !== "") {
      const before = view.state.selection;
      findNext(view);
      if (view.state.selection.eq(before)) findPrevious(view);
    }
    this.reportFind();
  }

  reportFind(): void {
    const text = this.props().find;
    if (text == null) return;
    this.props().onFind?.(findPosition(this.view.state, findQuery(text)));
  }

  findNext(): void {
    findNext(this.view);
    this.reportFind();
  }

  findPrevious(): void {
    findPrevious(this.view);
    this.reportFind();
  }

  // --- the imperative handle ---

  selectedText(): string {
    const { from, to } = this.view.state.selection.main;
    return this.view.state.sliceDoc(from, to);
  }

  commentTarget(): { quote: string; anchor: CommentAnchor } | null {
    const { from, to, empty } = this.view.state.selection.main;
    if (empty) return null;
    const quote = this.view.state.sliceDoc(from, to);
    if (!this.live) return { quote, anchor: { from, to } };
    const { ytext } = this.live;
    // The start stays with the character after it, the end with the one before it.
    return { quote, anchor: { start: encodePosition(ytext, from, 0), end: encodePosition(ytext, to, -1) } };
  }

  resolveAnchor(anchor: CommentAnchor): { from: number; to: number } | null {
    if (!this.live || !("start" in anchor)) return null;
    return resolveCommentAnchor(this.live.ytext, anchor);
  }

  reveal(from: number, to: number): void {
    const length = this.view.state.doc.length;
    const clamp = (pos: number) => Math.max(0, Math.min(length, Math.trunc(pos) || 0));
    const start = clamp(from);
    this.view.dispatch({
      selection: EditorSelection.range(start, clamp(to)),
      effects: EditorView.scrollIntoView(start, { y: "center" }),
    });
  }

  run(command: MarkdownCommand): boolean {
    return runMarkdownCommand(this.view, command);
  }

  insertNoteLink(): boolean {
    return insertNoteLink(this.view);
  }

  insertMention(): boolean {
    return insertMention(this.view);
  }
}
