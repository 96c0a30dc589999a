import { toBase64 } from "lib0/buffer";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { resolveCommentAnchor } from "./comment-anchor.ts";

function sharedText(text: string): Y.Text {
  const ytext = new Y.Doc().getText("content");
  ytext.insert(0, text);
  return ytext;
}

const encode = (ytext: Y.Text, index: number, assoc: number) =>
  toBase64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(ytext, index, assoc)));

// The anchor the editor makes for a selection: start with the next character, end with the previous.
const anchorOf = (ytext: Y.Text, from: number, to: number) => ({ start: encode(ytext, from, 0), end: encode(ytext, to, -1) });

describe("resolveCommentAnchor", () => {
  it("follows the quoted words through inserts before and inside the range", () => {
    const ytext = sharedText("the mast is tall");
    const anchor = anchorOf(ytext, 4, 8);
    expect(resolveCommentAnchor(ytext, anchor)).toEqual({ from: 4, to: 8 });
    ytext.insert(0, "Note: ");
    expect(resolveCommentAnchor(ytext, anchor)).toEqual({ from: 10, to: 14 });
    ytext.insert(12, "XX");
    expect(resolveCommentAnchor(ytext, anchor)).toEqual({ from: 10, to: 16 });
    expect(ytext.toString().slice(10, 16)).toBe("maXXst");
    // Typing right after the end or right before the start stays outside.
    ytext.insert(16, "!");
    ytext.insert(10, "<");
    expect(resolveCommentAnchor(ytext, anchor)).toEqual({ from: 11, to: 17 });
  });

  it("is null once the text is deleted, and for anything that is no position in this text", () => {
    const ytext = sharedText("the mast is tall");
    const anchor = anchorOf(ytext, 4, 8);
    const other = sharedText("another document");
    const cases: [string, { start: string; end: string }][] = [
      ["bad base64", { start: "not*base64!", end: anchor.end }],
      ["base64 without padding", { start: anchor.start.replace(/=+$/, ""), end: anchor.end }],
      ["empty", { start: "", end: "" }],
      ["bytes that are no position", { start: toBase64(new Uint8Array([255, 255, 255, 255, 9])), end: anchor.end }],
      ["a position of another document", { start: encode(other, 2, 0), end: encode(other, 5, -1) }],
      ["start and end swapped", { start: anchor.end, end: anchor.start }],
    ];
    for (const [name, bad] of cases) expect(resolveCommentAnchor(ytext, bad), name).toBeNull();
    ytext.delete(4, 4);
    expect(resolveCommentAnchor(ytext, anchor)).toBeNull();
  });
});
