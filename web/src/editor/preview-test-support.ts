// Writes the live preview's output for a state as sorted lines, for the decoration tables.
import { ensureSyntaxTree } from "@codemirror/language";
import type { EditorState, Extension } from "@codemirror/state";
import type { Decoration, DecorationSet } from "@codemirror/view";
import { blockWidgetField, blockWidgets } from "./block-widgets";
import { editorHost, type EditorHost } from "./editor-host";
import { editorPreferences, type EditorPreferences } from "./editor-preferences";
import { buildPreview, type PreviewOptions } from "./live-preview";
import { markdownSupport } from "./markdown-language";
import { memberField, setMembersEffect, type Member } from "./members";
import { stateOf } from "./test-support";

export interface PreviewSetup {
  prefs?: Partial<EditorPreferences>;
  members?: Member[];
  host?: Partial<EditorHost>;
  userEvent?: string;
  extensions?: Extension[];
  /** Parse only this far (a long note whose parse has not finished); the whole note by default. */
  parseTo?: number;
}

/** A state with the language, preferences, members and block widgets, fully parsed (or as far as asked). */
export function previewState(marked: string, setup: PreviewSetup = {}): EditorState {
  let state = stateOf(marked, [
    markdownSupport(),
    editorPreferences(setup.prefs),
    memberField,
    blockWidgets,
    editorHost.of({ diagramRenderer: async () => "<svg></svg>", mathRenderer: async () => "", ...setup.host }),
    ...(setup.extensions ?? []),
  ]);
  ensureSyntaxTree(state, setup.parseTo ?? state.doc.length, 10_000);
  // The field takes the finished tree with the next transaction.
  state = state.update({}).state;
  if (setup.members) state = state.update({ effects: setMembersEffect.of(setup.members) }).state;
  if (setup.userEvent) state = state.update({ selection: state.selection, userEvent: setup.userEvent }).state;
  return state;
}

function widgetText(widget: object): string {
  const fields = Object.entries(widget)
    .filter(([key, value]) => key !== "table" && typeof value !== "function")
    .map(([, value]) => JSON.stringify(value));
  return `${widget.constructor.name}(${fields.join(", ")})`;
}

function describe(state: EditorState, from: number, to: number, value: Decoration): string {
  const spec = value.spec as { widget?: object; class?: string; attributes?: Record<string, string>; block?: boolean };
  const text = JSON.stringify(state.doc.sliceString(from, to));
  if (spec.widget) return `${from}–${to} ${text} ${widgetText(spec.widget)}${spec.block ? " block" : ""}`;
  if (from === to && spec.attributes) {
    const line = state.doc.lineAt(from).number;
    const { class: className, ...rest } = spec.attributes;
    const extra = Object.entries(rest).map(([k, v]) => ` ${k}=${v}`).join("");
    return `line ${line}: ${className}${extra}`;
  }
  const attributes = spec.attributes ? ` ${JSON.stringify(spec.attributes)}` : "";
  return `${from}–${to} ${text} ${spec.class}${attributes}`;
}

// Sorted by position, then by text: the order a reader expects, whatever the set's order.
function lines(state: EditorState, set: DecorationSet): string[] {
  const out: { from: number; to: number; text: string }[] = [];
  set.between(0, state.doc.length, (from, to, value) => {
    out.push({ from, to, text: describe(state, from, to, value) });
  });
  const isLine = (text: string) => (text.startsWith("line ") ? 1 : 0);
  out.sort((a, b) => isLine(a.text) - isLine(b.text) || a.from - b.from || a.to - b.to || (a.text < b.text ? -1 : 1));
  return out.map((entry) => entry.text);
}

/** A decoration set as lines in its own order (position, side, then the order it keeps). */
export function orderedLines(state: EditorState, set: DecorationSet): string[] {
  const out: string[] = [];
  set.between(0, state.doc.length, (from, to, value) => {
    out.push(describe(state, from, to, value));
  });
  return out;
}

/** The preview of the whole document (or the given ranges) as sorted lines. */
export function previewLines(
  state: EditorState,
  visible: { from: number; to: number }[] = [{ from: 0, to: state.doc.length }],
  options: PreviewOptions = {},
): string[] {
  return lines(state, buildPreview(state, visible, options).decorations);
}

/** The block widgets of the state's field as sorted lines. */
export function blockWidgetLines(state: EditorState): string[] {
  return lines(state, state.field(blockWidgetField).decorations);
}
