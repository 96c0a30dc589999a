// What the note-link and mention pickers share: the completion popup without icons in ranked
// order, Tab to accept, the announcement of what it offers, and its look.
import {
  acceptCompletion,
  autocompletion,
  completionStatus,
  currentCompletions,
  pickedCompletion,
  type Completion,
} from "@codemirror/autocomplete";
import { isolateHistory } from "@codemirror/commands";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, Facet, Prec, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, keymap, runScopeHandlers, type ViewUpdate } from "@codemirror/view";
import { cssVar } from "./css-var";

export type PickerOptionKind = "note" | "new-note" | "person";

// Where no picker opens: code, addresses and markup the note shows as written.
const excludedNodes = new Set([
  "InlineCode",
  "FencedCode",
  "CodeBlock",
  "CodeText",
  "URL",
  "Autolink",
  "HTMLBlock",
  "HTMLTag",
  "Comment",
  "CommentBlock",
]);

/** Whether `pos` lies in code, a URL, an autolink or HTML, on the tree parsed within 50 ms. */
export function inPickerExclusion(state: EditorState, pos: number): boolean {
  const tree = ensureSyntaxTree(state, pos, 50) ?? syntaxTree(state);
  for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(pos, 1); node; node = node.parent) {
    if (excludedNodes.has(node.name)) return true;
  }
  return false;
}

/** Inserts a picked option as one undo step of its own. */
export function applyPick(view: EditorView, completion: Completion, from: number, to: number, insert: string, cursor: number): void {
  view.dispatch({
    changes: { from, to, insert },
    selection: EditorSelection.cursor(cursor),
    userEvent: "input.complete",
    scrollIntoView: true,
    annotations: [pickedCompletion.of(completion), isolateHistory.of("full")],
  });
}

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

/** What the screen reader hears about the open picker's options ("" for nothing). */
export function pickerAnnouncement(kinds: readonly (string | undefined)[]): string {
  const people = kinds.filter((k) => k === "person").length;
  if (people) return plural(people, "person", "people");
  const notes = kinds.filter((k) => k === "note").length;
  if (notes) return plural(notes, "note", "notes");
  if (kinds.includes("new-note")) return "No matching notes";
  return "";
}

const announcer = ViewPlugin.fromClass(
  class {
    private last = "";
    private destroyed = false;
    private readonly region: HTMLElement;

    constructor(view: EditorView) {
      this.region = document.createElement("div");
      this.region.className = "cm-md-picker-announcer";
      this.region.setAttribute("role", "status");
      this.region.setAttribute("aria-live", "polite");
      view.dom.append(this.region);
    }

    update(update: ViewUpdate) {
      const active = completionStatus(update.state) === "active";
      const text = active ? pickerAnnouncement(currentCompletions(update.state).map((c) => c.type)) : "";
      if (text === this.last) return;
      this.last = text;
      if (!text) return;
      queueMicrotask(() => {
        if (!this.destroyed) this.region.textContent = text;
      });
    }

    destroy() {
      this.destroyed = true;
      this.region.remove();
    }
  },
);

const pickerTheme = EditorView.baseTheme({
  ".cm-md-picker-announcer": {
    position: "absolute",
    width: "1px",
    height: "1px",
    overflow: "hidden",
    clipPath: "inset(50%)",
    whiteSpace: "nowrap",
  },
  ".cm-tooltip.cm-tooltip-autocomplete.cm-md-picker": {
    background: cssVar("surface-overlay", "#ffffff"),
    color: cssVar("text-primary", "#191a23"),
    border: `1px solid ${cssVar("border-subtle", "rgb(0 0 0 / 0.1)")}`,
    borderRadius: cssVar("radius-md", "10px"),
    boxShadow: cssVar("elevation-2", "0 4px 16px rgb(0 0 0 / 0.14)"),
    padding: cssVar("space-1", "4px"),
  },
  ".cm-tooltip.cm-tooltip-autocomplete.cm-md-picker > ul": {
    fontFamily: cssVar("type-ui-body-font-family", "system-ui, sans-serif"),
    fontSize: cssVar("type-ui-body-font-size", "13px"),
    lineHeight: cssVar("type-ui-body-line-height", "1.4"),
    minWidth: "14rem",
    maxWidth: "min(24rem, calc(100vw - 32px))",
    maxHeight: "20em",
  },
  ".cm-tooltip.cm-tooltip-autocomplete.cm-md-picker > ul > li": {
    display: "flex",
    alignItems: "center",
    gap: cssVar("space-3", "12px"),
    minHeight: "30px",
    padding: `0 ${cssVar("space-2", "8px")}`,
    borderRadius: cssVar("radius-sm", "6px"),
  },
  "@media (pointer: coarse)": {
    ".cm-tooltip.cm-tooltip-autocomplete.cm-md-picker > ul > li": { minHeight: "44px" },
  },
  ".cm-tooltip.cm-tooltip-autocomplete.cm-md-picker > ul > li[aria-selected]": {
    background: cssVar("selection-list-focused", "#3949ab"),
    color: cssVar("selection-list-focused-text", "#ffffff"),
  },
  ".cm-md-picker .cm-completionLabel": { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
  ".cm-md-picker .cm-completionDetail": {
    fontStyle: "normal",
    fontSize: cssVar("type-ui-caption-font-size", "11px"),
    color: cssVar("text-secondary", "#525568"),
  },
  ".cm-md-picker li[aria-selected] .cm-completionDetail": { color: "inherit", opacity: "0.85" },
  ".cm-md-picker li.cm-md-picker-new": { color: cssVar("text-secondary", "#525568") },
  ".cm-md-picker li.cm-md-picker-new[aria-selected]": { color: cssVar("selection-list-focused-text", "#ffffff") },
  ".cm-md-picker li.cm-md-picker-new:not(:first-child)": { marginTop: cssVar("space-1", "4px"), position: "relative" },
  ".cm-md-picker li.cm-md-picker-new:not(:first-child)::before": {
    content: '""',
    position: "absolute",
    top: `calc(-0.5 * ${cssVar("space-1", "4px")} - 0.5px)`,
    left: cssVar("space-2", "8px"),
    right: cssVar("space-2", "8px"),
    borderTop: `1px solid ${cssVar("border-subtle", "rgb(0 0 0 / 0.1)")}`,
  },
});

/** Whether the text before a position asks one of the pickers for options; each picker adds its own. */
export const pickerTrigger = Facet.define<(state: EditorState, pos: number) => boolean>();

/** How long a key waits for options on their way before it does what it does without them. */
const optionWaitMs = 1500;

// Return or Tab while the picker's options are on their way. The completion machinery asks for
// options a moment after the typing stops and again after every letter, and ignores a key in the
// first moments of a shown list: a key pressed then would insert a line break under a highlighted
// option. Such a key waits for the options and picks the highlighted one; when none come, the key
// does what it does without a picker. Keys pressed while it waits follow it, in their order.
interface HeldKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

const modifierKeys = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

class PickWaiter {
  waiting: string | null = null;
  /** True while a held key is played back: a played-back Return or Tab does not wait again. */
  replaying = false;
  private held: HeldKey[] = [];
  private deadline = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(readonly view: EditorView) {}

  wait(key: string): void {
    this.waiting = key;
    this.deadline = Date.now() + optionWaitMs;
    this.schedule();
  }

  /** Holds a key pressed while waiting; false when nothing waits. */
  hold(event: KeyboardEvent): boolean {
    if (!this.waiting || event.isComposing) return false;
    if (!modifierKeys.has(event.key)) {
      const { key, shiftKey, ctrlKey, altKey, metaKey } = event;
      this.held.push({ key, shiftKey, ctrlKey, altKey, metaKey });
    }
    event.preventDefault();
    return true;
  }

  update(): void {
    if (this.waiting) this.schedule();
  }

  private check(): void {
    this.timer = null;
    if (!this.waiting) return;
    if (acceptCompletion(this.view)) return this.finish(true);
    if (completionStatus(this.view.state) === null || Date.now() > this.deadline) return this.finish(false);
    this.schedule();
  }

  private finish(picked: boolean): void {
    const key = this.waiting;
    const held = this.held;
    this.stop();
    if (!picked && key) this.play({ key, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false });
    for (let i = 0; i < held.length; i++) {
      // A held Return that waits in its turn takes the keys after it along.
      if (this.waiting) {
        this.held.push(...held.slice(i));
        break;
      }
      this.play(held[i], true);
    }
  }

  private play(held: HeldKey, mayWait = false): void {
    const view = this.view;
    const typed = held.key.length === 1 && !held.ctrlKey && !held.metaKey && !held.altKey;
    this.replaying = !mayWait;
    try {
      if (typed) {
        if (view.state.readOnly) return;
        view.dispatch({ ...view.state.replaceSelection(held.key), userEvent: "input.type", scrollIntoView: true });
      } else {
        runScopeHandlers(view, new KeyboardEvent("keydown", { ...held, code: held.key }), "editor");
      }
    } finally {
      this.replaying = false;
    }
  }

  private schedule(): void {
    if (this.timer === null) this.timer = setTimeout(() => this.check(), 20);
  }

  private stop(): void {
    this.waiting = null;
    this.held = [];
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  destroy(): void {
    this.stop();
  }
}

const pickWaiter = ViewPlugin.fromClass(PickWaiter);

// Ahead of every key binding: a key pressed while Return or Tab waits for options goes after it.
const holdKeys = Prec.highest(
  EditorView.domEventHandlers({
    keydown(event, view) {
      return view.plugin(pickWaiter)?.hold(event) ?? false;
    },
  }),
);

/** Whether options are being asked for (or were just shown) at a trigger of the pickers. */
function optionsOnTheirWay(state: EditorState): boolean {
  if (completionStatus(state) === null) return false;
  const { ranges, main } = state.selection;
  if (ranges.length !== 1 || !main.empty) return false;
  return state.facet(pickerTrigger).some((trigger) => trigger(state, main.head));
}

function pickOrWait(key: string) {
  return (view: EditorView): boolean => {
    if (acceptCompletion(view)) return true;
    const waiter = view.plugin(pickWaiter);
    if (!waiter || waiter.waiting || waiter.replaying || !optionsOnTheirWay(view.state)) return false;
    waiter.wait(key);
    return true;
  };
}

/** The shared picker machinery; both pickers add it, and it is installed once. */
export const pickerBase: Extension = [
  autocompletion({
    icons: false,
    tooltipClass: () => "cm-md-picker",
    optionClass: (completion) => (completion.type === "new-note" ? "cm-md-picker-new" : ""),
  }),
  Prec.highest(
    keymap.of([
      { key: "Tab", run: pickOrWait("Tab") },
      { key: "Enter", run: pickOrWait("Enter") },
    ]),
  ),
  pickWaiter,
  holdKeys,
  EditorState.phrases.of({ Completions: "Suggestions" }),
  announcer,
  pickerTheme,
];
