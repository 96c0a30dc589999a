// Everything the application shows about a note without opening it, read in one walk.
import type { SyntaxNode } from "@lezer/common";
import { hashtagText, isTaskChecked, textSource, wikiLinkParts, type WikiLinkParts } from "./accessors";
import { parseMarkdown } from "./dialect";
import { guardNesting } from "./nesting-guard";
import { headingLevel, headingNodes } from "./nodes";
import { buildPeopleMatcher, matchMention, type Person } from "./people";
import { blockPlainText, noteTitle, toPlainText, type PlainTextOptions } from "./plain-text";
import { textStats, type TextStats } from "./stats";
import { normalizeTag, tagKey } from "./tags";

export interface AnalyzeOptions<P extends Person = Person> extends PlainTextOptions {
  /** The mentionable people; mentions are reported only when given. */
  people?: readonly P[];
  /** Passed on to the note-link reader. */
  anchor?: string;
}

export interface NoteAnalysis<P extends Person = Person> {
  title: string;
  tags: string[];
  tagOccurrences: { name: string; key: string; from: number; to: number }[];
  wikiLinks: (WikiLinkParts & { from: number; to: number })[];
  todos: { done: number; open: number; total: number };
  headings: { level: number; text: string; from: number; to: number }[];
  stats: TextStats;
  hasImages: boolean;
  hasCode: boolean;
  hasMath: boolean;
  mentions?: { from: number; to: number; person: P }[];
}

/** Analyses a note text, parsing it once. */
export function analyzeNote<P extends Person = Person>(note: string, options: AnalyzeOptions<P> = {}): NoteAnalysis<P> {
  // Read as the parsers are given it (their trees describe that text).
  const text = guardNesting(note);
  const tree = options.tree ?? parseMarkdown(text, options);
  const source = textSource(text);
  const matcher = options.people ? buildPeopleMatcher(options.people) : null;
  const result: NoteAnalysis<P> = {
    title: "",
    tags: [],
    tagOccurrences: [],
    wikiLinks: [],
    todos: { done: 0, open: 0, total: 0 },
    headings: [],
    stats: textStats(""),
    hasImages: false,
    hasCode: false,
    hasMath: false,
  };
  const mentions: { from: number; to: number; person: P }[] = [];
  let mentionEnd = -1;

  tree.iterate({
    enter(ref) {
      const name = ref.name;
      switch (name) {
        case "Hashtag": {
          const tag = normalizeTag(hashtagText(ref, source));
          if (tag !== null) result.tagOccurrences.push({ name: tag, key: tagKey(tag), from: ref.from, to: ref.to });
          return false;
        }
        case "WikiLink":
          result.wikiLinks.push({ ...wikiLinkParts(ref, source, { anchor: options.anchor }), from: ref.from, to: ref.to });
          return false;
        case "Mention": {
          if (!matcher || ref.from < mentionEnd) return false;
          const match = matchMention(matcher, text, ref.from, ref.to);
          if (match) {
            mentions.push({ from: ref.from, to: match.to, person: match.person });
            mentionEnd = match.to;
          }
          return false;
        }
        case "Task": {
          const checked = isTaskChecked(ref, source);
          if (checked === true) result.todos.done++;
          else if (checked === false) result.todos.open++;
          return undefined;
        }
        case "Image":
          result.hasImages = true;
          return undefined;
        case "FencedCode":
        case "CodeBlock":
        case "InlineCode":
          result.hasCode = true;
          return undefined;
        case "InlineMath":
        case "MathBlock":
          result.hasMath = true;
          return false;
      }
      if (headingNodes.has(name)) {
        const node: SyntaxNode = ref.node;
        result.headings.push({ level: headingLevel(name), text: blockPlainText(text, node), from: ref.from, to: ref.to });
      }
      return undefined;
    },
  });

  result.todos.total = result.todos.done + result.todos.open;
  const seen = new Set<string>();
  for (const occurrence of result.tagOccurrences) {
    if (seen.has(occurrence.key)) continue;
    seen.add(occurrence.key);
    result.tags.push(occurrence.name);
  }
  const shared = { ...options, tree };
  result.title = noteTitle(text, shared);
  result.stats = textStats(toPlainText(text, shared));
  if (matcher) result.mentions = mentions;
  return result;
}
