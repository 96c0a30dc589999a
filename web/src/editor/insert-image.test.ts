import { EditorSelection, EditorState, type Transaction } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { checkImageUrl, imageAltText, insertImageCommand } from "./insert-image";

describe("checkImageUrl", () => {
  it.each([
    { input: "  ", expected: { ok: false, reason: "empty" } },
    { input: "https://x.test/a\u0007b.png", expected: { ok: false, reason: "invalid" } },
    { input: "ftp://x.test/a.png", expected: { ok: false, reason: "unsupported" } },
    { input: "x.test/a.png", expected: { ok: false, reason: "unsupported" } },
    { input: "https://x.test\\a.png", expected: { ok: false, reason: "invalid" } },
    { input: "https://x.test/a\\b.png", expected: { ok: false, reason: "invalid" } },
    { input: "https:///a.png", expected: { ok: false, reason: "invalid" } },
    { input: `https://x.test/${"a".repeat(4096 - 15 + 1)}`, expected: { ok: false, reason: "invalid" } },
    { input: `https://x.test/${"a".repeat(4096 - 15)}`, expected: { ok: true, url: `https://x.test/${"a".repeat(4081)}`, secure: true } },
    { input: " HTTPS://x.test/my pic (1).png ", expected: { ok: true, url: "https://x.test/my%20pic%20%281%29.png", secure: true } },
    { input: "http://x.test/<a>.png", expected: { ok: true, url: "http://x.test/%3Ca%3E.png", secure: false } },
    { input: "https://x.test?q=1#f", expected: { ok: true, url: "https://x.test?q=1#f", secure: true } },
  ])("$input.length: $expected.reason", ({ input, expected }) => {
    expect(checkImageUrl(input)).toEqual(expected);
  });
});

describe("imageAltText", () => {
  it.each([
    { name: "runs of space", input: "  a \n\t b ", expected: "a b" },
    { name: "brackets and backslashes", input: "a]b [c] \\", expected: "a\\]b \\[c\\] \\\\" },
    { name: "cut to 1,000 before escaping", input: "[".repeat(1200), expected: "\\[".repeat(1000) },
    { name: "never half a pair", input: `${"a".repeat(999)}😀`, expected: "a".repeat(999) },
  ])("$name", ({ input, expected }) => {
    expect(imageAltText(input)).toBe(expected);
  });
});

describe("insertImageCommand", () => {
  const run = (doc: string, ranges: [number, number][], image: { url: string; alt: string }, readOnly = false) => {
    const state = EditorState.create({
      doc,
      selection: EditorSelection.create(ranges.map(([a, b]) => EditorSelection.range(a, b))),
      extensions: [EditorState.allowMultipleSelections.of(true), EditorState.readOnly.of(readOnly)],
    });
    let tr: Transaction | null = null;
    const handled = insertImageCommand(image)({ state, dispatch: (t) => (tr = t) });
    const after = (tr as Transaction | null)?.state;
    return { handled, doc: after?.doc.toString() ?? doc, carets: after?.selection.ranges.map((r) => r.head) };
  };

  it("replaces two ranges, each with its own selected text, carets at the ends", () => {
    expect(run("one [x] two", [[0, 3], [8, 11]], { url: "https://x.test/i.png", alt: "" })).toEqual({
      handled: true,
      doc: "![one](https://x.test/i.png) [x] ![two](https://x.test/i.png)",
      carets: [28, 61],
    });
  });

  it("a typed description is escaped and wins over the selection", () => {
    expect(run("sel", [[0, 3]], { url: "https://x.test/my pic (1).png", alt: "a [b]" }).doc).toBe(
      "![a \\[b\\]](https://x.test/my%20pic%20%281%29.png)",
    );
    expect(run("", [[0, 0]], { url: "https://x.test/i.png", alt: "a]b" }).doc).toBe("![a\\]b](https://x.test/i.png)");
  });

  it.each([
    { name: "a bad address", url: "https://x.test/a\\b", readOnly: false },
    { name: "a read-only editor", url: "https://x.test/i.png", readOnly: true },
  ])("does nothing for $name", ({ url, readOnly }) => {
    expect(run("text", [[0, 4]], { url, alt: "" }, readOnly)).toEqual({ handled: false, doc: "text", carets: undefined });
  });
});
