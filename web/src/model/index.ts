// The note model: node names, the Markdown dialect, accessors and text analysis.
export {
  markdownNodes,
  headingNodes,
  markNodes,
  calloutKinds,
  highlightColors,
  headingLevel,
  type MarkdownNodeName,
  type CalloutKind,
} from "./nodes";
export { markdownDialect, markdownParser, parseMarkdown, type ParserOptions } from "./dialect";
export {
  textSource,
  hashtagText,
  tagToSource,
  highlightColorOf,
  calloutKind,
  splitWikiTarget,
  wikiLinkParts,
  isTaskChecked,
  codeInfoLanguage,
  mathText,
  linkUrl,
  splitTableRow,
  type TextSource,
  type WikiLinkParts,
  type WikiTargetOptions,
} from "./accessors";
export { buildPeopleMatcher, matchMention, type Person, type PeopleMatcher } from "./people";
export { toPlainText, blockPlainText, inlinePlainText, noteTitle, type PlainTextOptions } from "./plain-text";
export { textSegmentersReady, textStats, type TextStats } from "./stats";
export { tagKey, normalizeTag, tagMatches } from "./tags";
export { analyzeNote, type AnalyzeOptions, type NoteAnalysis } from "./analysis";
export {
  noteLinkKey,
  resolveWikiLink,
  isLinkableTitle,
  rankNotesByTitle,
  rankPeople,
  type LinkCandidate,
} from "./links";
export { noteSummary, noteSummaryOf, type NoteSummary } from "./summary";
export {
  ChunkedMarkdownParser,
  ChunkedParse,
  isSafeCut,
  findChunkCut,
  chunkingThreshold,
  type ChunkCounters,
} from "./chunked-parser";
export { dumpTree, type DumpOptions } from "./tree-dump";
export { changedSpan, type ChangedSpan } from "./changed-span";
