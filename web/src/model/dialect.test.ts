import { describe, expect, test } from "vitest";
import { highlightTree, tagHighlighter, tags } from "@lezer/highlight";
import { markdownNodes, markdownParser, parseMarkdown, dumpTree, headingLevel, markNodes } from "@orvunotes/editor/model";
import { referenceMarkdownParser } from "./dialect";
import { seededRandom, treeShape } from "./test-support";
import { scanningInline } from "../../test/reference/scanning-inline";

function tree(input: string, bearCompat = false): string {
  return dumpTree(parseMarkdown(input, { bearCompat }), { text: input });
}

// The source texts of every node of one name, in document order.
function spans(input: string, name: string, bearCompat = false): string[] {
  const found: string[] = [];
  parseMarkdown(input, { bearCompat }).iterate({
    enter(node) {
      if (node.name === name) found.push(input.slice(node.from, node.to));
    },
  });
  return found;
}

describe("dialect trees", () => {
  const cases: { name: string; input: string; tree: string }[] = [
    { name: "closed hashtag with a space", input: "#multi word#", tree: 'Document(Paragraph(Hashtag(HashtagMark"#",HashtagMark"#")))' },
    { name: "heading vs hashtag at a line start", input: "# Title\n#Title", tree: 'Document(ATXHeading1(HeaderMark"#"),Paragraph(Hashtag(HashtagMark"#")))' },
    { name: "underscore inside a hashtag is no emphasis", input: "#snake_case *em*", tree: 'Document(Paragraph(Hashtag(HashtagMark"#"),Emphasis(EmphasisMark"*",EmphasisMark"*")))' },
    { name: "escape and code span shield a hashtag", input: "\\#tag `#code`", tree: 'Document(Paragraph(Escape"\\\\#",InlineCode(CodeMark"`",CodeMark"`")))' },
    { name: "note link with an empty alias", input: "[[a|]]", tree: 'Document(Paragraph(WikiLink(WikiLinkMark"[[",WikiLinkTarget"a",WikiLinkMark"|",WikiLinkMark"]]")))' },
    { name: "further pipes belong to the alias", input: "[[a|b|c]]", tree: 'Document(Paragraph(WikiLink(WikiLinkMark"[[",WikiLinkTarget"a",WikiLinkMark"|",WikiLinkAlias"b|c",WikiLinkMark"]]")))' },
    { name: "blank note links are ordinary brackets", input: "[[ ]] [[|alias]]", tree: 'Document(Paragraph(Link(LinkMark"[",LinkMark"]"),Link(LinkMark"[",LinkMark"]")))' },
    { name: "a note link does not cross a line", input: "[[a\n]]", tree: 'Document(Paragraph(Link(LinkMark"[",LinkMark"]")))' },
    { name: "inline math", input: "$x$ $ x$ $x $ $x$5 $$x$$", tree: 'Document(Paragraph(InlineMath(MathMark"$",MathText"x",MathMark"$")))' },
    { name: "escaped dollar inside math", input: "$\\$$ $5 and $6", tree: 'Document(Paragraph(InlineMath(MathMark"$",MathText"\\\\$",MathMark"$")))' },
    { name: "front matter", input: "---\ntitle: x\n---\nbody", tree: 'Document(FrontMatter(FrontMatterMark"---",FrontMatterContent"title: x",FrontMatterMark"---"),Paragraph"body")' },
    { name: "unclosed front matter runs to the end", input: "---\nkey: v\n\nbody", tree: 'Document(FrontMatter(FrontMatterMark"---",FrontMatterContent"key: v\\n\\nbody"))' },
    { name: "a rule when the next line has no colon", input: "---\nno colon\n\ntext", tree: 'Document(HorizontalRule"---",Paragraph"no colon",Paragraph"text")' },
    { name: "empty front matter", input: "---\n---\ntext", tree: 'Document(FrontMatter(FrontMatterMark"---",FrontMatterMark"---"),Paragraph"text")' },
    { name: "callout with a title and a body", input: "> [!TIP] Hello *there*\n> body", tree: 'Document(Callout(QuoteMark">",CalloutHead(CalloutMark"[!TIP]",CalloutTitle(Emphasis(EmphasisMark"*",EmphasisMark"*"))),QuoteMark">",Paragraph"body"))' },
    { name: "unknown callout kind is a quote", input: "> [!todo] x", tree: 'Document(Blockquote(QuoteMark">",Paragraph(Link(LinkMark"[",LinkMark"]"))))' },
    { name: "callout without a title", input: "> [!note]", tree: 'Document(Callout(QuoteMark">",CalloutHead(CalloutMark"[!note]")))' },
    { name: "code inside a callout", input: "> [!warning]\n> ```\n> code\n> ```\n\ntext", tree: 'Document(Callout(QuoteMark">",CalloutHead(CalloutMark"[!warning]"),QuoteMark">",FencedCode(CodeMark"```",QuoteMark">",CodeText"code",QuoteMark">",CodeMark"```")),Paragraph"text")' },
    { name: "metadata comment vs HTML comments", input: 'a <!-- {"a": 1} --> b <!-- [1] --> c <!-- {bad} -->', tree: 'Document(Paragraph(MetadataComment"<!-- {\\"a\\": 1} -->",Comment"<!-- [1] -->",Comment"<!-- {bad} -->"))' },
    { name: "metadata comment over two lines", input: 'word <!-- {"a":\n1} --> end', tree: 'Document(Paragraph(MetadataComment"<!-- {\\"a\\":\\n1} -->"))' },
    { name: "a comment at a line start is a block", input: "Para\n<!--\n{\"a\":1}\n-->", tree: 'Document(Paragraph"Para",CommentBlock"<!--\\n{\\"a\\":1}\\n-->")' },
    { name: "lone highlight colour", input: "==🔴 text", tree: 'Document(Paragraph(HighlightColor"🔴"))' },
    { name: "highlights, triple equals never", input: "==hi== ===no=== ==🟢 x==", tree: 'Document(Paragraph(Highlight(HighlightMark"==",HighlightMark"=="),Highlight(HighlightMark"==",HighlightColor"🟢",HighlightMark"==")))' },
    { name: "highlight nests in strong; code shields it", input: "**==a==** `==b==`", tree: 'Document(Paragraph(StrongEmphasis(EmphasisMark"**",Highlight(HighlightMark"==",HighlightMark"=="),EmphasisMark"**"),InlineCode(CodeMark"`",CodeMark"`")))' },
    { name: "underline tags in any case; unmatched stays text", input: "<U>x</U> and <u>open", tree: 'Document(Paragraph(Underline(UnderlineMark"<U>",UnderlineMark"</U>")))' },
    { name: "math block across a blank line", input: "$$\n\\int\n\nf(x)\n$$", tree: 'Document(MathBlock(MathMark"$$",MathText"\\\\int",MathText"f(x)",MathMark"$$"))' },
    { name: "math block inside a quote keeps the marks", input: "> $$\n> \\int\n> f(x)\n> $$", tree: 'Document(Blockquote(QuoteMark">",MathBlock(MathMark"$$",QuoteMark">",MathText"\\\\int",QuoteMark">",MathText"f(x)",QuoteMark">",MathMark"$$")))' },
    { name: "math lines join into one text", input: "$$\na\nb", tree: 'Document(MathBlock(MathMark"$$",MathText"a\\nb"))' },
    { name: "footnote definition over the paragraph", input: "[^1]: note *here*\nmore", tree: 'Document(FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:",Emphasis(EmphasisMark"*",EmphasisMark"*")))' },
    // Footnote definitions are taken before link reference definitions, whatever follows.
    { name: "footnote definition over two lines", input: "[^1]: a\nb", tree: 'Document(FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:"))' },
    { name: "footnote definition holding an address", input: "[^1]: https://x.org\nsee above", tree: 'Document(FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:",URL"https://x.org"))' },
    { name: "footnote definition with an indented line", input: "[^note]: Source\n  more", tree: 'Document(FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"note",FootnoteMark"]:"))' },
    { name: "footnote definition in a quote", input: "> [^1]: a\n> b", tree: 'Document(Blockquote(QuoteMark">",FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:",QuoteMark">")))' },
    { name: "footnote definition in a list item", input: "- [^1]: a\n  b", tree: 'Document(BulletList(ListItem(ListMark"-",FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:"))))' },
    { name: "footnote definitions one per line", input: "[^1]: a\n[^2]: b", tree: 'Document(FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]:"),FootnoteDefinition(FootnoteMark"[^",FootnoteLabel"2",FootnoteMark"]:"))' },
    { name: "link reference definitions stay", input: "[x]: /url\nb", tree: 'Document(LinkReference(LinkLabel"[x]",LinkMark":",URL"/url"),Paragraph"b")' },
    { name: "footnote reference; a label with a space is none", input: "ref[^1] [^a b]", tree: 'Document(Paragraph(FootnoteReference(FootnoteMark"[^",FootnoteLabel"1",FootnoteMark"]"),Link(LinkMark"[",LinkMark"]")))' },
    { name: "tasks and tables of the GFM set", input: "- [x] done\n\n| a |\n|---|\n| 1 |", tree: 'Document(BulletList(ListItem(ListMark"-",Task(TaskMarker"[x]"))),Table(TableHeader(TableDelimiter"|",TableCell"a",TableDelimiter"|"),TableDelimiter"|---|",TableRow(TableDelimiter"|",TableCell"1",TableDelimiter"|")))' },
  ];
  test.each(cases)("$name", ({ input, tree: expected }) => {
    expect(tree(input)).toBe(expected);
  });
});

describe("dialect node spans", () => {
  const cases: { name: string; input: string; node: string; expected: string[] }[] = [
    { name: "closed tag then text", input: "#a#b", node: "Hashtag", expected: ["#a#"] },
    { name: "digits are no tag", input: "#2024 #2024# #2024a", node: "Hashtag", expected: ["#2024a"] },
    { name: "trailing punctuation dropped", input: "#tag. #tag/ (#tag) #x_", node: "Hashtag", expected: ["#tag", "#tag", "#tag", "#x"] },
    { name: "sub-tags", input: "#a/b", node: "Hashtag", expected: ["#a/b"] },
    { name: "no tag after a letter, & or /", input: "x#tag &#38; /#x", node: "Hashtag", expected: [] },
    { name: "closed form only within 256 units", input: `#a${" b".repeat(130)}#`, node: "Hashtag", expected: ["#a"] },
    { name: "closed form up to 256 units", input: `#a${"b".repeat(254)}#`, node: "Hashtag", expected: [`#a${"b".repeat(254)}#`] },
    { name: "mention stops before a full stop", input: "hi @Ann.Lee. there", node: "Mention", expected: ["@Ann.Lee"] },
    { name: "no mention inside an address or before a digit", input: "a@b.co @1st", node: "Mention", expected: [] },
    { name: "embed starts after the bang", input: "![[a]]", node: "WikiLink", expected: ["[[a]]"] },
    { name: "bare links are URL nodes", input: "see www.example.com and me@x.org", node: "URL", expected: ["www.example.com", "me@x.org"] },
  ];
  test.each(cases)("$name", ({ input, node, expected }) => {
    expect(spans(input, node)).toEqual(expected);
  });
});

describe("compatibility parser", () => {
  const cases: { name: string; input: string; underline: string[]; strike: string[] }[] = [
    { name: "single tildes underline", input: "a ~b~ c", underline: ["~b~"], strike: [] },
    { name: "double tildes stay strikethrough", input: "~~b~~", underline: [], strike: ["~~b~~"] },
    { name: "tag and tilde never pair", input: "<u>x~ y~ z</u>", underline: ["<u>x~ y~ z</u>"], strike: [] },
    { name: "tag opens, tilde cannot close", input: "<u>x~", underline: [], strike: [] },
  ];
  test.each(cases)("$name", ({ input, underline, strike }) => {
    expect(spans(input, "Underline", true)).toEqual(underline);
    expect(spans(input, "Strikethrough", true)).toEqual(strike);
  });

  test("the standard parser has no tilde underline", () => {
    expect(spans("a ~b~ c", "Underline")).toEqual([]);
    expect(markdownParser()).not.toBe(markdownParser({ bearCompat: true }));
    expect(markdownParser({})).toBe(markdownParser());
  });
});

describe("node vocabulary", () => {
  test("every name is defined by the parser", () => {
    const defined = new Set(markdownParser().nodeSet.types.map((type) => type.name));
    const names = Object.keys(markdownNodes);
    expect(names).toHaveLength(80);
    expect(names.filter((name) => !defined.has(name))).toEqual([]);
    expect(Object.entries(markdownNodes).every(([key, value]) => key === value)).toBe(true);
    expect([...markNodes].filter((name) => !defined.has(name))).toEqual([]);
  });

  test.each([
    ["ATXHeading1", 1], ["ATXHeading6", 6], ["SetextHeading1", 1], ["SetextHeading2", 2], ["Paragraph", 0], ["ATXHeading7", 0],
  ] as const)("headingLevel(%s) = %d", (name, level) => {
    expect(headingLevel(name)).toBe(level);
  });

  test("style tags reach the highlighter", () => {
    const input = "#tag @ann [[x]] $y$ <!-- {\"a\":1} -->";
    const highlighter = tagHighlighter([
      { tag: tags.labelName, class: "label" },
      { tag: tags.processingInstruction, class: "mark" },
      { tag: tags.url, class: "url" },
      { tag: tags.string, class: "string" },
      { tag: tags.comment, class: "comment" },
    ]);
    const styled: string[] = [];
    highlightTree(parseMarkdown(input), highlighter, (from, to, classes) => styled.push(`${input.slice(from, to)}:${classes}`));
    expect(styled).toEqual(
      expect.arrayContaining(["#:mark", "tag:label", "@:mark", "ann:label", "[[:mark", "x:url", "y:string", '<!-- {"a":1} -->:comment']),
    );
  });

  // A theme may colour mentions and math apart from labels and strings.
  test("mentions and math carry the special form of their tags", () => {
    const input = "#tag @ann $y$";
    const highlighter = tagHighlighter([
      { tag: tags.labelName, class: "label" },
      { tag: tags.special(tags.labelName), class: "mention" },
      { tag: tags.string, class: "string" },
      { tag: tags.special(tags.string), class: "math" },
    ]);
    const styled: string[] = [];
    highlightTree(parseMarkdown(input), highlighter, (from, to, classes) => styled.push(`${input.slice(from, to)}:${classes}`));
    expect(styled).toEqual(expect.arrayContaining(["tag:label", "ann:mention", "y:math"]));
  });
});

// Dialect syntax next to the library syntax that starts at the same or neighbouring characters.
const pieces = [
  "#tag", "#multi word#", "#2024", "# ", "x#y", "@Ann", "@Ann Lee", "a@b.co", "$x$", "$", "$$", "$5", "==", "==hi==", "===",
  "==🔴", "🔴", "<u>", "</u>", "<U>", "<", "<b>", "</b>", '<!-- {"a": 1} -->', "<!--", "-->", "[[", "]]", "[[a|b]]", "![[a]]",
  "[^1]", "[^", "[^1]:", "[", "]", "](x)", "!", "![i](u)", "`", "``", "\\", "\\#", "\\$", "&amp;", "&#38;", "&", "*", "_",
  "**", "~", "~~", "~x~", "www.x.org", "http://a.b/c", "me@x.org", "<http://a.b>", "> ", "> [!tip] T", "> [!todo]", "- ",
  "- [ ] ", "1. ", "    ", "```", "---", "| a | b |", "|---|---|", "word", "Ünï", "😀", "\t", "  \n",
];
const separators = ["", "", " ", " ", "\n", "\n\n"];

describe("the shared instances parse like the ordered parser lists", () => {
  test.each([
    { name: "standard parser", bearCompat: false },
    { name: "compatibility parser", bearCompat: true },
  ])("$name on 400 seeded texts", ({ bearCompat }) => {
    const fast = markdownParser({ bearCompat });
    const reference = referenceMarkdownParser({ bearCompat });
    for (let seed = 1; seed <= 400; seed++) {
      const r = seededRandom(seed);
      let text = "";
      for (let i = 0, n = 10 + Math.floor(r() * 50); i < n; i++) {
        text += pieces[Math.floor(r() * pieces.length)] + separators[Math.floor(r() * separators.length)];
      }
      expect(treeShape(fast.parse(text)), `seed ${seed}: ${JSON.stringify(text)}`).toBe(treeShape(reference.parse(text)));
    }
  });
});

// Inline maths and metadata comments remember their scans within a paragraph; the trees must be
// those of the parsers that scanned afresh at each `$` and `<!--`.
const scanPieces = ["$", "$", "$", "\\", "\\$", " ", " ", "a", "x", "1", "\n", "<!--", "-->", "{", "}", '"k": 1', " \u00a0", "`", "www.a.org\\", "<u>", "\n\n", "$$"];

describe("remembered scans parse like fresh ones", () => {
  test("inline maths and metadata comments on 2,000 seeded texts", () => {
    const fast = markdownParser();
    const reference = referenceMarkdownParser().configure(scanningInline);
    for (let seed = 1; seed <= 2000; seed++) {
      const r = seededRandom(seed);
      let text = "";
      for (let i = 0, n = 5 + Math.floor(r() * 60); i < n; i++) text += scanPieces[Math.floor(r() * scanPieces.length)];
      expect(treeShape(fast.parse(text)), `seed ${seed}: ${JSON.stringify(text)}`).toBe(treeShape(reference.parse(text)));
    }
  });
});
