// The live preview's decorations for the cases a reader sees: each line is a decorated range
// ("from–to text class|widget"), a line decoration ("line n: classes") or a block widget.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { chunkingThreshold } from "@orvunotes/editor/model";
import { blockWidgetField, setWidgetWindow, searchSelectionField } from "./block-widgets";
import type { CodeHighlighter, CodeToken } from "./code-highlighter";
import { codeTokenCache } from "./code-preview";
import { headingFoldRange } from "./heading-folds";
import { memberAt } from "./members";
import { blockWidgetLines, previewLines, previewState, type PreviewSetup } from "./preview-test-support";

const cases: { name: string; doc: string; setup?: PreviewSetup; expected: string[] }[] = [
  {
    name: "strong emphasis away from the caret shows only its text",
    doc: "a **b** c‸",
    expected: [
      "2–4 \"**\" cm-md-hidden",
      "2–7 \"**b**\" cm-md-strong",
      "5–7 \"**\" cm-md-hidden",
    ],
  },
  {
    name: "strong emphasis shows muted marks with the caret at its first position",
    doc: "a ‸**b** c",
    expected: [
      "2–4 \"**\" cm-md-mark",
      "2–7 \"**b**\" cm-md-strong",
      "5–7 \"**\" cm-md-mark",
    ],
  },
  {
    name: "strong emphasis shows muted marks with the caret at its last position",
    doc: "a **b**‸ c",
    expected: [
      "2–4 \"**\" cm-md-mark",
      "2–7 \"**b**\" cm-md-strong",
      "5–7 \"**\" cm-md-mark",
    ],
  },
  {
    name: "hideMarkdown off shows every mark muted",
    doc: "a **b** c‸",
    setup: {"prefs": {"hideMarkdown": false}},
    expected: [
      "2–4 \"**\" cm-md-mark",
      "2–7 \"**b**\" cm-md-strong",
      "5–7 \"**\" cm-md-mark",
    ],
  },
  {
    name: "an opening heading mark stays in the margin, a closing one hides with its space",
    doc: "## Title ##\n\ntext‸",
    expected: [
      "0–0 \"\" FoldToggleWidget(false)",
      "0–2 \"##\" cm-md-header-mark",
      "2–3 \" \" cm-md-hidden",
      "8–11 \" ##\" cm-md-hidden",
      "line 1: cm-md-heading cm-md-h2",
      "line 2: cm-md-sep-tight",
    ],
  },
  {
    name: "the caret on a heading line shows its marks",
    doc: "## Ti‸tle ##",
    expected: [
      "0–3 \"## \" cm-md-mark",
      "8–11 \" ##\" cm-md-mark",
      "line 1: cm-md-heading cm-md-h2",
    ],
  },
  {
    name: "a setext heading hides its underline away from the caret",
    doc: "Title\n===\n\n‸x",
    expected: [
      "6–9 \"===\" cm-md-hidden",
      "line 1: cm-md-heading cm-md-h1",
      "line 2: cm-md-setext-underline",
      "line 3: cm-md-sep-tight",
    ],
  },
  {
    name: "bullets become widgets, nested ones one level deeper",
    doc: "- one\n  - two\n\n‸x",
    expected: [
      "0–2 \"- \" BulletWidget(0)",
      "6–8 \"  \" cm-md-hidden",
      "8–10 \"- \" BulletWidget(1)",
      "line 1: cm-md-li cm-md-li-bullet cm-md-li-first style=--md-depth: 0",
      "line 2: cm-md-li cm-md-li-bullet cm-md-li-first style=--md-depth: 1",
      "line 3: cm-md-sep",
    ],
  },
  {
    name: "a bullet stays a widget with hideMarkdown off",
    doc: "- one\n\n‸x",
    setup: {"prefs": {"hideMarkdown": false}},
    expected: [
      "0–2 \"- \" BulletWidget(0)",
      "line 1: cm-md-li cm-md-li-bullet cm-md-li-first style=--md-depth: 0",
      "line 2: cm-md-sep",
    ],
  },
  {
    name: "the caret at the start of a bullet line shows the raw mark",
    doc: "‸- one",
    expected: [
      "0–2 \"- \" cm-md-mark",
      "line 1: cm-md-li cm-md-li-bullet cm-md-li-first style=--md-depth: 0",
    ],
  },
  {
    name: "an ordered item gets the number style",
    doc: "1. one\n\n‸x",
    expected: [
      "0–2 \"1.\" cm-md-list-number",
      "line 1: cm-md-li cm-md-li-ordered cm-md-li-first style=--md-depth: 0",
      "line 2: cm-md-sep",
    ],
  },
  {
    name: "a checked task shows a box and strikes its line",
    doc: "- [x] done\n\n‸x",
    expected: [
      "0–6 \"- [x] \" CheckboxWidget(true)",
      "line 1: cm-md-li cm-md-li-task cm-md-li-first cm-md-task-done style=--md-depth: 0",
      "line 2: cm-md-sep",
    ],
  },
  {
    name: "the raw task marker shows with the caret inside it",
    doc: "- [‸x] done",
    expected: [
      "0–6 \"- [x] \" cm-md-mark",
      "line 1: cm-md-li cm-md-li-task cm-md-li-first cm-md-task-done style=--md-depth: 0",
    ],
  },
  {
    name: "the task box returns once the caret passes the marker",
    doc: "- [x]‸ done",
    expected: [
      "0–6 \"- [x] \" CheckboxWidget(true)",
      "line 1: cm-md-li cm-md-li-task cm-md-li-first cm-md-task-done style=--md-depth: 0",
    ],
  },
  {
    name: "an inline link shows its text with its address",
    doc: "[text](https://a.b)\n\n‸x",
    expected: [
      "0–1 \"[\" cm-md-hidden",
      "1–5 \"text\" cm-md-link {\"data-href\":\"https://a.b\"}",
      "5–19 \"](https://a.b)\" cm-md-hidden",
    ],
  },
  {
    name: "a reference link gets an empty address",
    doc: "[r][ref]\n\n[ref]: https://r\n\n‸x",
    expected: [
      "0–1 \"[\" cm-md-hidden",
      "1–2 \"r\" cm-md-link {\"data-href\":\"\"}",
      "2–8 \"][ref]\" cm-md-hidden",
      "line 3: cm-md-linkref",
    ],
  },
  {
    name: "an angle-bracket autolink and a bare www address carry data-href",
    doc: "<https://c.d> www.e.f\n\n‸x",
    expected: [
      "0–1 \"<\" cm-md-hidden",
      "0–13 \"<https://c.d>\" cm-md-url",
      "1–12 \"https://c.d\" cm-md-url {\"data-href\":\"https://c.d\"}",
      "12–13 \">\" cm-md-hidden",
      "14–21 \"www.e.f\" cm-md-url {\"data-href\":\"https://www.e.f\"}",
    ],
  },
  {
    name: "a note link with an alias shows only the alias",
    doc: "[[Note|Alias]] [[Plain]]\n\n‸x",
    expected: [
      "0–2 \"[[\" cm-md-hidden",
      "0–14 \"[[Note|Alias]]\" cm-md-wikilink",
      "2–6 \"Note\" cm-md-hidden",
      "6–7 \"|\" cm-md-hidden",
      "12–14 \"]]\" cm-md-hidden",
      "15–17 \"[[\" cm-md-hidden",
      "15–24 \"[[Plain]]\" cm-md-wikilink",
      "22–24 \"]]\" cm-md-hidden",
    ],
  },
  {
    name: "a member's full name is one mention, a stranger is plain text",
    doc: "@Ann Lee and @Bob\n\n‸x",
    setup: {"members": [{"name": "Ann Lee", "id": "u1", "role": "Editor"}, {"name": "Cy"}]},
    expected: [
      "0–1 \"@\" cm-md-hidden",
      "0–8 \"@Ann Lee\" cm-md-mention {\"title\":\"Ann Lee, Editor\",\"data-mention\":\"u1\"}",
    ],
  },
  {
    name: "a member without id or role",
    doc: "@Cy\n\n‸x",
    setup: {"members": [{"name": "Cy"}]},
    expected: [
      "0–1 \"@\" cm-md-hidden",
      "0–3 \"@Cy\" cm-md-mention {\"title\":\"Cy\"}",
    ],
  },
  {
    name: "a table with the caret at its start stays a widget",
    doc: "‸| a | b |\n| --- | --- |\n| c | d |",
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
      "block 0–33 \"| a | b |\\n| --- | --- |\\n| c | d |\" TableWidget(\"| a | b |\\n| --- | --- |\\n| c | d |\", null, 1, 2) block",
    ],
  },
  {
    name: "a table with the caret at its end stays a widget",
    doc: "| a | b |\n| --- | --- |\n| c | d |‸",
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
      "block 0–33 \"| a | b |\\n| --- | --- |\\n| c | d |\" TableWidget(\"| a | b |\\n| --- | --- |\\n| c | d |\", null, 1, 2) block",
    ],
  },
  {
    name: "a table with the caret inside shows its source",
    doc: "| a‸ | b |\n| --- | --- |\n| c | d |",
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
    ],
  },
  {
    name: "with hideMarkdown off a touched table shows its source",
    doc: "‸| a | b |\n| --- | --- |\n| c | d |",
    setup: {"prefs": {"hideMarkdown": false}},
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
    ],
  },
  {
    name: "with hideMarkdown off an untouched table is a widget",
    doc: "| a | b |\n| --- | --- |\n| c | d |\n\n‸x",
    setup: {"prefs": {"hideMarkdown": false}},
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
      "line 4: cm-md-sep",
      "block 0–33 \"| a | b |\\n| --- | --- |\\n| c | d |\" TableWidget(\"| a | b |\\n| --- | --- |\\n| c | d |\", null, 1, 2) block",
    ],
  },
  {
    name: "a find hit inside a table keeps the widget and marks its cell",
    doc: "| a | b |\n| --- | --- |\n| c | «d» |",
    setup: {"userEvent": "select.search"},
    expected: [
      "line 1: cm-md-table-line",
      "line 2: cm-md-table-line",
      "line 3: cm-md-table-line",
      "block 0–33 \"| a | b |\\n| --- | --- |\\n| c | d |\" TableWidget(\"| a | b |\\n| --- | --- |\\n| c | d |\", {\"row\":1,\"col\":1}, 1, 2) block",
    ],
  },
  {
    name: "a math block away from the caret is only the formula",
    doc: "$$\nx^2\n$$\n\n‸x",
    expected: [
      "line 1: cm-md-mathblock",
      "line 2: cm-md-mathblock",
      "line 3: cm-md-mathblock",
      "block 0–9 \"$$\\nx^2\\n$$\" MathWidget(\"x^2\", true) block",
    ],
  },
  {
    name: "a math block touched by the caret shows source and formula",
    doc: "$$\nx^2\n$$‸",
    expected: [
      "line 1: cm-md-mathblock",
      "line 2: cm-md-mathblock",
      "line 3: cm-md-mathblock",
      "block 9–9 \"\" MathWidget(\"x^2\", true) block",
    ],
  },
  {
    name: "inline maths becomes a widget away from the caret",
    doc: "a $x$ b\n\n‸x",
    expected: [
      "2–5 \"$x$\" MathWidget(\"x\", false)",
    ],
  },
  {
    name: "a mermaid block is a diagram",
    doc: "```mermaid\ngraph TD\n```\n\n‸x",
    expected: [
      "0–10 \"```mermaid\" cm-md-hidden",
      "10–10 \"\" FenceLabelWidget(\"mermaid\")",
      "20–23 \"```\" cm-md-hidden",
      "line 1: cm-md-codeblock cm-md-codeblock-first cm-md-fence cm-md-fence-hidden",
      "line 2: cm-md-codeblock",
      "line 3: cm-md-codeblock cm-md-codeblock-last cm-md-fence cm-md-fence-hidden",
      "line 4: cm-md-sep",
      "block 0–23 \"```mermaid\\ngraph TD\\n```\" DiagramWidget(\"graph TD\", \"light\") block",
    ],
  },
  {
    name: "right-to-left lines, also after digits; a Latin start is not",
    doc: "שלום\n12 مرحبا\nabc שלום‸",
    expected: [
      "line 1: cm-md-rtl dir=rtl",
      "line 2: cm-md-rtl dir=rtl",
    ],
  },
  {
    name: "blank lines around headings and lists shrink",
    doc: "# H\n\npara\n\n- list\n\npara\n\n‸x",
    expected: [
      "0–0 \"\" FoldToggleWidget(false)",
      "0–1 \"#\" cm-md-header-mark",
      "1–2 \" \" cm-md-hidden",
      "11–13 \"- \" BulletWidget(0)",
      "line 1: cm-md-heading cm-md-h1",
      "line 2: cm-md-sep-tight",
      "line 4: cm-md-sep",
      "line 5: cm-md-li cm-md-li-bullet cm-md-li-first style=--md-depth: 0",
      "line 6: cm-md-sep",
    ],
  },
  {
    name: "quotes, nested quotes and a list inside a quote",
    doc: "> - a\n>\n> > b\n\n‸x",
    expected: [
      "0–2 \"> \" cm-md-hidden",
      "1–2 \" \" cm-md-hidden",
      "2–4 \"- \" BulletWidget(0)",
      "6–7 \">\" cm-md-hidden",
      "8–10 \"> \" cm-md-hidden",
      "10–12 \"> \" cm-md-hidden",
      "line 1: cm-md-quote cm-md-li cm-md-li-bullet cm-md-li-first style=--md-quote-depth: 1; --md-depth: 0",
      "line 2: cm-md-quote cm-md-li cm-md-li-bullet style=--md-quote-depth: 1; --md-depth: 0",
      "line 3: cm-md-quote style=--md-quote-depth: 2",
    ],
  },
  {
    name: "a fenced block hides its fences and labels its language",
    doc: "```text\nplain\n```\n\n‸x",
    expected: [
      "0–7 \"```text\" cm-md-hidden",
      "7–7 \"\" FenceLabelWidget(\"text\")",
      "14–17 \"```\" cm-md-hidden",
      "line 1: cm-md-codeblock cm-md-codeblock-first cm-md-fence cm-md-fence-hidden",
      "line 2: cm-md-codeblock",
      "line 3: cm-md-codeblock cm-md-codeblock-last cm-md-fence cm-md-fence-hidden",
      "line 4: cm-md-sep",
    ],
  },
  {
    name: "a callout with a title",
    doc: "> [!tip] Title\n> body\n\n‸x",
    expected: [
      "0–2 \"> \" cm-md-hidden",
      "2–8 \"[!tip]\" CalloutLabelWidget(\"tip\", false)",
      "9–14 \"Title\" cm-md-callout-title",
      "15–17 \"> \" cm-md-hidden",
      "line 1: cm-md-callout cm-md-callout-tip cm-md-callout-first cm-md-callout-head",
      "line 2: cm-md-callout cm-md-callout-tip cm-md-callout-last",
      "line 3: cm-md-sep",
    ],
  },
  {
    name: "a callout without a title shows the label text",
    doc: "> [!warning]\n> body\n\n‸x",
    expected: [
      "0–2 \"> \" cm-md-hidden",
      "2–12 \"[!warning]\" CalloutLabelWidget(\"warning\", true)",
      "13–15 \"> \" cm-md-hidden",
      "line 1: cm-md-callout cm-md-callout-warning cm-md-callout-first cm-md-callout-head",
      "line 2: cm-md-callout cm-md-callout-warning cm-md-callout-last",
      "line 3: cm-md-sep",
    ],
  },
  {
    name: "images: allowed, refused and touched",
    doc: "![alt](https://x/y.png) ![s](data:image/svg+xml;a) ![t‸](https://z)",
    expected: [
      "0–23 \"![alt](https://x/y.png)\" ImageWidget(\"https://x/y.png\", \"alt\")",
      "24–50 \"![s](data:image/svg+xml;a)\" ImageWidget(null, \"s\")",
      "51–66 \"![t](https://z)\" cm-md-image-source",
    ],
  },
  {
    name: "a rule away from the caret",
    doc: "a\n\n---\n\n‸x",
    expected: [
      "3–6 \"---\" RuleWidget()",
    ],
  },
  {
    name: "tags, highlights, inline code and escapes",
    doc: "#tag ==🔴hi== `c` \\* x‸",
    expected: [
      "0–1 \"#\" cm-md-tag-mark",
      "0–4 \"#tag\" cm-md-tag {\"data-tag\":\"#tag\"}",
      "5–7 \"==\" cm-md-hidden",
      "5–13 \"==🔴hi==\" cm-md-highlight cm-md-highlight-red",
      "7–9 \"🔴\" cm-md-hidden",
      "11–13 \"==\" cm-md-hidden",
      "14–15 \"`\" cm-md-hidden",
      "14–17 \"`c`\" cm-md-code",
      "16–17 \"`\" cm-md-hidden",
      "18–19 \"\\\\\" cm-md-hidden",
    ],
  },
];

describe("live preview decorations", () => {
  it.each(cases)("$name", ({ doc, setup, expected }) => {
    const state = previewState(doc, setup);
    expect([...previewLines(state), ...blockWidgetLines(state).map((line) => `block ${line}`)]).toEqual(expected);
  });
});

// Long fillers: many paragraphs, so that the chunked parser cuts between them.
function filler(units: number): string {
  let text = "";
  for (let i = 0; text.length < units; i++) text += `Paragraph ${i} of filler text.\n\n`;
  return text;
}

describe("heading folds", () => {
  const long = `# A\n\n${filler(chunkingThreshold + 8000)}## Sub\n\nlast\n\n# B\n\ntail`;
  const foldCases: { name: string; doc: string; line: number; to: string | null }[] = [
    { name: "a level-2 section runs to the next level-2 heading", doc: "## a\n\nx\n\n### b\n\ny\n\n## c\n\nz", line: 1, to: "y" },
    { name: "a level-2 section stops at a level-1 heading", doc: "## a\n\nx\n\n# c", line: 1, to: "x" },
    { name: "a heading with nothing under it has no fold", doc: "## a\n## b", line: 1, to: null },
    { name: "a line without a heading has no fold", doc: "text\n\nmore", line: 1, to: null },
    { name: "a heading inside a quote folds within the quote", doc: "> # A\n> x\n>\n> # B\n> y\n\nafter", line: 1, to: "x" },
    { name: "a setext heading folds from the end of its first line", doc: "Title\n---\n\nbody\n\n# Next", line: 1, to: "body" },
    { name: "a section runs across chunk boundaries", doc: long, line: 1, to: "last" },
  ];
  it.each(foldCases)("$name", ({ doc, line, to }) => {
    const state = previewState(doc);
    if (doc === long) expect(syntaxTree(state).children.length).toBeGreaterThan(1);
    const { from: lineFrom, to: lineTo } = state.doc.line(line);
    const range = headingFoldRange(state, lineFrom, lineTo);
    if (to === null) return expect(range).toBeNull();
    const end = doc.indexOf(to) + to.length;
    expect(range).toEqual({ from: lineTo, to: end });
  });
});

describe("block widget window", () => {
  const table = "| a | b |\n| --- | --- |\n| c | d |";
  const doc = `${table}\n\n${filler(90_000)}${table}\n\nend`;

  it("starts at the top and follows a window move to a far table", () => {
    let state = previewState(`‸${doc}`);
    ensureSyntaxTree(state, state.doc.length, 10_000);
    expect(state.field(blockWidgetField).window).toEqual({ from: 0, to: 40_000 });
    const widgets = () => state.field(blockWidgetField).decorations.size;
    expect(widgets()).toBe(1);
    state = state.update({ effects: setWidgetWindow.of({ from: 60_000, to: state.doc.length }) }).state;
    expect(widgets()).toBe(1);
    expect(blockWidgetLines(state)[0]).toMatch(new RegExp(`^${state.doc.length - 5 - table.length}–`));
  });

  it("maps the window through an edit before it", () => {
    let state = previewState(`‸${doc}`);
    state = state.update({ changes: { from: 0, insert: "xx\n\n" } }).state;
    expect(state.field(blockWidgetField).window).toEqual({ from: 0, to: 40_004 });
  });

  it("keeps its widgets through caret moves that change no block's state", () => {
    let state = previewState(`‸intro\n\n${table}\n\nafter`);
    const first = state.field(blockWidgetField).decorations;
    state = state.update({ selection: EditorSelection.cursor(3) }).state;
    expect(state.field(blockWidgetField).decorations).toBe(first);
    state = state.update({ selection: EditorSelection.cursor(10) }).state;
    expect(state.field(blockWidgetField).decorations.size).toBe(0);
    state = state.update({ selection: EditorSelection.cursor(1) }).state;
    expect(state.field(blockWidgetField).decorations.size).toBe(1);
  });

  it("knows when find placed the selection", () => {
    let state = previewState("find me‸");
    const flag = () => state.field(searchSelectionField);
    state = state.update({ selection: EditorSelection.range(0, 4), userEvent: "select.search" }).state;
    expect(flag()).toBe(true);
    state = state.update({ effects: [] }).state;
    expect(flag()).toBe(true);
    state = state.update({ changes: { from: 7, insert: "!" } }).state;
    expect(flag()).toBe(false);
    state = state.update({ selection: EditorSelection.range(0, 4), userEvent: "select.search" }).state;
    state = state.update({ selection: EditorSelection.cursor(1) }).state;
    expect(flag()).toBe(false);
  });
});

describe("members", () => {
  it("finds a member by a mention's line-relative match", () => {
    const state = previewState("first line\nhi @Ann Lee!", { members: [{ name: "Ann Lee", id: "a" }] });
    const at = state.doc.toString().indexOf("@");
    expect(memberAt(state, at, at + 4)).toEqual({ member: { name: "Ann Lee", id: "a" }, to: at + 8 });
    expect(memberAt(previewState("@Ann"), 0, 4)).toBeNull();
  });
});

describe("code tokens in the preview", () => {
  // A highlighter that answers later and counts what it is asked.
  function slowHighlighter(known: string[]) {
    const asked: string[] = [];
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const highlighter: CodeHighlighter = async (code, info) => {
      asked.push(`${info}:${code.length}`);
      await gate;
      return known.includes(info) ? ([{ from: 0, to: 3, group: "keyword" }] satisfies CodeToken[]) : null;
    };
    highlighter.peek = () => undefined;
    return { highlighter, asked, release };
  }

  it("asks once for a block shown twice, refreshes once when its tokens arrive, then applies them", async () => {
    codeTokenCache.clear();
    const { highlighter, asked, release } = slowHighlighter(["js"]);
    const state = previewState("```js\nlet x\n```\n\n```js\nlet x\n```\n\n‸x", { host: { codeHighlighter: highlighter } });
    let refreshes = 0;
    const onTokens = () => refreshes++;
    expect(previewLines(state, undefined, { onTokens }).filter((l) => l.includes("cm-tok"))).toEqual([]);
    previewLines(state, undefined, { onTokens });
    expect(asked).toEqual(["js:5"]);
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(refreshes).toBe(1);
    expect(previewLines(state).filter((l) => l.includes("cm-tok"))).toEqual([
      '6–9 "let" cm-tok-keyword',
      '23–26 "let" cm-tok-keyword',
    ]);
    expect(asked).toHaveLength(1);
  });

  it("never asks for an unknown language twice, nor for a block past the limit", async () => {
    codeTokenCache.clear();
    const { highlighter, asked, release } = slowHighlighter([]);
    const huge = "x".repeat(250_000);
    const state = previewState(`\`\`\`zzz\nabc\n\`\`\`\n\n\`\`\`js\n${huge}\n\`\`\`\n\n‸x`, { host: { codeHighlighter: highlighter } });
    let refreshes = 0;
    previewLines(state, undefined, { onTokens: () => refreshes++ });
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    previewLines(state, undefined, { onTokens: () => refreshes++ });
    expect(asked).toEqual(["zzz:3"]);
    expect(refreshes).toBe(0);
  });
});
