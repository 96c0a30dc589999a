// What an editor gets from its host: the renderers of the live preview, the image rule and
// the link callbacks. Several values merge, later fields winning; defaults fill the gaps.
import { Facet } from "@codemirror/state";
import type { WikiLinkParts } from "@orvunotes/editor/model";
import { createCodeHighlighter, type CodeHighlighter } from "./code-highlighter";
import { resolveImageUrl } from "./image-url";
import { katexRenderer, mermaidRenderer, type DiagramRenderer, type MathRenderer } from "./render-services";

export type Appearance = "light" | "dark";

export interface EditorHost {
  mathRenderer: MathRenderer | null;
  diagramRenderer: DiagramRenderer | null;
  codeHighlighter: CodeHighlighter | null;
  resolveImage: (url: string) => string | null;
  onOpenLink: ((href: string) => void) | null;
  onOpenWikiLink: ((link: WikiLinkParts) => void) | null;
  onOpenTag: ((tag: string) => void) | null;
  openOnTap: boolean;
  appearance: () => Appearance;
}

export function systemAppearance(): Appearance {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
}

let defaults: EditorHost | null = null;

// Built on first use, so a page that never opens an editor makes no renderer.
function hostDefaults(): EditorHost {
  defaults ??= {
    mathRenderer: katexRenderer("mathml"),
    diagramRenderer: mermaidRenderer,
    codeHighlighter: defaultCodeHighlighter(),
    resolveImage: resolveImageUrl,
    onOpenLink: null,
    onOpenWikiLink: null,
    onOpenTag: null,
    openOnTap: true,
    appearance: systemAppearance,
  };
  return defaults;
}

let sharedHighlighter: CodeHighlighter | null = null;

/** The page's highlighter over the editor library's language list, loaded on first request. */
export function defaultCodeHighlighter(): CodeHighlighter {
  sharedHighlighter ??= createCodeHighlighter(() => import("@codemirror/language-data").then((m) => m.languages));
  return sharedHighlighter;
}

export const editorHost = Facet.define<Partial<EditorHost>, EditorHost>({
  combine(values) {
    const merged: Partial<EditorHost> = {};
    for (const value of values) {
      for (const [key, field] of Object.entries(value)) if (field !== undefined) (merged as Record<string, unknown>)[key] = field;
    }
    return { ...hostDefaults(), ...merged };
  },
});
