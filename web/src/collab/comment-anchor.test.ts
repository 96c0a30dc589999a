import { toBase64 } from "lib0/buffer";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { resolveCommentAnchor, resolveCommentAnchors } from "./comment-anchor.ts";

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

describe("resolveCommentAnchors", () => {
  it("resolves as resolveCommentAnchor does, through edits, deletions, undo and redo (seeded)", () => {
    const seed = Number(process.env.SEED ?? Date.now() % 100_000);
    let state = seed;
    const random = (n: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % n);
    for (let run = 0; run < 20; run++) {
      const doc = new Y.Doc();
      const ytext = doc.getText("content");
      const other = new Y.Doc();
      const undo = new Y.UndoManager(ytext, { captureTimeout: 0 });
      ytext.insert(0, "the mast is tall and the keel is fine");
      const anchors: { start: string; end: string }[] = [];
      const log: string[] = [];
      for (let step = 0; step < 60; step++) {
        const roll = random(10);
        const at = random(ytext.length + 1);
        if (roll < 4) {
          ytext.insert(at, "xyz".slice(0, 1 + random(3)));
          log.push(`insert ${at}`);
        } else if (roll < 6 && ytext.length > 0) {
          const length = Math.min(ytext.length - Math.min(at, ytext.length - 1), 1 + random(6));
          ytext.delete(Math.min(at, ytext.length - 1), length);
          log.push(`delete ${at}`);
        } else if (roll < 7) {
          undo.undo();
          log.push("undo");
        } else if (roll < 8) {
          undo.redo();
          log.push("redo");
        } else {
          // Another writer's edit, through the sync of the two documents.
          Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
          const theirs = other.getText("content");
          theirs.insert(random(theirs.length + 1), "Q");
          Y.applyUpdate(doc, Y.encodeStateAsUpdate(other));
          log.push("remote");
        }
        const from = random(ytext.length + 1);
        const to = Math.min(ytext.length, from + random(8));
        anchors.push(anchorOf(ytext, from, to));
        const all = resolveCommentAnchors(ytext, anchors);
        for (const [i, anchor] of anchors.entries()) {
          const got = all[i];
          const want = resolveCommentAnchor(ytext, anchor);
          if (got?.from !== want?.from || got?.to !== want?.to) expect(got, `seed ${seed}, run ${run}, step ${step} (${log.join(", ")})`).toEqual(want);
        }
      }
    }
  });

  it("follows quoted words deleted and brought back by undo, as Yjs does", () => {
    const ytext = sharedText("the mast is tall");
    const undo = new Y.UndoManager(ytext, { captureTimeout: 0 });
    const anchor = anchorOf(ytext, 5, 8);
    ytext.delete(2, 8);
    undo.undo();
    ytext.insert(0, ">");
    expect(ytext.toString()).toBe(">the mast is tall");
    expect(resolveCommentAnchors(ytext, [anchor])).toEqual([resolveCommentAnchor(ytext, anchor)]);
    expect(resolveCommentAnchor(ytext, anchor)).toEqual({ from: 6, to: 9 });
  });

  it("refuses what resolveCommentAnchor refuses", () => {
    const ytext = sharedText("the mast is tall");
    const other = sharedText("another document");
    const anchor = anchorOf(ytext, 4, 8);
    const cases: [string, { start: string; end: string }][] = [
      ["bad base64", { start: "not*base64!", end: anchor.end }],
      ["bytes that are no position", { start: toBase64(new Uint8Array([255, 255, 255, 255, 9])), end: anchor.end }],
      ["a position of another document", { start: encode(other, 2, 0), end: encode(other, 5, -1) }],
      ["start and end swapped", { start: anchor.end, end: anchor.start }],
    ];
    expect(resolveCommentAnchors(ytext, [...cases.map(([, bad]) => bad), anchor])).toEqual([...cases.map(() => null), { from: 4, to: 8 }]);
  });
});
