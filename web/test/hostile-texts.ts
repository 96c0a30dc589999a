// Note texts that once crashed or hung the model, as one table that the Node tests and a page in
// Chromium both run: every reader of a note (analysis, plain text, title, summary, tree dump)
// must answer, and answer right.
//
// Lists nest only a few thousand deep before the parser itself spends seconds on a line (its
// own rule check rescans the rest of the line at every level), so the deepest trees are built
// here by hand, in exactly the shape the parser gives (checked against it at a small depth).
import { NodeType, Tree } from "@lezer/common";
import { analyzeNote, dumpTree, markdownParser, noteSummary, parseMarkdown, toPlainText } from "../src/model/index";

const types = markdownParser().nodeSet.types;
function type(name: string): NodeType {
  const found = types.find((t) => t.name === name);
  if (!found) throw new Error(`no node type ${name}`);
  return found;
}
const leaf = (name: string, length: number) => new Tree(type(name), [], [], length);

/** Blocks nested one in the other, one `- ` or `> ` a level, around a last paragraph "x". */
export function nestedBlocks(prefixes: readonly ("- " | "> ")[]): { text: string; tree: () => Tree } {
  const text = `${prefixes.join("")}x`;
  const tree = () => {
    let inner = leaf("Paragraph", 1);
    for (let k = prefixes.length - 1; k >= 0; k--) {
      const length = text.length - 2 * k;
      if (prefixes[k] === "> ") inner = new Tree(type("Blockquote"), [leaf("QuoteMark", 1), inner], [0, 2], length);
      else {
        const item = new Tree(type("ListItem"), [leaf("ListMark", 1), inner], [0, 2], length);
        inner = new Tree(type("BulletList"), [item], [0], length);
      }
    }
    return new Tree(type("Document"), [inner], [0], text.length);
  };
  return { text, tree };
}

/** `*a *a … b … a* a*`: emphasis nested `depth` deep in one paragraph. */
export function nestedEmphasis(depth: number): { text: string; tree: () => Tree } {
  const text = `${"*a ".repeat(depth)}b${" a*".repeat(depth)}`;
  const tree = () => {
    let inner: Tree | null = null;
    for (let k = depth - 1; k >= 0; k--) {
      const length = text.length - 6 * k;
      const children = inner ? [leaf("EmphasisMark", 1), inner, leaf("EmphasisMark", 1)] : [leaf("EmphasisMark", 1), leaf("EmphasisMark", 1)];
      const positions = inner ? [0, 3, length - 1] : [0, length - 1];
      inner = new Tree(type("Emphasis"), children, positions, length);
    }
    const paragraph = new Tree(type("Paragraph"), [inner as Tree], [0], text.length);
    return new Tree(type("Document"), [paragraph], [0], text.length);
  };
  return { text, tree };
}

const repeat = <T>(n: number, f: (k: number) => T) => Array.from({ length: n }, (_, k) => f(k));

export interface HostileText {
  name: string;
  text: string;
  /** A tree of the text built by hand, instead of parsing. */
  tree?: () => Tree;
  plain: string;
  title: string;
  /** Its plain text is long enough that Node's word segmenter (quadratic there, unlike the
   *  app's engines) takes minutes over it: Node leaves out the analysis and the summary. */
  longPlainText?: boolean;
}

/** The hostile texts. Built on each call: some are large. */
export function hostileTexts(): HostileText[] {
  const mathLine = "$a ".repeat(16_384);
  const commentLines = "a <!-- {\n".repeat(4_000);
  const underlines = `${"<u>".repeat(20_000)}x${"</u>".repeat(20_000)}`;
  return [
    { name: "a list 9,400 deep on one line", text: `${"- ".repeat(9_400)}x`, plain: "x", title: "x" },
    { name: "a quote 18,800 deep on one line", text: `${"> ".repeat(18_800)}x`, plain: "x", title: "x" },
    // Past the depth the parser is given, the marks read as blanks: parsed as they are.
    { name: "a quote 20,000 deep on one line", text: `${"> ".repeat(20_000)}x`, plain: "x", title: "x" },
    { name: "a list 100,000 deep on one line", text: `${"- ".repeat(100_000)}x`, plain: "x", title: "x" },
    { name: "ordered lists 20,000 deep on one line", text: `${"1. ".repeat(20_000)}x`, plain: "x", title: "x" },
    { name: "a list 100,000 deep", ...nestedBlocks(repeat(100_000, () => "- ")), plain: "x", title: "x" },
    { name: "a quote 100,000 deep", ...nestedBlocks(repeat(100_000, () => "> ")), plain: "x", title: "x" },
    { name: "quotes and lists in turn, 20,000 deep", ...nestedBlocks(repeat(20_000, (k) => (k % 2 ? "- " : "> "))), plain: "x", title: "x" },
    {
      name: "emphasis 5,000 deep",
      ...nestedEmphasis(5_000),
      plain: `${"a ".repeat(5_000)}b${" a".repeat(5_000)}`,
      title: "a ".repeat(100),
    },
    { name: "one line of 16,384 unclosed inline maths", text: mathLine, plain: mathLine.trim(), title: mathLine.slice(0, 200) },
    {
      // Deeper than the parser's own recursion goes: the note is read without inline marks.
      name: "underline tags 20,000 deep",
      text: underlines,
      plain: underlines,
      title: underlines.slice(0, 200),
      longPlainText: true,
    },
    {
      name: "4,000 lines of unclosed metadata comments",
      text: commentLines,
      plain: commentLines.trim().split("\n").map((l) => l.trim()).join("\n"),
      title: "a <!-- {",
    },
  ];
}

/** Runs every reader of a note over one hostile text; answers what went wrong (nothing: []). */
export function readHostileText(hostile: HostileText, readers: { analysis?: boolean } = {}): string[] {
  const problems: string[] = [];
  const check = (what: string, run: () => unknown, expected?: unknown) => {
    try {
      const got = run();
      if (expected !== undefined && got !== expected) {
        problems.push(`${what}: got ${JSON.stringify(String(got).slice(0, 80))}, expected ${JSON.stringify(String(expected).slice(0, 80))}`);
      }
    } catch (error) {
      problems.push(`${what} threw ${String(error).slice(0, 200)}`);
    }
  };
  const { text } = hostile;
  let tree: Tree | undefined;
  check("parse", () => (tree = hostile.tree ? hostile.tree() : parseMarkdown(text)));
  if (!tree) return problems;
  const options = { tree };
  check("toPlainText", () => toPlainText(text, options), hostile.plain);
  if (readers.analysis === false) {
    check("dumpTree", () => dumpTree(tree as Tree).startsWith("Document("), true);
    return problems;
  }
  // The analysis reads the title and the plain text too, and its own walk of the tree.
  check("analyzeNote", () => {
    const analysis = analyzeNote(text, { ...options, people: [{ name: "Ann" }] });
    return `${analysis.title}|${analysis.mentions?.length}`;
  }, `${hostile.title}|0`);
  check("dumpTree", () => dumpTree(tree as Tree).startsWith("Document("), true);
  // The summary parses for itself; the hand-built trees stand for texts it cannot be given.
  if (!hostile.tree) check("noteSummary", () => noteSummary(text).title, hostile.title);
  return problems;
}
