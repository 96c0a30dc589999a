// The names of every syntax node of the note dialect. Other modules compare node names only
// through this table, so a typo is a type error instead of a silent miss.

const commonMarkNames = [
  "Document", "Paragraph",
  "ATXHeading1", "ATXHeading2", "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6",
  "SetextHeading1", "SetextHeading2", "HorizontalRule", "Blockquote", "BulletList", "OrderedList",
  "ListItem", "FencedCode", "CodeBlock", "HTMLBlock", "CommentBlock", "LinkReference", "Emphasis",
  "StrongEmphasis", "InlineCode", "Link", "Image", "Autolink", "URL", "Escape", "Entity",
  "HardBreak", "HTMLTag", "Comment", "HeaderMark", "QuoteMark", "ListMark", "EmphasisMark",
  "CodeMark", "CodeInfo", "CodeText", "LinkMark", "LinkLabel", "LinkTitle",
] as const;

const gfmNames = [
  "Table", "TableHeader", "TableRow", "TableCell", "TableDelimiter", "Task", "TaskMarker",
  "Strikethrough", "StrikethroughMark",
] as const;

const dialectNames = [
  "Highlight", "HighlightMark", "HighlightColor", "Underline", "UnderlineMark", "Hashtag",
  "HashtagMark", "Mention", "MentionMark", "WikiLink", "WikiLinkMark", "WikiLinkTarget",
  "WikiLinkAlias", "Callout", "CalloutHead", "CalloutMark", "CalloutTitle", "InlineMath",
  "MathBlock", "MathMark", "MathText", "FootnoteReference", "FootnoteDefinition", "FootnoteMark",
  "FootnoteLabel", "FrontMatter", "FrontMatterMark", "FrontMatterContent", "MetadataComment",
] as const;

export type MarkdownNodeName =
  | (typeof commonMarkNames)[number]
  | (typeof gfmNames)[number]
  | (typeof dialectNames)[number];

/** Every node name of the dialect, mapped to itself. */
export const markdownNodes: { readonly [K in MarkdownNodeName]: K } = Object.freeze(
  Object.fromEntries([...commonMarkNames, ...gfmNames, ...dialectNames].map((name) => [name, name])),
) as { readonly [K in MarkdownNodeName]: K };

/** The names of the dialect's own nodes, in the order they are defined. */
export const dialectNodeNames: readonly MarkdownNodeName[] = dialectNames;

/** The eight heading node names. */
export const headingNodes: ReadonlySet<string> = new Set([
  "ATXHeading1", "ATXHeading2", "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6",
  "SetextHeading1", "SetextHeading2",
]);

/** Syntax marks that the live preview may hide inside the inline nodes it styles. */
export const markNodes: ReadonlySet<string> = new Set([
  "HeaderMark", "QuoteMark", "ListMark", "EmphasisMark", "CodeMark", "LinkMark",
  "StrikethroughMark", "HighlightMark", "UnderlineMark", "HashtagMark", "WikiLinkMark",
  "CalloutMark", "MathMark", "FootnoteMark", "FrontMatterMark", "TaskMarker", "TableDelimiter",
]);

/** Callout kinds; a `Callout` node's block value is the kind's index plus one. */
export const calloutKinds = ["note", "tip", "important", "warning", "caution"] as const;
export type CalloutKind = (typeof calloutKinds)[number];

/** Colour emoji that may follow an opening `==`, with the colour they select. */
export const highlightColors: ReadonlyMap<string, string> = new Map([
  ["\u{1F534}", "red"],
  ["\u{1F7E2}", "green"],
  ["\u{1F535}", "blue"],
  ["\u{1F7E1}", "yellow"],
  ["\u{1F7E3}", "purple"],
]);

/** 1–6 for the heading node names, 0 for any other name. */
export function headingLevel(name: string): number {
  if (name.startsWith("ATXHeading")) {
    const level = Number(name.slice("ATXHeading".length));
    return level >= 1 && level <= 6 ? level : 0;
  }
  if (name === "SetextHeading1") return 1;
  if (name === "SetextHeading2") return 2;
  return 0;
}
