import { describe, expect, test } from "vitest";
import type { SyntaxNode } from "@lezer/common";
import {
  buildPeopleMatcher,
  calloutKind,
  codeInfoLanguage,
  hashtagText,
  highlightColorOf,
  isTaskChecked,
  linkUrl,
  matchMention,
  mathText,
  parseMarkdown,
  splitTableRow,
  splitWikiTarget,
  tagToSource,
  textSource,
  wikiLinkParts,
} from "@orvunotes/editor/model";

// The first node of a name in the parse of `input`.
function first(input: string, name: string): SyntaxNode {
  let found: SyntaxNode | null = null;
  parseMarkdown(input).iterate({
    enter(ref) {
      if (!found && ref.name === name) found = ref.node;
      return !found;
    },
  });
  if (!found) throw new Error(`no ${name} in ${JSON.stringify(input)}`);
  return found;
}

function read<T>(input: string, name: string, accessor: (node: SyntaxNode, text: ReturnType<typeof textSource>) => T): T {
  return accessor(first(input, name), textSource(input));
}

describe("accessors", () => {
  test.each([
    ["#multi word#", "multi word"],
    ["#tag", "tag"],
    ["#a#", "a"],
  ])("hashtagText of %s", (input, expected) => {
    expect(read(input, "Hashtag", hashtagText)).toBe(expected);
  });

  test.each([
    ["  ##tag## ", "#tag"],
    ["multi word", "#multi word#"],
    ["#a/b", "#a/b"],
  ])("tagToSource(%j)", (tag, expected) => {
    expect(tagToSource(tag)).toBe(expected);
  });

  test.each([
    ["==🔴 red==", "red"],
    ["==🟠 orange is unknown==", "default"],
    ["==plain==", "default"],
  ])("highlightColorOf %s", (input, expected) => {
    expect(read(input, "Highlight", highlightColorOf)).toBe(expected);
  });

  test("calloutKind from the callout or its head", () => {
    expect(read("> [!WARNING] Careful", "Callout", calloutKind)).toBe("warning");
    expect(read("> [!Tip]", "CalloutHead", calloutKind)).toBe("tip");
  });

  const targets: { name: string; target: string; anchor?: string; expected: { note: string; heading: string | null } }[] = [
    { name: "hash splits", target: " Plan # Budget ", expected: { note: "Plan", heading: "Budget" } },
    { name: "empty heading is null", target: "Plan#", expected: { note: "Plan", heading: null } },
    { name: "last slash splits", target: "a/b/c", expected: { note: "a/b", heading: "c" } },
    { name: "leading slash does not", target: "/abc", expected: { note: "/abc", heading: null } },
    { name: "hash anchors ignore slashes", target: "a/b", anchor: "hash", expected: { note: "a/b", heading: null } },
  ];
  test.each(targets)("splitWikiTarget: $name", ({ target, anchor, expected }) => {
    expect(splitWikiTarget(target, { anchor })).toEqual(expected);
  });

  test("wikiLinkParts keeps the target untrimmed and trims the alias", () => {
    expect(read("[[ Plan#Budget | the plan ]]", "WikiLink", wikiLinkParts)).toEqual({
      target: " Plan#Budget ",
      note: "Plan",
      heading: "Budget",
      alias: "the plan",
    });
    expect(read("[[a|]]", "WikiLink", wikiLinkParts).alias).toBeNull();
  });

  test.each([
    ["- [x] a", true],
    ["- [X] a", true],
    ["- [ ] a", false],
  ])("isTaskChecked %s", (input, expected) => {
    expect(read(input, "Task", isTaskChecked)).toBe(expected);
    expect(read(input, "ListItem", isTaskChecked)).toBe(expected);
  });

  test("codeInfoLanguage", () => {
    expect(read("```TypeScript title=x\ncode\n```", "FencedCode", codeInfoLanguage)).toBe("typescript");
    expect(read("```\ncode\n```", "FencedCode", codeInfoLanguage)).toBeNull();
  });

  // Pieces on different lines keep their line break, or `\int` and `f(x)` would run together.
  test.each([
    ["inline", "$a+b$", "a+b"],
    ["one block", "$$\n\\int\nf(x)\n$$", "\\int\nf(x)"],
    ["across a blank line", "$$\n\\int\n\nf(x)\n$$", "\\int\nf(x)"],
    ["inside a quote", "> $$\n> \\int\n> f(x)\n> $$", "\\int\nf(x)"],
  ])("mathText %s", (_name, input, expected) => {
    const name = input.startsWith("$$") || input.startsWith(">") ? "MathBlock" : "InlineMath";
    expect(read(input, name, mathText)).toBe(expected);
  });

  test.each([
    ["link", "[a](https://x.org)", "Link", "https://x.org"],
    ["angle-bracketed destination", "[a](<b c>)", "Link", "b c"],
    ["autolink", "<https://x.org>", "Autolink", "https://x.org"],
    ["bare URL node", "see www.x.org", "URL", "www.x.org"],
    ["no address", "[a]", "Link", null],
  ])("linkUrl: %s", (_name, input, name, expected) => {
    expect(read(input, name, linkUrl)).toBe(expected);
  });

  test.each([
    ["plain row", "| a | b |", [" a ", " b "]],
    ["no outer pipes", "a|b", ["a", "b"]],
    ["escaped pipe stays in the cell", "| a \\| b | c |", [" a \\| b ", " c "]],
    ["escaped trailing pipe is kept", "| a \\|", [" a \\|"]],
    ["pipe inside code", "| `a|b` | c |", [" `a|b` ", " c "]],
    ["empty cells", "|  |  |", ["  ", "  "]],
  ])("splitTableRow: %s", (_name, line, expected) => {
    expect(splitTableRow(line)).toEqual(expected);
  });
});

describe("people matcher", () => {
  const ann = { name: "Ann Lee", handle: "@annl" };
  const annB = { name: "Ann Berg" };
  const bob = { name: "Bob (C++) Smith", handle: "bob" };
  const matcher = buildPeopleMatcher([ann, annB, bob, { name: "   " }]);

  function mention(text: string) {
    const at = text.indexOf("@");
    let end = at + 1;
    while (end < text.length && /[\p{L}\p{N}_.'-]/u.test(text[end])) end++;
    while (".'-".includes(text[end - 1])) end--;
    return matchMention(matcher, text, at, end);
  }

  const cases: { name: string; text: string; person: object | null; to?: number }[] = [
    { name: "full name runs past the mention", text: "hi @Ann Lee today", person: ann, to: 11 },
    { name: "spaces and tabs between words, any case", text: "@ann \t LEE", person: ann, to: 10 },
    { name: "shared first name is ambiguous", text: "@Ann went", person: null },
    { name: "possessive does not end a full name", text: "@Ann Lee's", person: null },
    { name: "full stop and space ends a full name", text: "@Ann Lee. Next", person: ann, to: 8 },
    { name: "name with regex characters", text: "@Bob (C++) Smith!", person: bob, to: 16 },
    { name: "handle", text: "@annl", person: ann, to: 5 },
    { name: "unknown", text: "@zed", person: null },
  ];
  test.each(cases)("$name", ({ text, person, to }) => {
    const match = mention(text);
    if (person === null) expect(match).toBeNull();
    else expect(match).toEqual({ person, to });
  });

  // Each name alone in its matcher: its pattern must compile under the `u` flag and match its
  // characters literally.
  const literalNames: { name: string; person: string; text: string; to: number | null }[] = [
    { name: "hyphen", person: "Jean-Luc Picard", text: "@Jean-Luc Picard!", to: 16 },
    { name: "slash", person: "Ann/Lee Co", text: "@Ann/Lee Co.", to: 11 },
    { name: "braces", person: "Bob {Builder}", text: "@Bob {Builder}!", to: 14 },
    { name: "brackets", person: "Dee [D] Ray", text: "@Dee [D] Ray", to: 12 },
    { name: "parentheses and plus", person: "Bob (C++) Smith", text: "@Bob (C++) Smith,", to: 16 },
    { name: "star and question mark", person: "Star* Why?", text: "@Star* Why?", to: 11 },
    { name: "caret, dollar and pipe", person: "Ca^sh $ Pi|pe", text: "@Ca^sh $ Pi|pe", to: 14 },
    { name: "backslash", person: "Back\\slash Joe", text: "@Back\\slash Joe", to: 15 },
    { name: "a dot is no wildcard", person: "Dot.Com Kid", text: "@DotXCom Kid", to: null },
    { name: "a star is no repetition", person: "Star* Man", text: "@Sta Man", to: null },
  ];
  test.each(literalNames)("regex characters in names: $name", ({ person, text, to }) => {
    const one = { name: person };
    const match = matchMention(buildPeopleMatcher([one]), text, 0, 1 + (/^[\p{L}\p{N}_.'-]*/u.exec(text.slice(1))?.[0].length ?? 0));
    expect(match).toEqual(to === null ? null : { person: one, to });
  });

  test("a full name two people share names nobody; the longest name wins", () => {
    const twins = buildPeopleMatcher([{ name: "Kim" }, { name: "kim" }, { name: "Kim Park" }]);
    expect(matchMention(twins, "@Kim", 0, 4)).toBeNull();
    expect(matchMention(twins, "@Kim Park", 0, 4)?.person).toEqual({ name: "Kim Park" });
  });
});
