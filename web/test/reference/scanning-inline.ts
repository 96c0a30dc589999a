// The inline maths and metadata comment parsers as they were before they remembered their
// scans: each `$` and each `<!--` searched the rest of the inline text again. Kept as the
// reference that the remembering parsers must agree with, tree for tree.
import type { InlineContext, MarkdownConfig } from "@lezer/markdown";
import { isMarkdownSpace } from "../../src/model/chars";

function parseInlineMath(cx: InlineContext, next: number, pos: number): number {
  if (next !== 36 /* $ */ || cx.char(pos + 1) === 36) return -1;
  if (pos > cx.offset && cx.char(pos - 1) === 36) return -1;
  const first = cx.char(pos + 1);
  if (first < 0 || isMarkdownSpace(first)) return -1;
  for (let i = pos + 1; i < cx.end; i++) {
    const code = cx.char(i);
    if (code === 10) return -1;
    if (code === 92) {
      i++;
      continue;
    }
    if (code !== 36) continue;
    if (cx.char(i + 1) === 36) return -1;
    const after = cx.char(i + 1);
    if (isMarkdownSpace(cx.char(i - 1)) || (after >= 48 && after <= 57)) continue;
    return cx.addElement(
      cx.elt("InlineMath", pos, i + 1, [
        cx.elt("MathMark", pos, pos + 1),
        cx.elt("MathText", pos + 1, i),
        cx.elt("MathMark", i, i + 1),
      ]),
    );
  }
  return -1;
}

const metadataComment = /^<!--\s*(\{[\s\S]*\})\s*-->$/;

function parseMetadataComment(cx: InlineContext, next: number, pos: number): number {
  if (next !== 60 || cx.char(pos + 1) !== 33 || cx.char(pos + 2) !== 45 || cx.char(pos + 3) !== 45) return -1;
  const rel = pos - cx.offset;
  const close = cx.text.indexOf("-->", rel + 4);
  if (close < 0) return -1;
  const match = metadataComment.exec(cx.text.slice(rel, close + 3));
  if (!match) return -1;
  let value: unknown;
  try {
    value = JSON.parse(match[1]);
  } catch {
    return -1;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return -1;
  return cx.addElement(cx.elt("MetadataComment", pos, cx.offset + close + 3));
}

/** Put over the ordered dialect, replaces its two parsers by the scanning ones. */
export const scanningInline: MarkdownConfig = {
  parseInline: [
    { name: "InlineMath", parse: parseInlineMath },
    { name: "MetadataComment", parse: parseMetadataComment },
  ],
};
