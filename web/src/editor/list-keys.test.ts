import { describe, expect, it } from "vitest";
import type { MarkdownCommand } from "./context";
import { continueListOnEnter, deleteListMarker, indentListItems, outdentListItems } from "./list-keys";
import { moveLines } from "./move-lines";
import { withRenumbering } from "./renumber";
import { toggleTaskAt, toggleTasks } from "./tasks";
import { apply } from "./test-support";

interface Case {
  name: string;
  command: MarkdownCommand;
  doc: string;
  expected: string | null;
  userEvent?: string;
}

const enter = withRenumbering(continueListOnEnter);

const cases: Case[] = [
  { name: "Enter continues an ordered list", command: enter, doc: "3. item‸", expected: "3. item\n4. ‸", userEvent: "input" },
  { name: "Enter renumbers the items below", command: enter, doc: "1. a‸\n2. b", expected: "1. a\n2. ‸\n3. b" },
  { name: "Enter after a checked task starts an open one", command: enter, doc: "- [x] done‸", expected: "- [x] done\n- [ ] ‸" },
  { name: "Enter keeps the item's own spacing", command: enter, doc: "-   wide‸", expected: "-   wide\n-   ‸" },
  { name: "Enter drops white space before the caret", command: enter, doc: "- a  ‸", expected: "- a\n- ‸" },
  { name: "Enter continues a quote", command: enter, doc: "> text‸", expected: "> text\n> ‸" },
  { name: "Enter on an empty top-level item ends the list", command: enter, doc: "- a\n- ‸", expected: "- a\n‸" },
  { name: "Enter on an empty nested item outdents it", command: enter, doc: "1. a\n   4. ‸", expected: "1. a\n2. ‸" },
  { name: "Enter on an empty quote line removes the mark", command: enter, doc: "> > ‸", expected: "> ‸" },
  { name: "Enter in a fenced block falls back to plain Enter", command: enter, doc: "```\n  code‸\n```", expected: null },
  { name: "Enter on a plain line falls back", command: enter, doc: "text‸", expected: null },
  { name: "Backspace after a bullet removes it", command: deleteListMarker, doc: "- ‸item", expected: "‸item", userEvent: "delete.backward" },
  { name: "Backspace keeps the list indentation", command: deleteListMarker, doc: "> 1. [ ] ‸x", expected: "> ‸x" },
  { name: "Backspace after a quote mark removes it", command: deleteListMarker, doc: "> ‸quote", expected: "‸quote" },
  { name: "Backspace after heading marks removes them", command: deleteListMarker, doc: "## ‸Title", expected: "‸Title" },
  { name: "Backspace elsewhere falls back", command: deleteListMarker, doc: "- it‸em", expected: null },
  { name: "Tab on the first item is consumed", command: indentListItems, doc: "- a‸\n- b", expected: "- a‸\n- b" },
  { name: "Tab nests under the item above", command: withRenumbering(indentListItems), doc: "- a\n- b‸", expected: "- a\n  - b‸", userEvent: "input.indent" },
  { name: "Tab aligns with an ordered item's text", command: withRenumbering(indentListItems), doc: "1. a\n2. b‸", expected: "1. a\n   1. b‸" },
  { name: "Tab on a paragraph falls through", command: indentListItems, doc: "text‸", expected: null },
  { name: "Shift-Tab moves to the parent's indentation", command: outdentListItems, doc: "- a\n  - b\n    - c‸", expected: "- a\n  - b\n  - c‸" },
  { name: "Shift-Tab with no list item falls through", command: outdentListItems, doc: "text‸", expected: null },
  { name: "Mod-Enter on mixed tasks checks all", command: toggleTasks, doc: "«- [x] a\n- [ ] b»", expected: "«- [x] a\n- [x] b»" },
  { name: "Mod-Enter on checked tasks unchecks all", command: toggleTasks, doc: "«- [x] a\n- [X] b»", expected: "«- [ ] a\n- [ ] b»" },
  { name: "Mod-Enter adds boxes and makes plain lines tasks", command: toggleTasks, doc: "«- a\nb»", expected: "«- [ ] a\n- [ ] b»" },
  { name: "toggleTaskAt flips one box", command: toggleTaskAt(0), doc: "- [ ] a‸", expected: "- [x] a‸", userEvent: "input.toggleTask" },
  { name: "moving an ordered item up renumbers", command: withRenumbering(moveLines(-1)), doc: "1. a\n2. b\n3. c‸", expected: "1. a\n2. c‸\n3. b", userEvent: "move.line" },
  { name: "moving down keeps the selection with the block", command: moveLines(1), doc: "«a\nb»\nc", expected: "c\n«a\nb»" },
  { name: "moving up at the top does nothing", command: moveLines(-1), doc: "a‸\nb", expected: null },
];

describe("list keys, tasks and line moves", () => {
  it.each(cases)("$name", ({ command, doc, expected, userEvent }) => {
    const result = apply(command, doc);
    expect(result.marked).toBe(expected);
    if (userEvent) expect(result.userEvent).toBe(userEvent);
  });
});
