import { describe, expect, test } from "vitest";
import {
  analyzeNote,
  isLinkableTitle,
  noteLinkKey,
  noteSummary,
  noteSummaryOf,
  noteTitle,
  normalizeTag,
  rankNotesByTitle,
  rankPeople,
  resolveWikiLink,
  tagKey,
  tagMatches,
  textStats,
  toPlainText,
  type LinkCandidate,
} from "@orvunotes/editor/model";

describe("plain text", () => {
  const cases: { name: string; input: string; expected: string; includeFrontMatter?: boolean }[] = [
    { name: "marks vanish, hashtags stay", input: "# Head\n\n**bold** _it_ ~~s~~ ==hi== <u>u</u> #tag @ann", expected: "Head\nbold it s hi u #tag ann" },
    { name: "links give their label", input: "[label *x*](https://x.org \"t\") ![alt](i.png) <https://a.org>", expected: "label x alt https://a.org" },
    { name: "a bare pasted link keeps its text", input: "https://example.org/page\n\nwww.x.org and me@x.org", expected: "https://example.org/page\nwww.x.org and me@x.org" },
    { name: "note links give alias or target", input: "[[Plan|the plan]] [[ Other ]]", expected: "the plan Other" },
    { name: "escapes and entities", input: "\\*a\\* &amp; &#65; &#x42; &copy; &bogus; &#0;", expected: "*a* & A B © &bogus; &#0;" },
    { name: "code and math", input: "`` a ` b `` $x^2$\n\n```js\nline1\nline2\n```\n\n$$\n\\int\n$$", expected: "a ` b x^2\nline1\nline2\n\\int" },
    { name: "quoted code keeps one line per line", input: "> ```\n> a\n> b\n> ```", expected: "a\nb" },
    { name: "dropped blocks leave at most one blank line", input: "a\n\n---\n\n<div>\nx\n</div>\n\n[r]: /u\n\nb", expected: "a\n\nb" },
    { name: "lists, tasks and quotes", input: "- [x] done\n- two\n\n> quoted\n> line", expected: "done\ntwo\nquoted\nline" },
    { name: "callout title and body", input: "> [!tip] Title here\n> body", expected: "Title here\nbody" },
    { name: "table cells by tabs", input: "| a | **b** |\n|---|---|\n| 1 | 2 |", expected: "a\tb\n1\t2" },
    { name: "front matter left out", input: "---\ntitle: x\n---\nbody", expected: "body" },
    { name: "front matter kept on request", input: "---\ntitle: x\n---\nbody", expected: "title: x\nbody", includeFrontMatter: true },
    { name: "metadata comment and html vanish", input: 'a <!-- {"k":1} --> <b>b</b>', expected: "a  b" },
    { name: "hard break", input: "a  \nb\\\nc", expected: "a\nb\nc" },
    { name: "footnote definitions keep their text", input: "Text[^1]\n\n[^1]: https://x.org\nsee above\n\n> [^q]: a\n> b", expected: "Text1\n1 https://x.org\nsee above\nq a\nb" },
  ];
  test.each(cases)("$name", ({ input, expected, includeFrontMatter }) => {
    expect(toPlainText(input, { includeFrontMatter })).toBe(expected);
  });
});

describe("titles", () => {
  const long = "x".repeat(150) + "😀".repeat(150);
  const cases: { name: string; input: string; expected: string }[] = [
    { name: "empty", input: "", expected: "" },
    { name: "first line of the first block", input: "\n\n  Hello **world**  \nsecond", expected: "Hello world" },
    { name: "after front matter", input: "---\na: b\n---\n\nReal title", expected: "Real title" },
    { name: "after a link reference", input: "[r]: https://x\n\nTitle", expected: "Title" },
    { name: "after a rule", input: "---\n\nText", expected: "Text" },
    { name: "a code block's first line", input: "```\nconst a = 1;\n```", expected: "const a = 1;" },
    { name: "a pasted link", input: "https://example.org/a\n\nnotes", expected: "https://example.org/a" },
    { name: "200 code points", input: long, expected: "x".repeat(150) + "😀".repeat(50) },
  ];
  test.each(cases)("$name", ({ input, expected }) => {
    expect(noteTitle(input)).toBe(expected);
  });
});

describe("statistics", () => {
  test.each([
    ["empty", "", { words: 0, characters: 0, charactersNoSpaces: 0, paragraphs: 0, readingMinutes: 0 }],
    ["CR LF is one character", "a\r\nb c", { words: 3, characters: 5, charactersNoSpaces: 3, paragraphs: 2, readingMinutes: 1 }],
    ["words and graphemes", "Hi there 👩‍👩‍👧\n\nnext", { words: 3, characters: 16, charactersNoSpaces: 12, paragraphs: 2, readingMinutes: 1 }],
  ])("%s", (_name, plain, expected) => {
    expect(textStats(plain)).toEqual(expected);
  });

  test("without segmentation words and code points are counted", () => {
    expect(textStats("it's a dog-walk 42", false)).toMatchObject({ words: 4, characters: 18, charactersNoSpaces: 15 });
  });

  test("reading time rounds up", () => {
    expect(textStats("w ".repeat(231)).readingMinutes).toBe(2);
  });
});

describe("tags", () => {
  test.each([
    ["a//b/", "a/b"],
    [" multi   word ", "multi word"],
    ["12/34", "12/34"],
    ["123", null],
    ["", null],
    ["/ /", null],
    ["x".repeat(201), null],
  ])("normalizeTag(%j)", (raw, expected) => {
    expect(normalizeTag(raw)).toBe(expected);
  });

  test("keys fold case, width and slashes", () => {
    expect(tagKey(" /Ｗork  Ideas/ ")).toBe("work ideas");
    expect(tagMatches(["Work/Ideas"], "work")).toBe(true);
    expect(tagMatches(["Workshop"], "work")).toBe(false);
  });

  test("analysis keeps the first spelling and skips code", () => {
    const analysis = analyzeNote("#Work and #work `#code` #123 #a/b");
    expect(analysis.tags).toEqual(["Work", "a/b"]);
    expect(analysis.tagOccurrences.map((t) => t.key)).toEqual(["work", "work", "a/b"]);
  });
});

describe("analysis", () => {
  test("one walk reads links, todos, headings, flags and mentions", () => {
    const text = "# Plan\n\n- [x] a\n- [ ] b @Ann Lee and @Ann Lee\n\n## Sub *x*\n\n![i](p.png) `c` $m$ [[Target#H|al]]";
    const people = [{ name: "Ann Lee", id: "1" }];
    const analysis = analyzeNote(text, { people });
    expect(analysis.title).toBe("Plan");
    expect(analysis.todos).toEqual({ done: 1, open: 1, total: 2 });
    expect(analysis.headings.map(({ level, text }) => ({ level, text }))).toEqual([
      { level: 1, text: "Plan" },
      { level: 2, text: "Sub x" },
    ]);
    expect(analysis.wikiLinks).toMatchObject([{ target: "Target#H", note: "Target", heading: "H", alias: "al" }]);
    expect([analysis.hasImages, analysis.hasCode, analysis.hasMath]).toEqual([true, true, true]);
    const at = text.indexOf("@Ann");
    expect(analysis.mentions?.map((m) => [m.from, m.to, m.person.id])).toEqual([
      [at, at + 8, "1"],
      [text.indexOf("@Ann", at + 1), text.indexOf("@Ann", at + 1) + 8, "1"],
    ]);
    expect(analyzeNote(text).mentions).toBeUndefined();
  });

  test("mentions of hyphenated names", () => {
    const people = [{ name: "Jean-Luc Picard", id: "jl" }];
    const text = "Ask @Jean-Luc Picard, then @Jean-Luc.";
    expect(analyzeNote(text, { people }).mentions?.map((m) => [text.slice(m.from, m.to), m.person.id])).toEqual([
      ["@Jean-Luc Picard", "jl"],
      ["@Jean-Luc", "jl"],
    ]);
  });
});

describe("note links", () => {
  test("noteLinkKey", () => {
    expect(noteLinkKey("  Cafe\u0301   Plan\t2 ")).toBe("café plan 2");
  });

  test.each([
    ["Plan", true],
    ["  ", false],
    ["a [[b", false],
    ["a|b", false],
    ["a\nb", false],
  ])("isLinkableTitle(%j)", (title, expected) => {
    expect(isLinkableTitle(title)).toBe(expected);
  });

  const note = (id: string, title: string, extra: Partial<LinkCandidate> = {}): LinkCandidate => ({
    id, title, trashed: false, archived: false, ownedByViewer: true, updatedAt: "2026-01-01T00:00:00Z", ...extra,
  });
  const cases: { name: string; target: string; notes: LinkCandidate[]; expected: string | null }[] = [
    { name: "non-archived wins", target: "plan", notes: [note("a", "Plan", { archived: true }), note("b", " PLAN ")], expected: "b" },
    { name: "newer wins", target: "Plan", notes: [note("a", "Plan"), note("b", "plan", { updatedAt: "2026-02-01T00:00:00Z" })], expected: "b" },
    { name: "equal times: smaller id", target: "Plan", notes: [note("b", "Plan"), note("a", "Plan")], expected: "a" },
    { name: "owned wins over newer shared", target: "Plan", notes: [note("a", "Plan"), note("b", "Plan", { ownedByViewer: false, updatedAt: "2027-01-01T00:00:00Z" })], expected: "a" },
    { name: "unreadable time is oldest", target: "Plan", notes: [note("a", "Plan", { updatedAt: "garbage" }), note("b", "Plan")], expected: "b" },
    { name: "trashed never", target: "Plan", notes: [note("a", "Plan", { trashed: true })], expected: null },
    { name: "falls back to the note part", target: "Plan#Budget", notes: [note("a", "Plan")], expected: "a" },
    { name: "whole target first", target: "Plan#Budget", notes: [note("a", "Plan"), note("b", "Plan#Budget")], expected: "b" },
    { name: "empty key matches nothing", target: " ", notes: [note("a", "")], expected: null },
  ];
  test.each(cases)("resolveWikiLink: $name", ({ target, notes, expected }) => {
    const hash = target.indexOf("#");
    const parts = { target, note: (hash < 0 ? target : target.slice(0, hash)).trim() };
    expect(resolveWikiLink(parts, notes)?.id ?? null).toBe(expected);
  });

  test("note ranking: tiers, archived last, one per title, limit", () => {
    const notes = [
      { title: "Roadmap", archived: false },
      { title: "Old map", archived: true },
      { title: "Map of ideas", archived: false },
      { title: "map of ideas", archived: false },
      { title: "Bitmap", archived: false },
      { title: "a|map", archived: false },
    ];
    expect(rankNotesByTitle("map", notes).map((n) => n.title)).toEqual(["Map of ideas", "Old map", "Roadmap", "Bitmap"]);
    expect(rankNotesByTitle("", notes, 2).map((n) => n.title)).toEqual(["Roadmap", "Map of ideas"]);
  });

  test("people ranking skips the viewer and matches inside words", () => {
    const people = [
      { name: "Annabel", isYou: true },
      { name: "Joanna" },
      { name: "Mary Ann" },
      { name: "Ann" },
      { name: " " },
    ];
    expect(rankPeople("ann", people).map((p) => p.name)).toEqual(["Ann", "Mary Ann"]);
    expect(rankPeople("", people, 1).map((p) => p.name)).toEqual(["Joanna"]);
  });
});

describe("note summary", () => {
  test.each([
    ["empty", "", { title: "", excerpt: "", tags: [], words: 0 }],
    ["tag line and title leave the excerpt", "Title\n#work #ideas\nBody text", { title: "Title", excerpt: "Body text", tags: ["work", "ideas"] }],
    ["a pasted link is the title", "https://x.org/a\n\nabout it", { title: "https://x.org/a", excerpt: "about it" }],
  ])("%s", (_name, body, expected) => {
    expect(noteSummary(body)).toMatchObject(expected);
  });

  test("a long first line is kept in the excerpt, cut at 199 units plus an ellipsis", () => {
    const body = "word ".repeat(60);
    const summary = noteSummary(body);
    expect(Array.from(summary.title)).toHaveLength(200);
    expect(summary.excerpt.length).toBeLessThanOrEqual(200);
    expect(summary.excerpt.endsWith("word…")).toBe(true);
  });

  test("the excerpt cut never splits a surrogate pair", () => {
    const body = `t\n\n${"a".repeat(198)}😀😀`;
    const excerpt = noteSummary(body).excerpt;
    expect(excerpt).toBe(`${"a".repeat(198)}…`);
    expect(excerpt).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/);
  });

  test("todos and images", () => {
    expect(noteSummary("- [x] a\n- [ ] b\n\n![i](p.png)")).toMatchObject({ todos: { done: 1, total: 2 }, hasImages: true });
  });

  test("the cache holds 2000 bodies and evicts the oldest", () => {
    const first = noteSummary("cache body 0");
    expect(noteSummary("cache body 0")).toBe(first);
    for (let i = 1; i <= 2000; i++) noteSummary(`cache body ${i}`);
    expect(noteSummary("cache body 2000")).toBe(noteSummary("cache body 2000"));
    const again = noteSummary("cache body 0");
    expect(again).not.toBe(first);
    expect(again).toEqual(first);
  });

  test("a record summarised before answers without the bounded cache", () => {
    const records = Array.from({ length: 2100 }, (_, i) => Object.freeze({ body: `record ${i}` }));
    const firstPass = records.map(noteSummaryOf);
    const secondPass = records.map(noteSummaryOf);
    expect(secondPass.every((summary, i) => summary === firstPass[i])).toBe(true);
    // The shared cache kept its own rule: the first body fell out of it.
    expect(noteSummary("record 0")).not.toBe(firstPass[0]);
  });
});
