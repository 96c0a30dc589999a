// The editor's look: every colour, font, size and radius comes from the design token
// properties, with fallbacks for a page that does not define them.
import { EditorView } from "@codemirror/view";
import { cssVar } from "./css-var";

const text = cssVar("color-editor-text", "#191a23");
const light = cssVar("color-editor-text-light", "#525568");
const marker = cssVar("color-editor-marker", "#8a8da0");
const accent = cssVar("color-editor-accent", "#3949ab");
const codeBg = cssVar("color-editor-code-bg", "#f4f4f8");
const radiusSm = cssVar("radius-sm", "6px");
const radiusXs = cssVar("radius-xs", "4px");
const codeFont = cssVar("font-editor-code", "ui-monospace, monospace");
const uiFont = cssVar("font-family-ui", "system-ui, sans-serif");
const linkColor = cssVar("color-editor-link", accent);

const headingSizes = ["28px", "23.7px", "20.1px", "17px", "17px", "17px"];
const highlightColours = ["red", "green", "blue", "yellow", "purple"];
const calloutKinds = ["note", "tip", "important", "warning", "caution"];
const tokenColours: [string, string, Record<string, string>?][] = [
  ["comment", "#62657a", { fontStyle: "italic" }],
  ["keyword", accent],
  ["string", "#1c6e40"],
  ["number", "#82600f"],
  ["function", "#8b3a9c"],
  ["constant", cssVar("color-editor-code-syntax-number", "#82600f")],
  ["entity", cssVar("color-editor-code-syntax-function", "#8b3a9c")],
  ["variable", "inherit"],
  ["punctuation", light],
  ["meta", cssVar("color-editor-code-syntax-comment", "#62657a")],
  ["inserted", cssVar("color-editor-code-syntax-string", "#1c6e40")],
  ["deleted", cssVar("color-editor-code-syntax-constant", cssVar("color-editor-code-syntax-number", "#82600f"))],
];

const cloned = { boxDecorationBreak: "clone", WebkitBoxDecorationBreak: "clone" };
const underlined = {
  color: linkColor,
  textDecoration: "underline",
  textUnderlineOffset: "0.18em",
  textDecorationColor: "color-mix(in srgb, currentColor 40%, transparent)",
};

function perHighlight(): Record<string, Record<string, string>> {
  const rules: Record<string, Record<string, string>> = {};
  for (const colour of highlightColours) {
    rules[`.cm-md-highlight-${colour}`] = {
      background: cssVar(`color-editor-highlight-${colour}-bg`, "#fbe38c"),
      color: cssVar(`color-editor-highlight-${colour}-text`, "inherit"),
    };
  }
  return rules;
}

function perHeading(): Record<string, Record<string, string>> {
  const rules: Record<string, Record<string, string>> = {};
  headingSizes.forEach((size, i) => {
    const n = i + 1;
    rules[`.cm-md-h${n}`] = {
      fontSize: cssVar(`size-editor-heading-h${n}`, size),
      lineHeight: cssVar("size-editor-heading-line-height", "1.22"),
      fontWeight: cssVar("size-editor-heading-weight", "650"),
      fontFamily: cssVar("font-editor-heading", "inherit"),
      color: n >= 5 ? light : cssVar("color-editor-heading", text),
      paddingTop: `calc(${cssVar("size-editor-heading-padding-top", "1.35")} * 1em)`,
      paddingBottom: `calc(${cssVar("size-editor-heading-padding-bottom", "0.42")} * 1em)`,
    };
  });
  return rules;
}

function perCallout(): Record<string, Record<string, string>> {
  const rules: Record<string, Record<string, string>> = {};
  for (const kind of calloutKinds) {
    const title = cssVar(`color-editor-callout-${kind}-title`, accent);
    rules[`.cm-md-callout-${kind}`] = {
      background: cssVar(`color-editor-callout-${kind}-bg`, "rgb(0 0 0 / 0.04)"),
      borderLeftColor: cssVar(`color-editor-callout-${kind}-bar`, accent),
    };
    rules[`.cm-md-callout-${kind} .cm-md-callout-label, .cm-md-callout-${kind} .cm-md-callout-title`] = { color: title };
  }
  return rules;
}

function perToken(): Record<string, Record<string, string>> {
  const rules: Record<string, Record<string, string>> = {};
  for (const [kind, fallback, extra] of tokenColours) {
    rules[`.cm-tok-${kind}`] = { color: cssVar(`color-editor-code-syntax-${kind}`, fallback), ...extra };
  }
  return rules;
}

export const markdownEditorTheme = EditorView.baseTheme({
  "&": {
    color: text,
    backgroundColor: cssVar("color-editor-bg", "#ffffff"),
    fontFamily: cssVar("font-editor-body", "Georgia, serif"),
    fontSize: cssVar("size-editor-text", "17px"),
    height: "100%",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "inherit", lineHeight: cssVar("size-editor-line-height", "1.62") },
  ".cm-content": {
    maxWidth: cssVar("size-editor-column-max-width", "42.5rem"),
    margin: "0 auto",
    paddingTop: cssVar("space-12", "48px"),
    paddingRight: cssVar("space-6", "24px"),
    paddingBottom: "30vh",
    paddingLeft: `max(${cssVar("space-6", "24px")}, ${cssVar("size-editor-gutter", "56px")})`,
    caretColor: cssVar("color-editor-cursor", accent),
  },
  ".cm-line": { padding: "0" },
  ".cm-cursor, .cm-dropCursor": { borderLeft: `2px solid ${cssVar("color-editor-cursor", accent)}` },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, &.cm-focused .cm-content ::selection": {
    background: cssVar("color-editor-selection", "rgb(82 98 199 / 0.22)"),
  },
  ".cm-selectionBackground": {
    background: cssVar("color-editor-selection-inactive", cssVar("color-editor-selection", "rgb(82 98 199 / 0.15)")),
  },
  "&.cm-md-typewriter .cm-content": { paddingTop: "45vh", paddingBottom: "50vh" },

  ".cm-md-hidden": { fontSize: "0.01px", letterSpacing: "0", color: "transparent" },
  ".cm-md-mark": { color: marker, fontWeight: "normal", fontStyle: "normal", textDecoration: "none" },

  ".cm-md-strong": { fontWeight: cssVar("font-weight-bold", "700") },
  ".cm-md-em": { fontStyle: "italic" },
  ".cm-md-strike": { textDecoration: "line-through", textDecorationColor: marker },
  ".cm-md-underline": { textDecoration: "underline", textUnderlineOffset: "0.18em" },
  ".cm-md-highlight": {
    background: cssVar("color-editor-highlight-default-bg", "#fbe38c"),
    color: cssVar("color-editor-highlight-default-text", "inherit"),
    borderRadius: radiusXs,
    padding: "0.05em 0.1em",
    ...cloned,
  },
  ...perHighlight(),
  ".cm-md-code, .cm-md-math-source": {
    fontFamily: codeFont,
    fontSize: `calc(1em * ${cssVar("size-editor-code-size-multiplier", "0.86")})`,
    background: codeBg,
    color: cssVar("color-editor-code-text", text),
    borderRadius: radiusXs,
    padding: "0.1em 0.25em",
    ...cloned,
  },

  ".cm-md-link, .cm-md-url": underlined,
  ".cm-md-wikilink": { ...underlined, textDecorationThickness: "1px" },
  ".cm-md-tag": {
    background: cssVar("color-editor-tag-bg", "#eef0fb"),
    color: cssVar("color-editor-tag-text", "#2d3a8c"),
    fontFamily: uiFont,
    fontSize: "0.8em",
    fontWeight: "500",
    lineHeight: "1.55",
    borderRadius: radiusSm,
    padding: "0.05em 0.5em 0.08em",
    verticalAlign: "0.08em",
    ...cloned,
  },
  ".cm-md-tag-mark": { color: cssVar("color-editor-tag-marker", marker) },
  ".cm-md-mention": { color: linkColor, fontWeight: "600", textDecoration: "none" },
  ".cm-md-footnote-ref": { verticalAlign: "super", fontSize: "0.75em", color: accent },
  ".cm-md-html, .cm-md-meta, .cm-md-entity": { color: light },

  ".cm-md-image": { display: "inline-block", maxWidth: "100%", verticalAlign: "bottom" },
  ".cm-md-image img": { maxWidth: "100%", maxHeight: "28em", borderRadius: radiusSm },
  ".cm-md-image-missing": {
    border: `1px dashed ${marker}`,
    borderRadius: radiusSm,
    padding: "0.2em 0.6em",
    color: light,
    fontSize: "0.9em",
  },
  ".cm-md-image-source": { color: light },

  ...perHeading(),
  ".cm-md-setext-underline": { color: marker },
  ".cm-md-heading": { position: "relative" },
  ".cm-md-sep": { fontSize: "0.5em", lineHeight: "1" },
  ".cm-md-sep-tight": { fontSize: "0.2em", lineHeight: "1" },
  ".cm-md-header-mark": {
    display: "inline-block",
    width: "2.5rem",
    marginLeft: "-3.25rem",
    marginRight: "0.75rem",
    textAlign: "right",
    fontFamily: codeFont,
    fontSize: "12px",
    fontWeight: "400",
    color: marker,
    whiteSpace: "nowrap",
  },

  ".cm-md-li": {
    "--md-marker": "1.5em",
    paddingLeft: "calc(var(--md-depth, 0) * 1.6em + var(--md-marker) + var(--md-quote-pad, 0em))",
  },
  ".cm-md-li.cm-md-li-ordered": { "--md-marker": "1.9em" },
  ".cm-md-li.cm-md-li-task": { "--md-marker": "1.75em" },
  ".cm-md-li.cm-md-li-first": { textIndent: "calc(-1 * var(--md-marker))" },
  ".cm-md-bullet": {
    display: "inline-block",
    width: "1.5em",
    textAlign: "center",
    textIndent: "0",
    color: cssVar("color-editor-list-marker", marker),
  },
  ".cm-md-bullet::before": { content: '"•"', fontSize: "1.1em" },
  ".cm-md-bullet.cm-md-bullet-1::before": { content: '"◦"' },
  ".cm-md-bullet.cm-md-bullet-2::before": { content: '"▪"', fontSize: "0.8em" },
  ".cm-md-list-number": { display: "inline-block", minWidth: "1.9em", textIndent: "0", fontVariantNumeric: "tabular-nums" },

  ".cm-md-checkbox": {
    display: "inline-block",
    boxSizing: "border-box",
    position: "relative",
    width: "1.05em",
    height: "1.05em",
    border: `1.5px solid ${cssVar("color-editor-task-border", "#8a8da0")}`,
    borderRadius: "0.3em",
    marginRight: "0.7em",
    verticalAlign: "-0.15em",
    textIndent: "0",
    cursor: "pointer",
    transition: "background-color 120ms, border-color 120ms",
  },
  ".cm-md-checkbox.cm-md-checkbox-checked": {
    background: cssVar("color-editor-task-bg", accent),
    borderColor: cssVar("color-editor-task-bg", accent),
  },
  ".cm-md-checkbox.cm-md-checkbox-checked::after": {
    content: '""',
    position: "absolute",
    left: "0.3em",
    top: "0.1em",
    width: "0.25em",
    height: "0.5em",
    borderRight: `0.12em solid ${cssVar("color-editor-task-check", "#fff")}`,
    borderBottom: `0.12em solid ${cssVar("color-editor-task-check", "#fff")}`,
    transform: "rotate(45deg)",
  },
  ".cm-md-task-done": {
    color: cssVar("color-editor-task-completed-text", light),
    textDecoration: "line-through",
    textDecorationThickness: "1px",
    textDecorationColor: marker,
  },

  ".cm-md-quote": {
    "--md-quote-pad": "calc(var(--md-quote-depth, 1) * 1em)",
    borderLeft: `3px solid ${cssVar("color-editor-quote-bar", "#bec5ef")}`,
    paddingLeft: "var(--md-quote-pad)",
    color: light,
  },
  ".cm-md-quote.cm-md-li": {
    paddingLeft: "calc(var(--md-depth, 0) * 1.6em + var(--md-marker) + var(--md-quote-pad))",
  },

  ".cm-md-callout": {
    "--md-quote-pad": "0.9em",
    borderLeft: `3px solid ${accent}`,
    paddingLeft: "0.9em",
    paddingRight: "0.9em",
  },
  ".cm-md-callout-first": {
    borderTopLeftRadius: radiusXs,
    borderTopRightRadius: cssVar("radius-lg", "14px"),
    paddingTop: "0.6em",
  },
  ".cm-md-callout-last": {
    borderBottomLeftRadius: radiusXs,
    borderBottomRightRadius: cssVar("radius-lg", "14px"),
    paddingBottom: "0.6em",
  },
  ...perCallout(),
  ".cm-md-callout-head": {
    fontFamily: uiFont,
    fontSize: "0.8em",
    fontWeight: "650",
    letterSpacing: "0.01em",
    paddingBottom: "0.25em",
  },
  ".cm-md-callout-label": { display: "inline-flex", gap: "0.45em", marginRight: "0.4em", verticalAlign: "-0.12em" },
  ".cm-md-callout-icon": {
    width: "15px",
    height: "15px",
    fill: "none",
    stroke: "currentColor",
    strokeWidth: "1.4",
    strokeLinecap: "round",
    strokeLinejoin: "round",
  },

  ".cm-md-codeblock": {
    fontFamily: codeFont,
    fontSize: `calc(1em * ${cssVar("size-editor-code-size-multiplier", "0.86")})`,
    lineHeight: "1.55",
    background: codeBg,
    color: cssVar("color-editor-code-text", text),
    paddingLeft: "calc(1em + 2ch)",
    textIndent: "-2ch",
    paddingRight: "1em",
    tabSize: "4",
  },
  ".cm-md-codeblock-first": { borderTopLeftRadius: radiusSm, borderTopRightRadius: radiusSm, paddingTop: "0.5em" },
  ".cm-md-codeblock-last": { borderBottomLeftRadius: radiusSm, borderBottomRightRadius: radiusSm, paddingBottom: "0.5em" },
  ".cm-md-fence": { color: marker },
  ".cm-md-fence-hidden": { lineHeight: "0.6", position: "relative" },
  ".cm-md-fence-label": {
    position: "absolute",
    top: "0.45em",
    right: "0.8em",
    fontFamily: uiFont,
    fontSize: "0.72rem",
    lineHeight: "1",
    color: marker,
    textTransform: "lowercase",
    userSelect: "none",
  },
  ".cm-md-code-info": { color: accent },
  ...perToken(),

  ".cm-md-frontmatter, .cm-md-linkref, .cm-md-htmlblock": { fontFamily: codeFont, fontSize: "0.82em", color: light },
  ".cm-md-footnote-def": { fontSize: "0.92em", color: light },
  ".cm-md-mathblock, .cm-md-table-line": { fontFamily: codeFont, fontSize: "0.88em" },

  ".cm-md-rule": {
    display: "inline-block",
    width: "100%",
    height: "0",
    borderTop: `1px solid ${cssVar("color-editor-separator", "#d9dae3")}`,
    verticalAlign: "middle",
  },
  ".cm-md-math-inline": { padding: "0 0.1em" },
  // Block widgets keep their space above and below as padding: the editor measures a block by
  // its box, and a margin outside it would put every line below where the editor thinks it is.
  ".cm-md-math-display, .cm-md-diagram": {
    display: "block",
    textAlign: "center",
    padding: "0.6em 0",
    overflowX: "auto",
  },
  ".cm-md-diagram svg, .cm-md-diagram img": { maxWidth: "100%" },
  ".cm-md-pending": { color: marker, fontFamily: codeFont, fontSize: "0.85em" },
  ".cm-md-render-error": { color: cssVar("color-editor-callout-caution-title", "#8f2930"), fontSize: "0.85em" },

  ".cm-md-table-widget": { position: "relative", overflowX: "auto", padding: "1.8em 0 0.4em" },
  ".cm-md-table-widget table": { borderCollapse: "collapse", width: "100%", fontSize: "0.88em" },
  ".cm-md-table-widget td, .cm-md-table-widget th": {
    border: "none",
    borderBottom: `1px solid ${cssVar("color-editor-table-border", cssVar("color-editor-separator", "#d9dae3"))}`,
  },
  ".cm-md-table-widget th": {
    borderBottom: `1.5px solid ${cssVar("color-editor-separator", "#d9dae3")}`,
    color: light,
    fontSize: "calc(0.8em / 0.88)",
    verticalAlign: "bottom",
  },
  ".cm-md-table-input": {
    font: "inherit",
    color: "inherit",
    textAlign: "inherit",
    background: "transparent",
    border: "none",
    width: "100%",
    minWidth: "6ch",
    boxSizing: "border-box",
    padding: "0.5em 0.9em 0.5em 0",
  },
  "th .cm-md-table-input": { fontFamily: uiFont, fontWeight: "600", paddingTop: "0.3em", paddingBottom: "0.45em" },
  "td .cm-md-table-input": { fontVariantNumeric: "tabular-nums" },
  ".cm-md-table-input:focus": { outline: `2px solid ${accent}`, outlineOffset: "-2px" },
  ".cm-md-cell-find, .cm-md-cell-find .cm-md-table-input": {
    background: cssVar("color-base-search-primary", "#ffd54d"),
    boxShadow: `0 0 0 2px ${cssVar("color-base-search-primary", "#ffd54d")}`,
    borderRadius: radiusXs,
  },
  ".cm-md-table-source": {
    position: "absolute",
    top: "0.4em",
    right: "0",
    fontSize: "0.7rem",
    color: marker,
    background: "transparent",
    border: "none",
    opacity: "0",
  },
  ".cm-md-table-widget:hover .cm-md-table-source, .cm-md-table-source:focus-visible": { opacity: "1" },

  ".cm-md-fold-placeholder": {
    font: "inherit",
    color: marker,
    background: codeBg,
    border: "none",
    borderRadius: radiusXs,
    padding: "0 0.4em",
    margin: "0 0.3em",
    cursor: "pointer",
  },
  ".cm-md-fold-toggle": {
    position: "absolute",
    right: "calc(100% + 2.6rem)",
    width: "1.2em",
    textAlign: "center",
    color: marker,
    fontSize: "0.8rem",
    opacity: "0",
    transition: "opacity 120ms",
  },
  ".cm-line:hover .cm-md-fold-toggle, .cm-md-fold-toggle.cm-md-fold-toggle-folded": { opacity: "1" },

  ".cm-ySelectionInfo": {
    fontFamily: uiFont,
    fontSize: "10px",
    fontWeight: "600",
    lineHeight: "1.5",
    color: cssVar("presence-label", "#fff"),
    borderRadius: `${radiusXs} ${radiusXs} ${radiusXs} 0`,
    padding: "0 0.45em",
    top: "-1.6em",
    pointerEvents: "none",
    opacity: "0",
    transition: `opacity ${cssVar("duration-base", "200ms")}`,
  },
  ".cm-presence-active .cm-ySelectionInfo, .cm-ySelectionCaret:hover .cm-ySelectionInfo": { opacity: "1" },
  ".cm-ySelectionCaret": { borderLeft: "1px solid", borderRight: "1px solid" },
  ".cm-ySelectionCaret.cm-presence-agent": { borderLeftStyle: "dashed", borderRightStyle: "dashed", background: "transparent" },
  ".cm-ySelectionCaret.cm-presence-agent .cm-ySelectionInfo, .cm-ySelectionCaret.cm-presence-agent .cm-ySelectionDot": {
    display: "none",
  },

  ".cm-md-rtl": { textAlign: "right" },
});
