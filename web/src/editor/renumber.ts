// Keeping ordered lists numbered after edits that move, nest or add items.
import { ChangeSet, Transaction, type ChangeSpec, type Text, type TransactionSpec } from "@codemirror/state";
import type { MarkdownCommand } from "./context";
import { parseLinePrefix, prefixIndentWidth } from "./line-prefix";

type Kind = "item" | "skip" | "stop";

/** The changes that renumber the ordered lists containing the given line numbers. */
export function renumberOrderedLists(doc: Text, lineNumbers: readonly number[]): { from: number; to: number; insert: string }[] {
  const handled = new Set<number>();
  const changes: { from: number; to: number; insert: string }[] = [];
  for (const start of lineNumbers) {
    if (start < 1 || start > doc.lines || handled.has(start)) continue;
    const prefix = parseLinePrefix(doc.line(start).text);
    if (prefix.list?.kind !== "ordered") continue;
    const quote = prefix.quote;
    const width = prefixIndentWidth(prefix);
    const classify = (n: number): Kind => {
      const text = doc.line(n).text;
      const p = parseLinePrefix(text);
      if (p.list?.kind === "ordered" && p.quote === quote && prefixIndentWidth(p) === width) return "item";
      if (text.slice(p.indent.length + p.quote.length).trim() === "") return "skip";
      if (p.quote === quote && prefixIndentWidth(p) > width) return "skip";
      return "stop";
    };
    let first = start;
    for (let n = start - 1; n >= 1; n--) {
      const kind = classify(n);
      if (kind === "stop") break;
      if (kind === "item") first = n;
    }
    const items: number[] = [];
    for (let n = first; n <= doc.lines; n++) {
      const kind = classify(n);
      if (kind === "stop") break;
      if (kind === "item") items.push(n);
    }
    const parsed = items.map((n) => ({ n, line: doc.line(n), prefix: parseLinePrefix(doc.line(n).text) }));
    let number = Math.min(...parsed.map((p) => p.prefix.list!.number ?? 1));
    for (const { n, line, prefix: p } of parsed) {
      handled.add(n);
      const marker = `${number}${p.list!.delimiter ?? "."}`;
      if (marker !== p.list!.marker) {
        const from = line.from + p.markerStart;
        changes.push({ from, to: from + p.list!.marker.length, insert: marker });
      }
      number++;
    }
  }
  return changes.sort((a, b) => a.from - b.from);
}

/** Runs `command`, then renumbers the ordered lists around its changes. */
export function withRenumbering(command: MarkdownCommand): MarkdownCommand {
  return (context) => {
    const result = command(context);
    if (!result) return result;
    const { state } = context;
    const scratch = state.update(result);
    const doc = scratch.state.doc;
    const lines = new Set<number>();
    scratch.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
      const first = doc.lineAt(fromB).number;
      const last = doc.lineAt(toB).number;
      for (let n = first - 1; n <= last + 1; n++) lines.add(n);
    });
    const renumber = renumberOrderedLists(doc, [...lines].sort((a, b) => a - b));
    if (!renumber.length) return result;
    const second = ChangeSet.of(renumber as ChangeSpec, doc.length);
    const spec: TransactionSpec = {
      changes: scratch.changes.compose(second),
      selection: scratch.state.selection.map(second),
    };
    const userEvent = scratch.annotation(Transaction.userEvent);
    if (userEvent) spec.userEvent = userEvent;
    if (scratch.scrollIntoView) spec.scrollIntoView = true;
    return spec;
  };
}

