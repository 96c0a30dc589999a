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
import { EditorSelection, EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, keymap, type ViewUpdate } from "@codemirror/view";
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

/** The shared picker machinery; both pickers add it, and it is installed once. */
export const pickerBase: Extension = [
  autocompletion({
    icons: false,
    tooltipClass: () => "cm-md-picker",
    optionClass: (completion) => (completion.type === "new-note" ? "cm-md-picker-new" : ""),
  }),
  Prec.highest(keymap.of([{ key: "Tab", run: acceptCompletion }])),
  EditorState.phrases.of({ Completions: "Suggestions" }),
  announcer,
  pickerTheme,
];
