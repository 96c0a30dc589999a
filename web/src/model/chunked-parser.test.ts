import { describe, expect, test } from "vitest";
import { Tree, TreeFragment, type Input } from "@lezer/common";
import {
  ChunkedMarkdownParser,
  ChunkedParse,
  findChunkCut,
  isSafeCut,
  markdownParser,
} from "@orvunotes/editor/model";
import { seededRandom, treeShape } from "./test-support";

const inner = markdownParser();

function input(text: string): Input {
  return { length: text.length, chunk: (from) => text.slice(from), lineChunks: false, read: (from, to) => text.slice(from, to) };
}

function chunkCount(tree: Tree): number {
  return tree.children.filter((child) => child instanceof Tree && child.type.isAnonymous && child.type.id === 0).length;
}

const words = ["alpha", "beta", "#tag", "**bold**", "`code`", "[[Link]]", "$x$", "==hi==", "Ünïcode", "😀", "end."];
const prose: ((r: () => number) => string)[] = [
  (r) => Array.from({ length: 1 + Math.floor(r() * 3) }, () => `Para ${words[Math.floor(r() * words.length)]} text`).join("\n"),
  (r) => `${"#".repeat(1 + Math.floor(r() * 6))} Heading`,
];
const structure: (() => string)[] = [
  () => "```js\nlet a = 1;\n\nWord inside code\n```",
  () => "$$\n\\int\n\nLetters in math\n$$",
  () => "- item\n- [ ] task\n\n  continued",
  () => "> quote\n> [!tip] not a head here",
  () => "> [!note] Callout\n> body",
  () => "<div>\n\nHtml text\n</div>",
  () => "<!--\n\nComment text\n-->",
  () => "    indented code",
  () => "| a | b |\n|---|---|\n| 1 | 2 |",
  () => " ".repeat(70),
  () => "1. first\n2. second",
  () => "---",
];
// Blocks that stay open until a matching line turns up, maybe much later.
const openers = ["```", "$$", "<!--", "-->", "<pre>", "</pre>"];

// Mostly prose, so that a note has many chunks; the other blocks open and close around cuts.
function randomDocument(r: () => number, minLength: number): string {
  const parts: string[] = [];
  let length = 0;
  while (length < minLength) {
    const roll = r();
    const block =
      roll < 0.75
        ? prose[Math.floor(r() * prose.length)](r)
        : roll < 0.995
          ? structure[Math.floor(r() * structure.length)]()
          : openers[Math.floor(r() * openers.length)];
    parts.push(block, r() < 0.8 ? "" : "  ");
    length += block.length + 4;
  }
  return parts.join("\n");
}

const insertions = ["```", "\n\n", "a", "$$\n", "<!--", "# h\n", " ", "-->", "\n", "Word ", "> "];

interface Edit {
  from: number;
  to: number;
  insert: string;
}

function randomEdit(r: () => number, doc: string): Edit {
  const from = Math.floor(r() * doc.length);
  const to = Math.min(doc.length, from + Math.floor(r() * 6));
  return { from, to, insert: r() < 0.3 ? "" : insertions[Math.floor(r() * insertions.length)] };
}

// Edits in document order that do not overlap, all made at once (one transaction).
function reparse(parser: ChunkedMarkdownParser, tree: Tree, doc: string, edits: Edit | Edit[]): { doc: string; tree: Tree } {
  let next = "";
  let at = 0;
  const changes = [];
  for (const edit of [edits].flat()) {
    next += doc.slice(at, edit.from);
    changes.push({ fromA: edit.from, toA: edit.to, fromB: next.length, toB: next.length + edit.insert.length });
    next += edit.insert;
    at = edit.to;
  }
  next += doc.slice(at);
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), changes);
  return { doc: next, tree: parser.parse(next, fragments) };
}

describe("chunked parse equals a whole parse", () => {
  test("random notes and random edits, 16 seeds", () => {
    const parser = new ChunkedMarkdownParser(inner);
    let chunked = 0;
    for (let seed = 1000; seed < 1016; seed++) {
      const r = seededRandom(seed);
      let doc = randomDocument(r, 34000 + Math.floor(r() * 30000));
      let tree = parser.parse(doc);
      expect(treeShape(tree), `seed ${seed}`).toBe(treeShape(inner.parse(doc)));
      if (chunkCount(tree) > 1) chunked++;
      for (let step = 0; step < 6; step++) {
        const edit = randomEdit(r, doc);
        ({ doc, tree } = reparse(parser, tree, doc, edit));
        expect(treeShape(tree), `seed ${seed} step ${step} edit ${JSON.stringify(edit)}`).toBe(treeShape(inner.parse(doc)));
      }
    }
    // The seeds must exercise chunking and reuse, or the comparison proves nothing.
    expect(chunked).toBeGreaterThan(10);
    expect(parser.counters.reusedChunks).toBeGreaterThan(100);
  });

  // Several cursors, or a large deletion and a keystroke elsewhere: fragments end at two changes.
  test("random notes and two edits at once, 6 seeds", () => {
    const parser = new ChunkedMarkdownParser(inner);
    for (let seed = 2000; seed < 2006; seed++) {
      const r = seededRandom(seed);
      let doc = randomDocument(r, 34000 + Math.floor(r() * 30000));
      let tree = parser.parse(doc);
      for (let step = 0; step < 5; step++) {
        const [first, second] = [randomEdit(r, doc), randomEdit(r, doc)].sort((a, b) => a.from - b.from);
        // Now and then the first edit deletes a long stretch, to cross the threshold or skip chunks.
        const firstTo = r() < 0.3 ? Math.min(second.from, first.from + Math.floor(r() * 15000)) : Math.min(first.to, second.from);
        const edits = [{ ...first, to: firstTo }, { ...second, from: Math.max(second.from, firstTo), to: Math.max(second.to, firstTo) }];
        ({ doc, tree } = reparse(parser, tree, doc, edits));
        expect(treeShape(tree), `seed ${seed} step ${step} edits ${JSON.stringify(edits)}`).toBe(treeShape(inner.parse(doc)));
      }
    }
  });

  // A chunk parsed as the last one was never checked for a block left open at its end.
  test("typing after an unclosed fence at the end of a long note", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = `${"Some words here.\n\n".repeat(2200)}\`\`\`\ncode\n\n`;
    const tree = parser.parse(doc);
    const edited = reparse(parser, tree, doc, { from: doc.length, to: doc.length, insert: "Bar\n\nmore" });
    expect(treeShape(edited.tree)).toBe(treeShape(inner.parse(edited.doc)));
    expect(edited.tree.resolve(edited.doc.length - 2).name).toBe("CodeText");
  });

  // Opening a fence at the top turns the whole note into one chunk; extending it one cut at a
  // time would re-parse the note once per paragraph.
  test("typing a fence at the top of a long note stays linear work", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = "Some words here.\n\n".repeat(6000);
    const tree = parser.parse(doc);
    const before = parser.counters.parsedUnits;
    const edited = reparse(parser, tree, doc, { from: 0, to: 0, insert: "```\n" });
    expect(treeShape(edited.tree)).toBe(treeShape(inner.parse(edited.doc)));
    expect(parser.counters.parsedUnits - before).toBeLessThan(4 * edited.doc.length);
  });
});

describe("chunking", () => {
  test("the threshold is 32768 units", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const below = "a\n\n".repeat(10922) + "a"; // 32767 units
    expect(below.length).toBe(32767);
    expect(parser.startParse(below)).not.toBeInstanceOf(ChunkedParse);
    expect(parser.startParse(below + "b")).toBeInstanceOf(ChunkedParse);
    expect(parser.startParse(below + "b", [], [{ from: 0, to: 100 }])).not.toBeInstanceOf(ChunkedParse);
  });

  test("a fence across a would-be cut extends the chunk past its close", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const prose = "Words words.\n\n".repeat(250); // 3500 units
    const doc = `${prose}\`\`\`\n${"Code line\n\n".repeat(200)}\`\`\`\n\n${"After text.\n\n".repeat(3000)}`;
    const tree = parser.parse(doc);
    expect(treeShape(tree)).toBe(treeShape(inner.parse(doc)));
    const firstChunk = tree.children[0] as Tree;
    const fenceEnd = doc.indexOf("```\n\nAfter") + 3;
    expect(tree.positions[0] + firstChunk.length).toBeGreaterThan(fenceEnd);
  });

  test("no safe cut after the first 4096 units gives one chunk", () => {
    const doc = `${"word ".repeat(1000)}\n\n${"- list item\n\n".repeat(3000)}`;
    const tree = new ChunkedMarkdownParser(inner).parse(doc);
    expect(chunkCount(tree)).toBe(1);
    expect(tree.length).toBe(doc.length);
  });

  const cut = (before: string, after: string) => isSafeCut(input(before + after), before.length);
  test.each([
    ["after a blank line, before a letter", "x\n\n", "Text", true],
    ["before a heading", "x\n\n", "## H", true],
    ["before a non-Latin letter", "x\n \t\n", "Ärger", true],
    ["not at the start", "", "Text", false],
    ["not mid-line", "x\n\nab", "c", false],
    ["no blank line before", "x\ny\n", "Text", false],
    ["front matter fence", "x\n\n", "---", false],
    ["indented line", "x\n\n", "  Text", false],
    ["list marker", "x\n\n", "- a", false],
    ["quote", "x\n\n", "> a", false],
    ["digit", "x\n\n", "1. a", false],
    ["heading without space", "x\n\n", "#tag", false],
    ["blank line longer than the look-back", `x\n${" ".repeat(70)}\n`, "Text", false],
  ])("isSafeCut: %s", (_name, before, after, expected) => {
    expect(cut(before, after)).toBe(expected);
  });

  // The first blank-line end at or after the start where isSafeCut holds, by reading the text.
  const firstSafeBlankLineEnd = (doc: string, start: number) => {
    const blank = /\n[ \t\r]*\n/g;
    for (let match = blank.exec(doc); match; match = blank.exec(doc)) {
      const cut = match.index + match[0].length;
      if (cut >= start && isSafeCut(input(doc), cut)) return cut;
      blank.lastIndex = cut - 1;
    }
    return doc.length;
  };

  test("findChunkCut gives the first safe end of a blank line, on 60 seeded texts", () => {
    const pieces = ["\n", "\n\n", "  ", "word", "# h", "1. ", "- ", "\t", " ".repeat(70), "\r", "é", "##x", "\n \n"];
    for (let seed = 1; seed <= 60; seed++) {
      const r = seededRandom(seed);
      let doc = "";
      while (doc.length < 40_000) doc += pieces[Math.floor(r() * pieces.length)];
      const text = input(doc);
      for (const start of [0, 1, 4096, 16_380, 16_400, 30_000]) {
        expect(findChunkCut(text, start), `seed ${seed}, start ${start}`).toBe(firstSafeBlankLineEnd(doc, Math.max(1, start)));
      }
    }
  });

  test("findChunkCut finds overlapping blank lines and crosses scan windows", () => {
    const doc = `x\n\n\nText ${"y".repeat(40000)}\n\nZed`;
    expect(findChunkCut(input(doc), 1)).toBe(4);
    expect(findChunkCut(input(doc), 5)).toBe(doc.length - 3);
    expect(findChunkCut(input(doc), doc.length - 2)).toBe(doc.length);
  });

  test("a stopped parse covers its part; a later parse continues from it", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = "Paragraph of words.\n\n".repeat(3000);
    const parse = parser.startParse(doc);
    parse.stopAt(10000);
    let partial: Tree | null = null;
    while (!(partial = parse.advance()));
    expect(partial.length).toBeGreaterThanOrEqual(10000);
    expect(partial.length).toBeLessThan(doc.length);
    const reusedBefore = parser.counters.reusedChunks;
    const full = parser.parse(doc, TreeFragment.addTree(partial));
    expect(full.length).toBe(doc.length);
    expect(treeShape(full)).toBe(treeShape(inner.parse(doc)));
    expect(parser.counters.reusedChunks).toBeGreaterThan(reusedBefore);
  });

  // Paragraphs that start with digits give no safe cut: one long chunk, which must still be
  // parsed only as far as the editor asks, step by step, and come out as a whole parse does.
  test("a long stretch without a safe cut is parsed in steps and only as far as asked", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = Array.from({ length: 6000 }, (_, i) => `${i} words [l](u) *e* #tag`).join("\n\n");
    const parse = parser.startParse(doc);
    parse.stopAt(5000);
    let steps = 0;
    let partial: Tree | null = null;
    while (!(partial = parse.advance())) steps++;
    expect(steps).toBeGreaterThan(1);
    expect(partial.length).toBeGreaterThanOrEqual(5000);
    expect(partial.length).toBeLessThan(10000);
    const full = parser.parse(doc, TreeFragment.addTree(partial));
    expect(full.length).toBe(doc.length);
    expect(treeShape(full)).toBe(treeShape(inner.parse(doc)));
    for (const edit of [{ from: 30, to: 30, insert: "x" }, { from: 90000, to: 90005, insert: "\n\nNew words" }, { from: doc.length, to: doc.length, insert: "\n\n```\nopen" }]) {
      const edited = reparse(parser, full, doc, edit);
      expect(treeShape(edited.tree), JSON.stringify(edit)).toBe(treeShape(inner.parse(edited.doc)));
    }
  });

  test("an edit in one chunk re-parses only near it", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = "Paragraph of words.\n\n".repeat(5000);
    const tree = parser.parse(doc);
    const fresh = parser.counters.freshChunks;
    const edited = reparse(parser, tree, doc, { from: 50000, to: 50000, insert: "x" });
    expect(treeShape(edited.tree)).toBe(treeShape(inner.parse(edited.doc)));
    expect(parser.counters.freshChunks - fresh).toBeLessThanOrEqual(2);
  });

  // Quoting the first line of a chunk makes the cut before it unsafe: the chunk before fails
  // its end check, and the new chunk must stretch to the next old chunk so that one is reused.
  test("a chunk that fails reuse does not hide the next old chunk", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = "Paragraph of words.\n\n".repeat(2500);
    const tree = parser.parse(doc);
    const chunks = chunkCount(tree);
    const third = tree.positions[2];
    const { fresh, reused } = { fresh: parser.counters.freshChunks, reused: parser.counters.reusedChunks };
    const edited = reparse(parser, tree, doc, { from: third, to: third, insert: "> " });
    expect(treeShape(edited.tree)).toBe(treeShape(inner.parse(edited.doc)));
    expect(parser.counters.freshChunks - fresh).toBe(1);
    expect(parser.counters.reusedChunks - reused).toBe(chunks - 2);
  });

  // The wrapped parser reuses nodes of a chunked tree when a note shrinks below the
  // threshold, and the chunked parse meets an unchunked tree when it grows back.
  test("crossing the threshold either way keeps the tree right", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = randomDocument(seededRandom(77), 40000);
    const cut = 12000;
    const shrink = reparse(parser, parser.parse(doc), doc, { from: cut, to: cut + 9000, insert: "" });
    expect(shrink.doc.length).toBeLessThan(32768);
    expect(treeShape(shrink.tree)).toBe(treeShape(inner.parse(shrink.doc)));
    const grow = reparse(parser, shrink.tree, shrink.doc, { from: cut, to: cut, insert: doc.slice(cut, cut + 9000) });
    expect(grow.doc).toBe(doc);
    expect(treeShape(grow.tree)).toBe(treeShape(inner.parse(doc)));
  });

  // Far enough into a note the wrapped parser takes an old chunk node whole and reads on right
  // after it, so a chunk node must end at its last block, not after the blank lines behind it.
  test("shrinking below the threshold by a change of two ranges keeps every line start", () => {
    const parser = new ChunkedMarkdownParser(inner);
    const doc = `Text para.\n\n${"**b** ".repeat(150)}\n\n`.repeat(46);
    const tree = parser.parse(doc);
    const chunk = tree.positions[8];
    // Delete 12000 units after the first 19000, and type at the second block of a later chunk.
    const typed = chunk + "Text para.\n\n".length;
    const next = doc.slice(0, 19000) + doc.slice(31000, typed) + "x" + doc.slice(typed);
    expect(next.length).toBeLessThan(32768);
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [
      { fromA: 19000, toA: 31000, fromB: 19000, toB: 19000 },
      { fromA: typed, toA: typed, fromB: typed - 12000, toB: typed - 11999 },
    ]);
    expect(treeShape(parser.parse(next, fragments))).toBe(treeShape(inner.parse(next)));
  });

  test("a parser without a Document type is refused", () => {
    const fake = { nodeSet: { types: [] } } as unknown as ConstructorParameters<typeof ChunkedMarkdownParser>[0];
    expect(() => new ChunkedMarkdownParser(fake)).toThrow("Markdown parser has no Document node type");
  });
});
