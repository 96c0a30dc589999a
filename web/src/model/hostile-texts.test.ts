import { describe, expect, test } from "vitest";
import { parseMarkdown } from "./dialect";
import { noteTitle, toPlainText } from "./plain-text";
import { seededRandom, treeShape } from "./test-support";
import { noteTitle as recursiveNoteTitle, toPlainText as recursivePlainText } from "../../test/reference/recursive-plain-text";
import { hostileTexts, nestedBlocks, nestedEmphasis, readHostileText } from "../../test/hostile-texts";

describe("hand-built deep trees have the parser's shape", () => {
  test.each([
    { name: "lists", nested: nestedBlocks(Array.from({ length: 40 }, () => "- " as const)) },
    { name: "quotes", nested: nestedBlocks(Array.from({ length: 40 }, () => "> " as const)) },
    { name: "quotes and lists", nested: nestedBlocks(Array.from({ length: 40 }, (_, k) => (k % 2 ? "- " : "> ") as "- " | "> ")) },
    { name: "emphasis", nested: nestedEmphasis(40) },
  ])("$name", ({ nested }) => {
    expect(treeShape(nested.tree())).toBe(treeShape(parseMarkdown(nested.text)));
  });
});

// The same table runs in Chromium (test/hostile-texts.browser.test.ts).
describe("hostile texts (Node)", () => {
  test.each(hostileTexts())("$name", (hostile) => {
    expect(readHostileText(hostile, { analysis: !hostile.longPlainText })).toEqual([]);
  });
});

// The walks keep their own stacks now; on shallow notes they must give what the recursive
// renderer gave.
const pieces = ["> ", "- ", "1. ", "- [x] ", "> [!tip] T", "**b ", "_i_", "~~s~~", "==h==", "<u>u</u>", "[l *x*](u)", "![a](i)",
  "#tag", "@Ann", "[[N|a]]", "$x$", "`c`", "&amp;", "\\*", "<!-- {\"k\":1} -->", "<b>", "  ", "\n", "\n\n", "```\nc\n```", "| a | b |\n|---|---|\n| 1 | 2 |",
  "---", "word", " ", "[^1]", "[^1]: n"];

describe("stack-based plain text", () => {
  test("agrees with the recursive renderer on 300 seeded texts", () => {
    for (let seed = 1; seed <= 300; seed++) {
      const r = seededRandom(seed);
      let text = "";
      for (let i = 0, n = 5 + Math.floor(r() * 40); i < n; i++) text += pieces[Math.floor(r() * pieces.length)];
      const tree = parseMarkdown(text);
      for (const includeFrontMatter of [false, true]) {
        const options = { tree, includeFrontMatter };
        expect(toPlainText(text, options), `seed ${seed}: ${JSON.stringify(text)}`).toBe(recursivePlainText(text, options));
        expect(noteTitle(text, options), `seed ${seed}: ${JSON.stringify(text)}`).toBe(recursiveNoteTitle(text, options));
      }
    }
  });
});
