// The table widget: a table of text inputs over a Markdown table. Each keystroke writes its
// cell into the note; Tab, Enter and the arrows move between cells; Escape leaves.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection } from "@codemirror/state";
import { EditorView, WidgetType } from "@codemirror/view";
import { setTableCell, type TableModel } from "./tables";

export interface TableCell {
  row: number;
  col: number;
}

interface TableElementState {
  /** The widget the element shows now: a reused element outlives the widget that built it. */
  widget: TableWidget;
  /** A row was appended from this element: the next widget rebuilds it and focuses the cell. */
  appended: boolean;
}

const elementStates = new WeakMap<HTMLElement, TableElementState>();

function cellText(text: string): string {
  return text.replace(/\\\|/g, "|");
}

function sizeInput(input: HTMLInputElement): void {
  input.style.minWidth = `${Math.max(4, input.value.length + 1)}ch`;
}

function tableStart(view: EditorView, dom: HTMLElement): number | null {
  try {
    return view.posAtDOM(dom);
  } catch {
    return null;
  }
}

function focusCell(dom: HTMLElement, row: number, col: number): boolean {
  const input = dom.querySelector<HTMLInputElement>(`input[data-row="${row}"][data-col="${col}"]`);
  if (!input) return false;
  input.focus();
  input.select();
  return true;
}

export class TableWidget extends WidgetType {
  readonly rows: number;
  readonly columns: number;

  constructor(
    readonly table: TableModel,
    readonly source: string,
    readonly findCell: TableCell | null,
  ) {
    super();
    this.rows = table.rows.length;
    this.columns = Math.max(table.header.length, table.align.length, 1);
  }

  eq(other: TableWidget): boolean {
    return (
      other.source === this.source &&
      other.findCell?.row === this.findCell?.row &&
      other.findCell?.col === this.findCell?.col
    );
  }

  get estimatedHeight(): number {
    return (this.rows + 1) * 34 + 8;
  }

  ignoreEvent(): boolean {
    return true;
  }

  private textAt(row: number, col: number): string {
    const cells = row === 0 ? this.table.header : this.table.rows[row - 1];
    return cellText(cells?.[col] ?? "");
  }

  toDOM(view: EditorView): HTMLElement {
    const dom = document.createElement("div");
    dom.className = "cm-md-table-widget";
    const table = document.createElement("table");
    table.className = "cm-md-table";
    const head = document.createElement("thead");
    const body = document.createElement("tbody");
    for (let row = 0; row <= this.rows; row++) {
      const tr = document.createElement("tr");
      for (let col = 0; col < this.columns; col++) {
        const cell = document.createElement(row === 0 ? "th" : "td");
        const align = this.table.align[col];
        if (align) cell.style.textAlign = align;
        if (this.findCell && this.findCell.row === row && this.findCell.col === col) cell.classList.add("cm-md-cell-find");
        const input = document.createElement("input");
        input.type = "text";
        input.className = "cm-md-table-input";
        input.spellcheck = true;
        input.dataset.row = String(row);
        input.dataset.col = String(col);
        input.setAttribute("aria-label", row === 0 ? `Column ${col + 1} header` : `Row ${row}, column ${col + 1}`);
        input.value = this.textAt(row, col);
        input.readOnly = view.state.readOnly;
        sizeInput(input);
        cell.append(input);
        tr.append(cell);
      }
      (row === 0 ? head : body).append(tr);
    }
    table.append(head, body);
    const button = document.createElement("button");
    button.type = "button";
    button.className = "cm-md-table-source";
    button.textContent = "Markdown";
    button.title = "Edit table as Markdown";
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      const pos = tableStart(view, dom);
      if (pos === null) return;
      view.focus();
      view.dispatch({ selection: EditorSelection.cursor(Math.min(view.state.doc.length, pos + 2)), scrollIntoView: true });
    });
    dom.append(table, button);
    elementStates.set(dom, { widget: this, appended: false });

    dom.addEventListener("focusin", (event) => {
      const target = event.target;
      if (target instanceof HTMLInputElement) target.select();
    });
    dom.addEventListener("input", (event) => {
      const input = event.target;
      if (!(input instanceof HTMLInputElement) || !input.dataset.row) return;
      sizeInput(input);
      if (view.state.readOnly) return;
      const pos = tableStart(view, dom);
      if (pos === null) return;
      const state = view.state;
      const tree = ensureSyntaxTree(state, Math.min(state.doc.length, pos + 1), 50) ?? syntaxTree(state);
      const spec = setTableCell(pos, Number(input.dataset.row), Number(input.dataset.col), input.value)({ state, tree });
      if (spec) view.dispatch(spec);
    });
    dom.addEventListener("keydown", (event) => {
      const input = event.target;
      if (!(input instanceof HTMLInputElement) || !input.dataset.row) return;
      if (event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return;
      const current = elementStates.get(dom)?.widget ?? this;
      if (current.handleKey(view, dom, event.key, event.shiftKey, Number(input.dataset.row), Number(input.dataset.col))) {
        event.preventDefault();
      }
    });
    return dom;
  }

  // Moves, leaves or appends for a key; true when the key was taken.
  private handleKey(view: EditorView, dom: HTMLElement, key: string, shift: boolean, row: number, col: number): boolean {
    const { rows, columns } = this;
    const move = (toRow: number, toCol: number) => {
      if (toRow > rows) this.appendRow(view, dom, toRow, toCol, columns);
      else focusCell(dom, toRow, toCol);
    };
    switch (key) {
      case "Tab":
        if (shift) {
          if (col > 0) focusCell(dom, row, col - 1);
          else if (row > 0) focusCell(dom, row - 1, columns - 1);
        } else if (col + 1 < columns) focusCell(dom, row, col + 1);
        else move(row + 1, 0);
        return true;
      case "Enter":
        move(row + 1, col);
        return true;
      case "Escape":
        this.leave(view, dom, 1);
        return true;
      case "ArrowUp":
        if (row === 0) this.leave(view, dom, -1);
        else focusCell(dom, row - 1, col);
        return true;
      case "ArrowDown":
        if (row === rows) this.leave(view, dom, 1);
        else focusCell(dom, row + 1, col);
        return true;
    }
    return false;
  }

  private leave(view: EditorView, dom: HTMLElement, direction: 1 | -1): void {
    const from = tableStart(view, dom);
    if (from === null) return;
    const to = view.state.doc.lineAt(from).number + this.source.split("\n").length - 1;
    const end = view.state.doc.line(Math.min(to, view.state.doc.lines)).to;
    view.focus();
    view.dispatch({
      selection: direction > 0 ? EditorSelection.cursor(end, -1) : EditorSelection.cursor(from, 1),
      scrollIntoView: true,
    });
  }

  private appendRow(view: EditorView, dom: HTMLElement, row: number, col: number, columns: number): void {
    if (view.state.readOnly) return;
    const from = tableStart(view, dom);
    if (from === null) return;
    const lastLine = view.state.doc.lineAt(from).number + this.source.split("\n").length - 1;
    const end = view.state.doc.line(Math.min(lastLine, view.state.doc.lines)).to;
    const state = elementStates.get(dom);
    if (state) state.appended = true;
    view.dispatch({
      changes: { from: end, insert: `\n${this.table.prefix}|${"   |".repeat(columns)}` },
      userEvent: "input.table",
    });
    requestAnimationFrame(() => {
      if (!view.dom.isConnected) return;
      for (const widget of view.contentDOM.querySelectorAll<HTMLElement>(".cm-md-table-widget")) {
        if (tableStart(view, widget) === from && focusCell(widget, row, col)) return;
      }
    });
  }

  updateDOM(dom: HTMLElement, view: EditorView, from: TableWidget): boolean {
    const state = elementStates.get(dom);
    if (!state || state.appended) return false;
    if (from.rows !== this.rows || from.columns !== this.columns) return false;
    const inputs = dom.querySelectorAll<HTMLInputElement>("input.cm-md-table-input");
    if (inputs.length !== (this.rows + 1) * this.columns) return false;
    const active = dom.ownerDocument.activeElement;
    for (const input of inputs) {
      const row = Number(input.dataset.row);
      const col = Number(input.dataset.col);
      const text = this.textAt(row, col);
      if (input !== active && input.value !== text) {
        input.value = text;
        sizeInput(input);
      }
      input.readOnly = view.state.readOnly;
      const cell = input.parentElement!;
      cell.classList.toggle("cm-md-cell-find", this.findCell?.row === row && this.findCell?.col === col);
    }
    state.widget = this;
    return true;
  }
}
