// The small widgets of the live preview: bullets, task boxes, rules, callout labels, fence
// labels, typeset formulas, diagrams and images. Table widgets have a file of their own.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorView, WidgetType } from "@codemirror/view";
import type { CalloutKind } from "@orvunotes/editor/model";
import { editorHost, type Appearance } from "./editor-host";
import { diagramCache, diagramKey, mathCache, mathKey } from "./render-services";
import { toggleTaskAt } from "./tasks";

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  return node;
}

// The document position of a widget when an event happens: text typed above it since it was
// built has moved it, and the widget object itself is kept.
function positionOf(view: EditorView, dom: HTMLElement): number | null {
  try {
    return view.posAtDOM(dom);
  } catch {
    return null;
  }
}

export class BulletWidget extends WidgetType {
  constructor(readonly depth: number) {
    super();
  }
  eq(other: BulletWidget): boolean {
    return other.depth === this.depth;
  }
  toDOM(): HTMLElement {
    const span = element("span", `cm-md-bullet cm-md-bullet-${this.depth % 3}`);
    span.setAttribute("aria-hidden", "true");
    return span;
  }
}

export class CheckboxWidget extends WidgetType {
  constructor(readonly checked: boolean) {
    super();
  }
  eq(other: CheckboxWidget): boolean {
    return other.checked === this.checked;
  }
  toDOM(view: EditorView): HTMLElement {
    const span = element("span", this.checked ? "cm-md-checkbox cm-md-checkbox-checked" : "cm-md-checkbox");
    span.setAttribute("role", "checkbox");
    span.setAttribute("aria-checked", String(this.checked));
    span.setAttribute("aria-label", this.checked ? "Completed task" : "Open task");
    span.addEventListener("mousedown", (event) => {
      event.preventDefault();
      if (view.state.readOnly) return;
      const pos = positionOf(view, span);
      if (pos === null) return;
      const state = view.state;
      const tree = ensureSyntaxTree(state, Math.min(state.doc.length, pos + 1), 50) ?? syntaxTree(state);
      const spec = toggleTaskAt(pos)({ state, tree });
      if (spec) view.dispatch(spec);
    });
    return span;
  }
  ignoreEvent(event: Event): boolean {
    return event.type === "mousedown" || event.type === "click";
  }
}

export class RuleWidget extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const span = element("span", "cm-md-rule");
    span.setAttribute("role", "separator");
    return span;
  }
}

const calloutLabels: Record<CalloutKind, { label: string; icon: string }> = {
  note: { label: "Note", icon: "M8 1.5a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13ZM8 7v4.5M8 4.6v.1" },
  tip: { label: "Tip", icon: "M5.5 10.5c-1.2-.9-2-2.2-2-3.8a4.5 4.5 0 0 1 9 0c0 1.6-.8 2.9-2 3.8v1.5h-5ZM6 14.5h4" },
  important: { label: "Important", icon: "M2 2.5h12v9H8.5L5 14.5v-3H2ZM8 4.8v3.4M8 9.8v.1" },
  warning: { label: "Warning", icon: "M8 1.8 15 14H1ZM8 6v4M8 11.9v.1" },
  caution: { label: "Caution", icon: "M5.2 1.5h5.6l3.7 3.7v5.6l-3.7 3.7H5.2l-3.7-3.7V5.2ZM8 4.8v4M8 10.9v.1" },
};

const svgNamespace = "http://www.w3.org/2000/svg";

export class CalloutLabelWidget extends WidgetType {
  constructor(
    readonly kind: CalloutKind,
    readonly showLabel: boolean,
  ) {
    super();
  }
  eq(other: CalloutLabelWidget): boolean {
    return other.kind === this.kind && other.showLabel === this.showLabel;
  }
  toDOM(): HTMLElement {
    const { label, icon } = calloutLabels[this.kind];
    const span = element("span", `cm-md-callout-label cm-md-callout-label-${this.kind}`);
    const svg = document.createElementNS(svgNamespace, "svg");
    svg.setAttribute("viewBox", "0 0 16 16");
    svg.setAttribute("aria-hidden", "true");
    svg.setAttribute("class", "cm-md-callout-icon");
    const path = document.createElementNS(svgNamespace, "path");
    path.setAttribute("d", icon);
    svg.append(path);
    span.append(svg);
    if (this.showLabel) {
      const text = element("span", "cm-md-callout-text");
      text.textContent = label;
      span.append(text);
    } else span.setAttribute("aria-label", label);
    return span;
  }
}

export class FenceLabelWidget extends WidgetType {
  constructor(readonly language: string) {
    super();
  }
  eq(other: FenceLabelWidget): boolean {
    return other.language === this.language;
  }
  toDOM(): HTMLElement {
    const span = element("span", "cm-md-fence-label");
    span.textContent = this.language;
    return span;
  }
}

const isPrimaryPress = (event: Event) => event.type === "mousedown" && (event as MouseEvent).button === 0;

export class MathWidget extends WidgetType {
  constructor(
    readonly tex: string,
    readonly display: boolean,
  ) {
    super();
  }
  eq(other: MathWidget): boolean {
    return other.tex === this.tex && other.display === this.display;
  }
  get estimatedHeight(): number {
    return this.display ? 48 : -1;
  }
  // A primary press reaches the editor, which puts the caret into the formula's source.
  ignoreEvent(event: Event): boolean {
    return !isPrimaryPress(event);
  }
  toDOM(view: EditorView): HTMLElement {
    const node = this.display ? element("div", "cm-md-math-display") : element("span", "cm-md-math-inline");
    const key = mathKey(this.tex, this.display);
    const cached = mathCache.get(key);
    if (cached && typeof cached.value === "string") {
      node.innerHTML = cached.value;
      return node;
    }
    node.textContent = this.tex;
    node.classList.add("cm-md-pending");
    const renderer = view.state.facet(editorHost).mathRenderer;
    if (renderer) {
      mathCache.request(key, () => renderer(this.tex, this.display)).then(
        (html) => {
          node.classList.remove("cm-md-pending");
          node.innerHTML = html;
          view.requestMeasure();
        },
        () => {
          node.classList.replace("cm-md-pending", "cm-md-render-error");
        },
      );
    }
    return node;
  }
}

export class DiagramWidget extends WidgetType {
  /** The appearance is part of the widget so that a theme switch draws the diagram again. */
  constructor(
    readonly source: string,
    readonly appearance: Appearance | null = null,
  ) {
    super();
  }
  eq(other: DiagramWidget): boolean {
    return other.source === this.source && other.appearance === this.appearance;
  }
  get estimatedHeight(): number {
    return 200;
  }
  ignoreEvent(event: Event): boolean {
    return !isPrimaryPress(event);
  }
  toDOM(view: EditorView): HTMLElement {
    const node = element("div", "cm-md-diagram");
    const host = view.state.facet(editorHost);
    const appearance = this.appearance ?? host.appearance();
    const key = diagramKey(this.source, appearance);
    const cached = diagramCache.get(key);
    if (cached && typeof cached.value === "string") {
      node.innerHTML = cached.value;
      return node;
    }
    node.classList.add("cm-md-pending");
    node.textContent = "Rendering diagram…";
    const renderer = host.diagramRenderer;
    if (renderer) {
      diagramCache.request(key, () => renderer(this.source, appearance)).then(
        (svg) => {
          node.classList.remove("cm-md-pending");
          node.innerHTML = svg;
          view.requestMeasure();
        },
        (error: unknown) => {
          node.classList.replace("cm-md-pending", "cm-md-render-error");
          node.textContent = error instanceof Error ? (error.message.split("\n")[0] ?? "") : "Diagram error";
        },
      );
    }
    return node;
  }
}

export class ImageWidget extends WidgetType {
  constructor(
    readonly src: string | null,
    readonly alt: string,
  ) {
    super();
  }
  eq(other: ImageWidget): boolean {
    return other.src === this.src && other.alt === this.alt;
  }
  toDOM(view: EditorView): HTMLElement {
    const span = element("span", "cm-md-image");
    if (!this.src) {
      this.showMissing(span);
      return span;
    }
    const img = document.createElement("img");
    img.src = this.src;
    img.alt = this.alt;
    img.loading = "lazy";
    img.decoding = "async";
    img.draggable = false;
    img.addEventListener("load", () => view.requestMeasure());
    // A blocked address, a missing file or no network: the placeholder, not a broken picture.
    img.addEventListener("error", () => {
      img.remove();
      this.showMissing(span);
      view.requestMeasure();
    });
    span.append(img);
    return span;
  }
  private showMissing(span: HTMLElement): void {
    span.classList.add("cm-md-image-missing");
    span.textContent = this.alt || "Image";
  }
}
