// The editor's Markdown language: the note dialect, parsed in chunks for long notes, with
// HTML comments as block comments and the heading fold service.
import { Language, LanguageSupport, defineLanguageFacet, foldService, indentNodeProp, languageDataProp } from "@codemirror/language";
import { ChunkedMarkdownParser, markdownParser } from "@orvunotes/editor/model";
import { headingFoldRange } from "./heading-folds";

const markdownData = defineLanguageFacet({ commentTokens: { block: { open: "<!--", close: "-->" } } });

function buildLanguage(bearCompat: boolean): Language {
  // The data goes on the wrapped parser's node set: the chunked parser reuses its Document type.
  const inner = markdownParser({ bearCompat }).configure({
    props: [languageDataProp.add({ Document: markdownData }), indentNodeProp.add({ Document: () => null })],
  });
  return new Language(markdownData, new ChunkedMarkdownParser(inner), [], "markdown");
}

const standardLanguage = buildLanguage(false);
const compatLanguage = buildLanguage(true);

/** The language instance for the parser options (two, built once). */
export function markdownLanguage(options: { bearCompat?: boolean } = {}): Language {
  return options.bearCompat ? compatLanguage : standardLanguage;
}

/** The language support to install: the language and the heading fold service. */
export function markdownSupport(options: { bearCompat?: boolean } = {}): LanguageSupport {
  return new LanguageSupport(markdownLanguage(options), [foldService.of(headingFoldRange)]);
}
