// Syntax colouring of fenced code: which language a fence names, the token groups the live
// preview shows, and a highlighter that loads the language list and each language on first
// use but answers small blocks of an already loaded language at once.
import type { Parser } from "@lezer/common";
import { highlightTree, tagHighlighter, tags as t } from "@lezer/highlight";

/** A token: offsets into the code and its group (shown as the class `cm-tok-` + group). */
export interface CodeToken {
  from: number;
  to: number;
  group: string;
}

/** What the highlighter needs of a language description of the editor library. */
export interface CodeLanguage {
  readonly name: string;
  readonly alias: readonly string[];
  readonly extensions: readonly string[];
  readonly support?: { language: { parser: Parser } } | undefined;
  load(): Promise<{ language: { parser: Parser } }>;
}

export interface CodeHighlighter {
  (code: string, info: string): Promise<CodeToken[] | null>;
  /** The tokens at once when they can be had without waiting; undefined when not yet known. */
  peek?: (code: string, info: string) => CodeToken[] | null | undefined;
}

/** Fence names that mean "no highlighting". */
export const plainCodeNames: ReadonlySet<string> = new Set([
  "text", "txt", "plain", "plaintext", "none", "nohighlight", "output",
]);

/** Common names for languages that the language list knows under another name. */
export const codeLanguageAliases: ReadonlyMap<string, string> = new Map([
  ["golang", "go"],
  ["py2", "python"], ["py3", "python"], ["python2", "python"], ["python3", "python"],
  ["console", "shell"], ["shellsession", "shell"], ["shell-session", "shell"], ["shellscript", "shell"], ["terminal", "shell"],
  ["docker", "dockerfile"], ["containerfile", "dockerfile"],
  ["pwsh", "powershell"], ["ps", "powershell"],
  ["postgres", "postgresql"], ["psql", "postgresql"], ["pgsql", "postgresql"],
  ["mssql", "ms sql"], ["tsql", "ms sql"],
  ["jsonc", "json"],
  ["javascriptreact", "jsx"],
  ["typescriptreact", "tsx"],
  ["objectivec", "objective-c"],
  ["vbnet", "vb.net"],
]);

const tokenGroups = tagHighlighter([
  { tag: t.comment, class: "comment" },
  { tag: [t.punctuation, t.operator, t.bracket, t.separator], class: "punctuation" },
  { tag: [t.bool, t.null, t.atom, t.constant(t.name), t.self, t.literal], class: "constant" },
  { tag: [t.number, t.integer, t.float, t.unit], class: "number" },
  { tag: [t.string, t.special(t.string), t.regexp, t.character], class: "string" },
  { tag: [t.typeName, t.className, t.tagName, t.attributeName, t.namespace, t.heading], class: "entity" },
  {
    tag: [t.keyword, t.modifier, t.controlKeyword, t.operatorKeyword, t.definitionKeyword, t.moduleKeyword],
    class: "keyword",
  },
  {
    tag: [t.function(t.variableName), t.function(t.definition(t.variableName)), t.function(t.propertyName), t.macroName],
    class: "function",
  },
  { tag: [t.variableName, t.propertyName, t.definition(t.variableName)], class: "variable" },
  { tag: t.meta, class: "meta" },
  { tag: t.inserted, class: "inserted" },
  { tag: t.deleted, class: "deleted" },
]);

/** The token list of some code under a language's parser. */
export function codeTokens(parser: Parser, code: string): CodeToken[] {
  const tokens: CodeToken[] = [];
  highlightTree(parser.parse(code), tokenGroups, (from, to, classes) => {
    const space = classes.indexOf(" ");
    tokens.push({ from, to, group: space < 0 ? classes : classes.slice(0, space) });
  });
  return tokens;
}

function fenceToken(info: string): string {
  let token = info.trim().replace(/^\{\s*\.?/, "").split(/\s/)[0].toLowerCase();
  token = token.replace(/^(?:language-|lang-)/, "");
  const stop = token.search(/[{}:,;]/);
  return stop < 0 ? token : token.slice(0, stop);
}

function byName<L extends CodeLanguage>(languages: readonly L[], name: string): L | undefined {
  return languages.find((language) => language.name.toLowerCase() === name || language.alias.includes(name));
}

/** The language a fence's info string names, or null. */
export function resolveCodeLanguage<L extends CodeLanguage>(languages: readonly L[], info: string): L | null {
  const token = fenceToken(info);
  if (!token || plainCodeNames.has(token)) return null;
  const target = codeLanguageAliases.get(token);
  return (
    byName(languages, token) ??
    (target ? byName(languages, target) : undefined) ??
    languages.find((language) => language.extensions.some((extension) => extension.toLowerCase() === token)) ??
    null
  );
}

export interface CodeHighlighterOptions {
  /** Code up to this length is tokenised at once by `peek`. */
  syncLimit?: number;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A highlighter over a loader of the language list. */
export function createCodeHighlighter(
  loadLanguages: () => Promise<readonly CodeLanguage[]>,
  options: CodeHighlighterOptions = {},
): CodeHighlighter {
  const syncLimit = options.syncLimit ?? 12000;
  let languages: readonly CodeLanguage[] | null = null;
  let listLoad: Promise<readonly CodeLanguage[]> | null = null;
  const parsers = new Map<string, Parser | null | Promise<Parser | null>>();

  // A parser or null when known without waiting, undefined otherwise.
  const lookup = (info: string): Parser | null | undefined => {
    const known = parsers.get(info);
    if (known === null || (known !== undefined && !(known instanceof Promise))) return known;
    if (known || !languages) return undefined;
    const language = resolveCodeLanguage(languages, info);
    if (!language) {
      parsers.set(info, null);
      return null;
    }
    if (language.support) {
      const parser = language.support.language.parser;
      parsers.set(info, parser);
      return parser;
    }
    return undefined;
  };

  const highlighter: CodeHighlighter = async (code, info) => {
    listLoad ??= loadLanguages().then(
      (list) => list,
      () => [],
    );
    languages = await listLoad;
    let parser = lookup(info);
    if (parser === undefined) {
      let loading = parsers.get(info);
      if (!(loading instanceof Promise)) {
        const language = resolveCodeLanguage(languages, info);
        loading = language
          ? language.load().then(
              (support) => support.language.parser,
              () => null,
            )
          : Promise.resolve(null);
        const settle = loading.then((result) => {
          parsers.set(info, result);
          return result;
        });
        parsers.set(info, settle);
        loading = settle;
      }
      parser = await loading;
    }
    if (!parser) return null;
    await nextTask();
    return codeTokens(parser, code);
  };
  highlighter.peek = (code, info) => {
    const parser = lookup(info);
    if (parser === null) return null;
    if (parser === undefined || code.length > syncLimit) return undefined;
    return codeTokens(parser, code);
  };
  return highlighter;
}
