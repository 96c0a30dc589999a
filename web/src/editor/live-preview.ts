// The live preview: decorations that style the note as it will read and hide Markdown marks
// away from the caret. The pass is a pure function of the state and the visible ranges; the
// view plugin only decides when to run it and asks for a refresh when code tokens arrive.
import { foldEffect, syntaxTree, unfoldEffect } from "@codemirror/language";
import { StateEffect, type EditorState, type Extension, type Range } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  ViewPlugin,
  WidgetType,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";
import type { SyntaxNode, SyntaxNodeRef, Tree } from "@lezer/common";
import {
  calloutKind,
  codeInfoLanguage,
  headingLevel,
  highlightColorOf,
  isTaskChecked,
  linkUrl,
  markNodes,
  mathText,
} from "@orvunotes/editor/model";
import { fencedCodeTokens } from "./code-preview";
import { editorHost, type EditorHost } from "./editor-host";
import { editorPreferencesField, type EditorPreferences } from "./editor-preferences";
import { FoldToggleWidget, headingFoldRange, isLineFolded } from "./heading-folds";
import { memberAt, memberField } from "./members";
import { iterateRange, mergeStretches, sameSubtrees, type Stretch } from "./tree-range";
import { BulletWidget, CalloutLabelWidget, CheckboxWidget, FenceLabelWidget, ImageWidget, MathWidget, RuleWidget } from "./widgets";

/** Asks the live preview to rebuild (code tokens arrived). */
export const previewRefresh = StateEffect.define<null>();

const markDecorations = new Map<string, Decoration>();

/** One shared mark decoration per class and attribute set. */
export function markDecoration(className: string, attributes?: Record<string, string>): Decoration {
  const key = attributes ? `${className}|${JSON.stringify(attributes)}` : className;
  let decoration = markDecorations.get(key);
  if (!decoration) {
    decoration = Decoration.mark(attributes ? { class: className, attributes } : { class: className });
    markDecorations.set(key, decoration);
  }
  return decoration;
}

const lineDecorations = new Map<string, Decoration>();

// Line decorations are shared the same way: the editor compares them on every rebuild.
function lineDecoration(attributes: Record<string, string>): Decoration {
  const key = `${attributes.class}|${attributes.style ?? ""}|${attributes.dir ?? ""}`;
  let decoration = lineDecorations.get(key);
  if (!decoration) {
    decoration = Decoration.line({ attributes });
    lineDecorations.set(key, decoration);
  }
  return decoration;
}

/** How many shared mark decorations exist (for benchmarks). */
export function markDecorationCacheSize(): number {
  return markDecorations.size;
}

export interface PreviewOptions {
  /** Called when code tokens that were not ready arrive later. */
  onTokens?: () => void;
}

export interface PreviewBuild {
  decorations: DecorationSet;
  /** The replaced ranges: the caret steps over them. */
  atomic: DecorationSet;
}

interface LineRecord {
  classes: Set<string>;
  style: Map<string, string>;
}

const listKinds = ["cm-md-li-bullet", "cm-md-li-ordered", "cm-md-li-task"];
const rtlStart = /^[^\p{L}]*[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]/u;
const separated = new Set([
  "ATXHeading1", "ATXHeading2", "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6",
  "SetextHeading1", "SetextHeading2", "BulletList", "OrderedList", "Table", "Callout", "FencedCode", "CodeBlock",
]);
const classTable: Record<string, string> = {
  Emphasis: "cm-md-em",
  StrongEmphasis: "cm-md-strong",
  Strikethrough: "cm-md-strike",
  Underline: "cm-md-underline",
  FootnoteReference: "cm-md-footnote-ref",
  Autolink: "cm-md-url",
  Comment: "cm-md-html",
  HTMLTag: "cm-md-html",
  Entity: "cm-md-entity",
};
const lineOnly: Record<string, string> = {
  FrontMatter: "cm-md-frontmatter",
  MathBlock: "cm-md-mathblock",
  Table: "cm-md-table-line",
  HTMLBlock: "cm-md-htmlblock",
  CommentBlock: "cm-md-htmlblock",
  LinkReference: "cm-md-linkref",
};
// An `Autolink`'s address is a link too: the editor's hit test names the `Autolink`.
const urlParents = new Set([
  "Paragraph", "TableCell", "Autolink",
  "ATXHeading1", "ATXHeading2", "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6",
  "SetextHeading1", "SetextHeading2",
]);

class PreviewBuilder {
  readonly doc;
  readonly hide: boolean;
  readonly prefs: EditorPreferences | undefined;
  readonly host: EditorHost;
  readonly decorations: Range<Decoration>[] = [];
  readonly atomic: Range<Decoration>[] = [];
  readonly lines = new Map<number, LineRecord>();
  readonly caretLines = new Set<number>();
  readonly done = new Map<string, boolean>();
  hull = { from: 0, to: 0 };
  /** Line records outside this stretch are not wanted (a partial pass keeps only its own). */
  clip = { from: 0, to: Number.MAX_SAFE_INTEGER };

  constructor(
    readonly state: EditorState,
    readonly options: PreviewOptions,
  ) {
    this.doc = state.doc;
    this.prefs = state.field(editorPreferencesField, false);
    this.hide = this.prefs?.hideMarkdown ?? true;
    this.host = state.facet(editorHost);
    for (const range of state.selection.ranges) {
      const last = this.doc.lineAt(range.to).number;
      for (let n = this.doc.lineAt(range.from).number; n <= last; n++) this.caretLines.add(n);
    }
  }

  touches(from: number, to: number): boolean {
    return this.state.selection.ranges.some((r) => r.from <= to && r.to >= from);
  }

  inside(from: number, to: number): boolean {
    return this.state.selection.ranges.some((r) => r.from > from && r.to < to);
  }

  caretOnLine(pos: number): boolean {
    return this.caretLines.has(this.doc.lineAt(pos).number);
  }

  add(from: number, to: number, decoration: Decoration): void {
    if (from >= to && !(decoration.spec.widget instanceof WidgetType)) return;
    this.decorations.push(decoration.range(from, to));
  }

  addClass(from: number, to: number, className: string, attributes?: Record<string, string>): void {
    if (from < to) this.decorations.push(markDecoration(className, attributes).range(from, to));
  }

  mark(from: number, to: number, reveal: boolean): void {
    if (from >= to) return;
    this.addClass(from, to, this.hide && !reveal ? "cm-md-hidden" : "cm-md-mark");
  }

  hidden(from: number, to: number): void {
    this.addClass(from, to, "cm-md-hidden");
  }

  replace(from: number, to: number, widget: WidgetType): void {
    const decoration = Decoration.replace({ widget });
    this.add(from, to, decoration);
    if (from < to) this.atomic.push(decoration.range(from, to));
  }

  record(pos: number): LineRecord {
    const start = this.doc.lineAt(pos).from;
    let record = this.lines.get(start);
    if (!record) {
      record = { classes: new Set(), style: new Map() };
      this.lines.set(start, record);
    }
    return record;
  }

  lineClass(pos: number, ...classes: string[]): void {
    const record = this.record(pos);
    for (const c of classes) record.classes.add(c);
  }

  /** Calls `each` for every line of the stretch that lies in the visible hull. */
  eachLine(from: number, to: number, each: (lineFrom: number) => void): void {
    const start = Math.max(from, this.hull.from, this.clip.from);
    const end = Math.min(to, this.hull.to, this.clip.to);
    if (start > end) return;
    for (let line = this.doc.lineAt(start); ; line = this.doc.line(line.number + 1)) {
      each(line.from);
      if (line.to >= end || line.number === this.doc.lines) break;
    }
  }

  linesClass(from: number, to: number, ...classes: string[]): void {
    this.eachLine(from, to, (pos) => this.lineClass(pos, ...classes));
  }

  text(from: number, to: number): string {
    return this.doc.sliceString(from, to);
  }

  finish(): PreviewBuild {
    const lines: Range<Decoration>[] = [];
    for (const [from, record] of this.lines) {
      if (!record.classes.size && !record.style.size) continue;
      const attributes: Record<string, string> = { class: [...record.classes].join(" ") };
      if (record.style.size) attributes.style = [...record.style].map(([name, value]) => `${name}: ${value}`).join("; ");
      if (record.classes.has("cm-md-rtl")) attributes.dir = "rtl";
      lines.push(lineDecoration(attributes).range(from));
    }
    return {
      decorations: Decoration.set([...lines, ...this.decorations], true),
      atomic: Decoration.set(this.atomic, true),
    };
  }
}

function childrenNamed(node: SyntaxNode, name: string): SyntaxNode[] {
  return node.getChildren(name);
}

function markChildren(b: PreviewBuilder, node: SyntaxNode, reveal: boolean): void {
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (markNodes.has(child.name)) b.mark(child.from, child.to, reveal);
  }
}

function atxHeading(b: PreviewBuilder, node: SyntaxNode, level: number): void {
  b.lineClass(node.from, "cm-md-heading", `cm-md-h${level}`);
  const line = b.doc.lineAt(node.from);
  const folded = isLineFolded(b.state, line.to);
  if (folded || headingFoldRange(b.state, line.from, line.to)) {
    b.add(node.from, node.from, Decoration.widget({ widget: new FoldToggleWidget(folded), side: -1 }));
  }
  const caret = b.caretOnLine(node.from);
  for (const mark of childrenNamed(node, "HeaderMark")) {
    const opening = mark.from === node.from || b.text(node.from, mark.from).trim() === "";
    const spaceAfter = b.text(mark.to, mark.to + 1) === " " ? 1 : 0;
    if (b.hide && !caret && opening) {
      b.addClass(mark.from, mark.to, "cm-md-header-mark");
      b.hidden(mark.to, mark.to + spaceAfter);
    } else if (opening) b.mark(mark.from, mark.to + spaceAfter, caret);
    else b.mark(mark.from - (b.text(mark.from - 1, mark.from) === " " ? 1 : 0), mark.to, caret);
  }
}

function setextHeading(b: PreviewBuilder, node: SyntaxNode, level: number): void {
  const mark = node.getChild("HeaderMark");
  const underline = mark ? b.doc.lineAt(mark.from) : b.doc.lineAt(node.to);
  const lastText = Math.max(node.from, underline.from - 1);
  b.linesClass(node.from, lastText, "cm-md-heading", `cm-md-h${level}`);
  b.lineClass(underline.from, "cm-md-setext-underline");
  if (mark) b.mark(mark.from, mark.to, b.caretOnLine(mark.from) || b.touches(node.from, node.to));
}

function listItem(b: PreviewBuilder, node: SyntaxNode): void {
  const mark = node.getChild("ListMark");
  if (!mark) return;
  let depth = -1;
  let quoted = false;
  for (let parent = node.parent; parent; parent = parent.parent) {
    if (parent.name === "BulletList" || parent.name === "OrderedList") depth++;
    else if (parent.name === "Blockquote" || parent.name === "Callout") quoted = true;
  }
  depth = Math.max(0, depth);
  const task = node.getChild("Task");
  const marker = task?.getChild("TaskMarker");
  const kind = marker ? "task" : node.parent?.name === "OrderedList" ? "ordered" : "bullet";
  b.eachLine(mark.from, node.to, (pos) => {
    const record = b.record(pos);
    record.classes.add("cm-md-li");
    record.classes.delete("cm-md-li-first");
    for (const other of listKinds) record.classes.delete(other);
    record.classes.add(`cm-md-li-${kind}`);
    record.style.set("--md-depth", String(depth));
  });
  const line = b.doc.lineAt(mark.from);
  b.lineClass(line.from, "cm-md-li-first");
  let indentFrom = line.from;
  if (quoted) {
    const before = b.text(line.from, mark.from);
    indentFrom = line.from + before.lastIndexOf(">") + 1;
  }
  if (indentFrom < mark.from && /^[ \t]+$/.test(b.text(indentFrom, mark.from))) b.hidden(indentFrom, mark.from);
  const ranges = b.state.selection.ranges;
  if (marker) {
    const end = Math.min(marker.to + 1, line.to);
    const raw = b.touches(mark.from, marker.to) && ranges.some((r) => r.from >= mark.from && r.to < marker.to);
    if (raw) b.mark(mark.from, end, true);
    else b.replace(mark.from, end, new CheckboxWidget(isTaskChecked(task!, b.doc) === true));
    if (isTaskChecked(task!, b.doc)) b.lineClass(line.from, "cm-md-task-done");
  } else if (kind === "ordered") {
    b.addClass(mark.from, mark.to, "cm-md-list-number");
  } else {
    const end = Math.min(mark.to + 1, line.to);
    const raw = ranges.some((r) => r.from >= mark.from && r.to <= mark.to) && b.touches(mark.from, mark.to);
    if (raw) b.mark(mark.from, end, true);
    else b.replace(mark.from, end, new BulletWidget(depth));
  }
}

function quoteDepth(node: SyntaxNode): number {
  let depth = 0;
  for (let n: SyntaxNode | null = node; n; n = n.parent) if (n.name === "Blockquote" || n.name === "Callout") depth++;
  return depth;
}

function fencedCode(b: PreviewBuilder, node: SyntaxNode, fenced: boolean): void {
  const first = b.doc.lineAt(node.from);
  const last = b.doc.lineAt(node.to);
  b.linesClass(first.from, last.to, "cm-md-codeblock");
  b.lineClass(first.from, "cm-md-codeblock-first");
  b.lineClass(last.from, "cm-md-codeblock-last");
  if (!fenced) return;
  const language = codeInfoLanguage(node, b.doc);
  const marks = childrenNamed(node, "CodeMark");
  const hideFences = !b.touches(first.from, last.to) && b.hide;
  marks.forEach((mark, index) => {
    const line = b.doc.lineAt(mark.from);
    b.lineClass(line.from, "cm-md-fence");
    if (hideFences) {
      b.lineClass(line.from, "cm-md-fence-hidden");
      b.hidden(line.from, line.to);
      if (index === 0 && language) b.add(line.to, line.to, Decoration.widget({ widget: new FenceLabelWidget(language), side: 1 }));
    } else b.addClass(mark.from, mark.to, "cm-md-mark");
  });
  const info = node.getChild("CodeInfo");
  if (!hideFences && info) b.addClass(info.from, info.to, "cm-md-code-info");
  if (!language || language === "mermaid") return;
  const code = childrenNamed(node, "CodeText");
  if (!code.length) return;
  const codeFrom = code[0].from;
  const codeTo = code[code.length - 1].to;
  const tokens = fencedCodeTokens(b.host, info ? b.text(info.from, info.to) : language, b.text(codeFrom, codeTo), () =>
    b.options.onTokens?.(),
  );
  if (!tokens) return;
  for (const token of tokens) {
    const from = codeFrom + token.from;
    const to = codeFrom + token.to;
    if (to < b.hull.from || from > b.hull.to) continue;
    b.addClass(from, to, `cm-tok-${token.group}`);
  }
}

function link(b: PreviewBuilder, node: SyntaxNode, touched: boolean): void {
  const marks = childrenNamed(node, "LinkMark");
  if (!marks.length) return;
  const close = marks.find((m) => b.text(m.from, m.to) === "]");
  if (close) {
    b.addClass(marks[0].to, close.from, "cm-md-link", { "data-href": linkUrl(node, b.doc) ?? "" });
    b.mark(close.from, node.to, touched);
  }
  b.mark(marks[0].from, marks[0].to, touched);
}

function url(b: PreviewBuilder, node: SyntaxNodeRef): void {
  const parent = node.node.parent?.name ?? "";
  if (!urlParents.has(parent)) return;
  const text = b.text(node.from, node.to);
  // A bare www. address opens over https: the shell refuses plain http to other hosts.
  const href = /^www\./i.test(text) ? `https://${text}` : text;
  b.addClass(node.from, node.to, "cm-md-url", { "data-href": href });
}

// The rule for one node; the answer says whether its children are visited.
function visit(b: PreviewBuilder, ref: SyntaxNodeRef): boolean {
  const name = ref.name;
  const level = headingLevel(name);
  if (level && name.startsWith("ATX")) {
    atxHeading(b, ref.node, level);
    return true;
  }
  if (level) {
    setextHeading(b, ref.node, level);
    return true;
  }
  switch (name) {
    case "Document":
    case "Paragraph":
    case "BulletList":
    case "OrderedList":
    case "Task":
      return true;
    case "ListItem":
      listItem(b, ref.node);
      return true;
    case "Blockquote": {
      const depth = String(quoteDepth(ref.node));
      b.eachLine(ref.from, ref.to, (pos) => {
        const record = b.record(pos);
        record.classes.add("cm-md-quote");
        record.style.set("--md-quote-depth", depth);
      });
      return true;
    }
    case "Callout": {
      const kind = calloutKind(ref.node, b.doc);
      b.linesClass(ref.from, ref.to, "cm-md-callout", `cm-md-callout-${kind}`);
      b.lineClass(ref.from, "cm-md-callout-first");
      b.lineClass(ref.to, "cm-md-callout-last");
      return true;
    }
    case "CalloutHead": {
      b.lineClass(ref.from, "cm-md-callout-head");
      const mark = ref.node.getChild("CalloutMark");
      const title = ref.node.getChild("CalloutTitle");
      if (mark) {
        if (b.caretOnLine(mark.from) || !b.hide) b.addClass(mark.from, mark.to, "cm-md-callout-mark");
        else b.replace(mark.from, mark.to, new CalloutLabelWidget(calloutKind(ref.node, b.doc), !title));
      }
      if (title) b.addClass(title.from, title.to, "cm-md-callout-title");
      return true;
    }
    case "QuoteMark": {
      const after = /[ \t]/.test(b.text(ref.to, ref.to + 1)) ? 1 : 0;
      b.mark(ref.from, ref.to + after, b.caretOnLine(ref.from));
      return false;
    }
    case "FencedCode":
    case "CodeBlock":
      fencedCode(b, ref.node, name === "FencedCode");
      return false;
    case "HorizontalRule":
      if (b.caretOnLine(ref.from) || !b.hide) b.addClass(ref.from, ref.to, "cm-md-mark");
      else b.replace(ref.from, ref.to, new RuleWidget());
      return false;
    case "FootnoteDefinition": {
      b.lineClass(ref.from, "cm-md-footnote-def");
      const caret = b.caretOnLine(ref.from);
      for (const mark of childrenNamed(ref.node, "FootnoteMark")) b.mark(mark.from, mark.to, caret);
      return true;
    }
  }
  if (name in lineOnly) {
    b.linesClass(ref.from, ref.to, lineOnly[name]);
    return false;
  }
  const touched = b.touches(ref.from, ref.to);
  switch (name) {
    case "Highlight": {
      const color = highlightColorOf(ref, b.doc);
      b.addClass(ref.from, ref.to, `cm-md-highlight cm-md-highlight-${color}`);
      for (let child = ref.node.firstChild; child; child = child.nextSibling) {
        if (child.name === "HighlightMark" || child.name === "HighlightColor") b.mark(child.from, child.to, touched);
      }
      return true;
    }
    case "Hashtag":
      b.addClass(ref.from, ref.to, "cm-md-tag", { "data-tag": b.text(ref.from, ref.to) });
      for (const mark of childrenNamed(ref.node, "HashtagMark")) b.addClass(mark.from, mark.to, "cm-md-tag-mark");
      return false;
    case "Mention": {
      const found = memberAt(b.state, ref.from, ref.to);
      if (!found) return false;
      const { member } = found;
      const attributes: Record<string, string> = { title: member.role ? `${member.name}, ${member.role}` : member.name };
      if (member.id) attributes["data-mention"] = member.id;
      b.addClass(ref.from, found.to, "cm-md-mention", attributes);
      for (const mark of childrenNamed(ref.node, "MentionMark")) b.mark(mark.from, mark.to, touched);
      return false;
    }
    case "Link":
      link(b, ref.node, touched);
      return true;
    case "Image": {
      if (!touched && b.hide) {
        const address = linkUrl(ref, b.doc);
        const marks = childrenNamed(ref.node, "LinkMark");
        const alt = marks.length >= 2 ? b.text(marks[0].to, marks[1].from) : "";
        b.replace(ref.from, ref.to, new ImageWidget(address ? b.host.resolveImage(address) : null, alt));
      } else b.addClass(ref.from, ref.to, "cm-md-image-source");
      return false;
    }
    case "URL":
      url(b, ref);
      return false;
    case "WikiLink": {
      b.addClass(ref.from, ref.to, "cm-md-wikilink");
      for (const mark of childrenNamed(ref.node, "WikiLinkMark")) b.mark(mark.from, mark.to, touched);
      const target = ref.node.getChild("WikiLinkTarget");
      if (target && ref.node.getChild("WikiLinkAlias")) b.mark(target.from, target.to, touched);
      return false;
    }
    case "InlineMath":
      if (!touched && b.prefs?.renderMath !== false && b.host.mathRenderer) {
        b.replace(ref.from, ref.to, new MathWidget(mathText(ref, b.doc), false));
      } else {
        b.addClass(ref.from, ref.to, "cm-md-math-source");
        for (const mark of childrenNamed(ref.node, "MathMark")) b.mark(mark.from, mark.to, touched);
      }
      return false;
    case "Escape":
      b.mark(ref.from, ref.from + 1, touched);
      return false;
    case "MetadataComment":
      b.mark(ref.from, ref.to, touched);
      return false;
    case "InlineCode":
      b.addClass(ref.from, ref.to, "cm-md-code");
      for (const mark of childrenNamed(ref.node, "CodeMark")) b.mark(mark.from, mark.to, touched);
      return false;
  }
  const className = classTable[name];
  if (className) {
    b.addClass(ref.from, ref.to, className);
    markChildren(b, ref.node, touched);
  }
  return true;
}

function rightToLeftLines(b: PreviewBuilder, from: number, to: number): void {
  for (let line = b.doc.lineAt(from); ; line = b.doc.line(line.number + 1)) {
    if (rtlStart.test(line.text)) b.lineClass(line.from, "cm-md-rtl");
    if (line.to >= to || line.number === b.doc.lines) break;
  }
}

function separators(b: PreviewBuilder, from: number, to: number): void {
  const blocks: { name: string; from: number; to: number }[] = [];
  iterateRange(syntaxTree(b.state), Math.max(0, from - 1), Math.min(b.doc.length, to + 1), (node) => {
    if (node.name === "Document") return true;
    blocks.push({ name: node.name, from: node.from, to: node.to });
    return false;
  });
  for (let i = 0; i + 1 < blocks.length; i++) {
    const a = blocks[i];
    const c = blocks[i + 1];
    if (!separated.has(a.name) && !separated.has(c.name)) continue;
    const tight = headingLevel(a.name) > 0 || headingLevel(c.name) > 0;
    const first = b.doc.lineAt(a.to).number + 1;
    const last = b.doc.lineAt(c.from).number - 1;
    for (let n = first; n <= last; n++) {
      const line = b.doc.line(n);
      // A partial pass keeps only the lines of its own stretch.
      if (line.from < b.clip.from || line.to > b.clip.to) continue;
      if (line.text.trim() !== "" || b.caretLines.has(n)) continue;
      b.lineClass(line.from, tight ? "cm-md-sep-tight" : "cm-md-sep");
    }
  }
}

// Walks the tree over each range, visiting a node that reaches into two ranges only once.
function walk(b: PreviewBuilder, ranges: readonly Stretch[]): void {
  const tree = syntaxTree(b.state);
  ranges.forEach((range, i) => {
    const before = i > 0 ? ranges[i - 1].to : -1;
    const after = i + 1 < ranges.length ? ranges[i + 1].from : Number.MAX_SAFE_INTEGER;
    iterateRange(tree, range.from, range.to, (node) => {
      // Only a node that reaches a neighbouring range can have been met already.
      if (node.from > before && node.to < after) return visit(b, node);
      const key = `${node.type.id}:${node.from}:${node.to}`;
      const known = b.done.get(key);
      if (known !== undefined) return known;
      const children = visit(b, node);
      b.done.set(key, children);
      return children;
    });
  });
}

/** The preview decorations and replaced ranges for the visible ranges of a state. */
export function buildPreview(
  state: EditorState,
  visibleRanges: readonly Stretch[],
  options: PreviewOptions = {},
): PreviewBuild {
  const b = new PreviewBuilder(state, options);
  if (!visibleRanges.length) return b.finish();
  b.hull = { from: visibleRanges[0].from, to: visibleRanges[visibleRanges.length - 1].to };
  walk(b, visibleRanges);
  for (const range of visibleRanges) {
    rightToLeftLines(b, range.from, range.to);
    separators(b, range.from, range.to);
  }
  return b.finish();
}

// Blocks that hold other blocks: what the selection decides inside them (quote marks, list
// marks, callout labels) stays on one line, so they need not be decorated again as a whole.
const containers = new Set(["Document", "Blockquote", "Callout", "BulletList", "OrderedList", "ListItem"]);

/**
 * The stretches of whole lines whose decorations can depend on where the given selections
 * are: the lines each range covers, widened to every block below the containers that they
 * reach (an emphasis may run over the lines of its paragraph, a code block's fences hide
 * while no range touches it). Sorted and merged.
 */
export function selectionStretches(state: EditorState, selections: readonly EditorState["selection"][]): Stretch[] {
  const doc = state.doc;
  const tree = syntaxTree(state);
  const widen = (stretch: Stretch, pos: number) => {
    iterateRange(tree, pos, pos, (node) => {
      if (containers.has(node.name)) return true;
      stretch.from = Math.min(stretch.from, doc.lineAt(node.from).from);
      stretch.to = Math.max(stretch.to, doc.lineAt(node.to).to);
      return false;
    });
  };
  // The lines of the old and the new selection mostly meet (a caret move to the next line):
  // merged first, they are widened once. Widening a stretch widens it to the blocks at its
  // ends, so it gives the same as widening the parts and merging after.
  const lines: Stretch[] = [];
  for (const selection of selections) {
    for (const range of selection.ranges) lines.push({ from: doc.lineAt(range.from).from, to: doc.lineAt(range.to).to });
  }
  const stretches = mergeStretches(lines);
  for (const stretch of stretches) {
    // An end already widened from gives nothing new: only an end that moved is looked at again.
    for (let from = -1, to = -1; from !== stretch.from || to !== stretch.to; ) {
      const atFrom = from !== stretch.from ? stretch.from : -1;
      const atTo = to !== stretch.to ? stretch.to : -1;
      ({ from, to } = stretch);
      if (atFrom >= 0) widen(stretch, atFrom);
      if (atTo >= 0) widen(stretch, atTo);
    }
  }
  return mergeStretches(stretches);
}

const within = (stretch: Stretch) => (from: number, to: number) => from >= stretch.from && to <= stretch.to;

// Decorates the given stretches (sorted, apart, whole lines) again and keeps the rest of
// `previous`. Each stretch must hold whole blocks below the containers: what lies outside
// it then decides nothing inside it but the container lines, which the walk meets too.
function revise(
  previous: PreviewBuild,
  state: EditorState,
  visibleRanges: readonly Stretch[],
  stretches: readonly Stretch[],
  options: PreviewOptions,
): PreviewBuild {
  let { decorations, atomic } = previous;
  const hull = { from: visibleRanges[0].from, to: visibleRanges[visibleRanges.length - 1].to };
  for (const stretch of stretches) {
    if (stretch.to < hull.from || stretch.from > hull.to) continue;
    const b = new PreviewBuilder(state, options);
    b.hull = hull;
    b.clip = stretch;
    const touching = visibleRanges.filter((r) => r.to >= stretch.from && r.from <= stretch.to);
    walk(
      b,
      touching.map((r) => ({ from: Math.max(r.from, stretch.from), to: Math.min(r.to, stretch.to) })),
    );
    for (const range of touching) {
      rightToLeftLines(b, Math.max(range.from, stretch.from), Math.min(range.to, stretch.to));
      // Separators look at the neighbouring blocks, which may lie beyond the stretch.
      separators(b, range.from, range.to);
    }
    const part = b.finish();
    const inside = within(stretch);
    const keep = (from: number, to: number) => !inside(from, to);
    // A set yields its layers one after the other: the additions are sorted again.
    const added = (set: DecorationSet) => {
      const out: Range<Decoration>[] = [];
      set.between(stretch.from, stretch.to, (from, to, value) => {
        if (inside(from, to)) out.push(value.range(from, to));
      });
      return out;
    };
    const update = (set: DecorationSet, add: Range<Decoration>[]) =>
      set.update({ filter: keep, filterFrom: stretch.from, filterTo: stretch.to, add, sort: true });
    decorations = update(decorations, added(part.decorations));
    atomic = update(atomic, added(part.atomic));
  }
  return { decorations, atomic };
}

/**
 * The preview after a transaction that changed only the selection, from the build of the
 * state before it over the same visible ranges: equal to `buildPreview(state, visibleRanges)`,
 * but only the stretches the old and the new selection touch are decorated again; the rest
 * is kept.
 */
export function previewAfterSelection(
  previous: PreviewBuild,
  before: EditorState,
  state: EditorState,
  visibleRanges: readonly Stretch[],
  options: PreviewOptions = {},
): PreviewBuild {
  if (!visibleRanges.length) return buildPreview(state, visibleRanges, options);
  return revise(previous, state, visibleRanges, selectionStretches(state, [before.selection, state.selection]), options);
}

// The top-level blocks that reach into a stretch, in order.
function topLevelBlocks(state: EditorState, from: number, to: number): Stretch[] {
  const blocks: Stretch[] = [];
  iterateRange(syntaxTree(state), from, to, (node) => {
    if (node.name === "Document") return true;
    blocks.push({ from: node.from, to: node.to });
    return false;
  });
  return blocks;
}

function intersect(a: readonly Stretch[], c: readonly Stretch[]): Stretch[] {
  const out: Stretch[] = [];
  for (const x of a) {
    for (const y of c) {
      const from = Math.max(x.from, y.from);
      const to = Math.min(x.to, y.to);
      if (from < to) out.push({ from, to });
    }
  }
  return out;
}

/**
 * What a build over the old visible ranges and the old syntax tree can lend to one over the
 * new: for each stretch that is visible in both and parsed alike in both, its top-level
 * blocks but the first and the last. Every node that decorates those lies within the
 * stretch, and so do the blocks on either side of any blank line among them and the blocks
 * that end their heading sections, so both passes decorate them alike.
 */
export function keptStretches(
  state: EditorState,
  previousVisible: readonly Stretch[],
  visibleRanges: readonly Stretch[],
  previousTree: Tree = syntaxTree(state),
): Stretch[] {
  const doc = state.doc;
  const kept: Stretch[] = [];
  for (const { from, to } of intersect(intersect(previousVisible, visibleRanges), sameSubtrees(previousTree, syntaxTree(state)))) {
    const blocks = topLevelBlocks(state, from, to);
    if (blocks.length < 3) continue;
    const first = doc.lineAt(blocks[1].from).from;
    const last = doc.lineAt(blocks[blocks.length - 2].to).to;
    if (first > doc.lineAt(blocks[0].to).to && last < doc.lineAt(blocks[blocks.length - 1].from).from) kept.push({ from: first, to: last });
  }
  return mergeStretches(kept);
}

/**
 * The preview after a transaction that changed the visible ranges, the syntax tree (a parse
 * that went further) or the selection but not the document, from the build of the state
 * before it over `previousVisible`: equal to `buildPreview(state, visibleRanges)`, but what
 * stays visible and parsed alike is kept (bar the stretches the selections touch) and only
 * the rest is decorated anew.
 */
export function previewAfterViewport(
  previous: PreviewBuild,
  before: EditorState,
  previousVisible: readonly Stretch[],
  state: EditorState,
  visibleRanges: readonly Stretch[],
  options: PreviewOptions = {},
): PreviewBuild {
  if (!visibleRanges.length) return buildPreview(state, visibleRanges, options);
  const kept = keptStretches(state, previousVisible, visibleRanges, syntaxTree(before));
  if (!kept.length) return buildPreview(state, visibleRanges, options);
  // The fresh stretches cover all the rest: decorating them again drops what the old build had there.
  const fresh: Stretch[] = [];
  let at = 0;
  for (const k of kept) {
    if (k.from > at) fresh.push({ from: at, to: k.from - 1 });
    at = k.to + 1;
  }
  if (at <= state.doc.length) fresh.push({ from: at, to: state.doc.length });
  const moved = before.selection.eq(state.selection) ? [] : selectionStretches(state, [before.selection, state.selection]);
  return revise(previous, state, visibleRanges, mergeStretches([...fresh, ...moved]), options);
}

// What an update asks of the preview: nothing, a new pass over the lines the selections
// touch, a pass over what came into view or was parsed anew (and the selections), or a
// whole new pass.
function refreshWanted(update: ViewUpdate): "none" | "selection" | "viewport" | "all" {
  if (update.docChanged) return "all";
  const { startState, state } = update;
  if (
    startState.field(editorPreferencesField, false) !== state.field(editorPreferencesField, false) ||
    startState.field(memberField, false) !== state.field(memberField, false) ||
    startState.facet(editorHost) !== state.facet(editorHost) ||
    update.transactions.some((tr) => tr.effects.some((e) => e.is(previewRefresh) || e.is(foldEffect) || e.is(unfoldEffect)))
  ) {
    return "all";
  }
  if (update.viewportChanged || syntaxTree(startState) !== syntaxTree(state)) return "viewport";
  return update.selectionSet ? "selection" : "none";
}

class LivePreview {
  decorations: DecorationSet;
  atomic: DecorationSet;
  /** The visible ranges of the last build. */
  private visible: readonly Stretch[];
  private refreshPending = false;

  constructor(readonly view: EditorView) {
    this.visible = view.visibleRanges;
    ({ decorations: this.decorations, atomic: this.atomic } = this.build());
  }

  update(update: ViewUpdate): void {
    const wanted = refreshWanted(update);
    if (wanted === "none") return;
    const visible = this.view.visibleRanges;
    const build =
      wanted === "selection"
        ? previewAfterSelection(this, update.startState, update.state, visible, this.options)
        : wanted === "viewport"
          ? previewAfterViewport(this, update.startState, this.visible, update.state, visible, this.options)
          : this.build();
    this.visible = visible;
    ({ decorations: this.decorations, atomic: this.atomic } = build);
  }

  private readonly options: PreviewOptions = { onTokens: () => this.scheduleRefresh() };

  private build(): PreviewBuild {
    this.visible = this.view.visibleRanges;
    return buildPreview(this.view.state, this.visible, this.options);
  }

  // One refresh for tokens that arrive together; none during an input-method composition,
  // whose text the rebuild would disturb, and none for a view that has left the page.
  private scheduleRefresh(): void {
    if (this.refreshPending) return;
    this.refreshPending = true;
    queueMicrotask(() => this.refresh());
  }

  private refresh(): void {
    const view = this.view;
    if (!view.dom.isConnected) {
      this.refreshPending = false;
      return;
    }
    if (view.composing) {
      view.contentDOM.addEventListener(
        "compositionend",
        () => setTimeout(() => this.refresh(), 0),
        { once: true },
      );
      return;
    }
    this.refreshPending = false;
    view.dispatch({ effects: previewRefresh.of(null) });
  }
}

/** The live preview decorations, with every replaced range atomic. */
export const livePreviewPlugin = ViewPlugin.fromClass(LivePreview, {
  decorations: (plugin) => plugin.decorations,
  provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.atomic ?? Decoration.none),
});

/** Each line takes its own text direction. */
export const perLineDirection: Extension = EditorView.perLineTextDirection.of(true);
