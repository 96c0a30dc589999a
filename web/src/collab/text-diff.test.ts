import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { applyTextDiff } from "./text-diff.ts";

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

function run(old: string, next: string) {
  const doc = new Y.Doc();
  const text = doc.getText("markdown");
  text.insert(0, old);
  const deltas: unknown[] = [];
  const seen: string[] = [];
  const origins: unknown[] = [];
  text.observe((event) => {
    deltas.push(event.delta);
    origins.push(event.transaction.origin);
    seen.push(text.toString());
  });
  applyTextDiff(text, next, "me");
  return { content: text.toString(), deltas, seen, origins };
}

describe("applyTextDiff", () => {
  it.each([
    // A word goes in with the white space before it, as words are kept.
    { name: "insert in the middle", old: "hello world", next: "hello big world", delta: [{ retain: 5 }, { insert: " big" }] },
    { name: "delete at the end", old: "abc!", next: "abc", delta: [{ retain: 3 }, { delete: 1 }] },
    { name: "replace at the start", old: "cat", next: "bat", delta: [{ delete: 1 }, { insert: "b" }] },
    { name: "repeated letters", old: "aaa", next: "aaaa", delta: [{ retain: 3 }, { insert: "a" }] },
    // 😀 and 😃 share their high surrogate: the change must take the whole pair.
    { name: "emoji to emoji", old: "x😀y", next: "x😃y", delta: [{ retain: 1 }, { delete: 2 }, { insert: "😃" }] },
    { name: "emoji between emoji", old: "😀😀", next: "😀😃😀", delta: [{ retain: 2 }, { insert: "😃" }] },
    { name: "to empty", old: "😀", next: "", delta: [{ delete: 2 }] },
  ])("$name: one change", ({ old, next, delta }) => {
    const result = run(old, next);
    expect(result.content).toBe(next);
    expect(result.deltas).toEqual([delta]);
    expect(result.origins).toEqual(["me"]);
    for (const text of result.seen) expect(text).not.toMatch(loneSurrogate);
  });

  it.each([
    { name: "a word put in at two places", old: "start a restw3 b c ", next: "x start a restw3 b c y " },
    { name: "emoji kept between two changes", old: "a😀b😀c", next: "ab😀😃c!" },
    { name: "surrogate pairs sharing a high half", old: "😀😀😀", next: "😃😀😃" },
  ])("$name: keeps each shared character", ({ old, next }) => {
    const result = run(old, next);
    expect(result.content).toBe(next);
    expect(result.deltas).toHaveLength(1);
    for (const text of result.seen) expect(text).not.toMatch(loneSurrogate);
  });

  // A text that changed at two places reaches a document while another writer's change of the
  // part between them is on its way: that change must come through whole.
  it.each([
    { name: "an insert between", remote: (t: Y.Text) => t.insert("start a restw3 ".length, "c2w28 "), expected: "x start a restw3 c2w28 b c y " },
    { name: "a delete between", remote: (t: Y.Text) => t.delete("start a ".length, "restw3 ".length), expected: "x start a b c y " },
  ])("$name survives a change around it", ({ remote, expected }) => {
    const base = "start a restw3 b c ";
    const server = new Y.Doc();
    server.getText("markdown").insert(0, base);
    const writer = new Y.Doc();
    Y.applyUpdate(writer, Y.encodeStateAsUpdate(server));
    remote(writer.getText("markdown"));
    applyTextDiff(server.getText("markdown"), "x start a restw3 b c y ");
    Y.applyUpdate(server, Y.encodeStateAsUpdate(writer));
    expect(server.getText("markdown").toString()).toBe(expected);
  });

  // A writer deletes one of its words (with the space before it) while the document is brought
  // to a text with other words around it: letters of that word kept for the other words would be
  // deleted in its place, and the word would stay.
  it.each([
    { name: "words put in around it", base: "c0: start c0w0", next: "c0: c0w2 start c0w7 c0w4 c0w0 c0w8", expected: "c0: c0w2 start c0w7 c0w4 c0w8" },
    { name: "a word put in before it", base: "x one two", next: "x one three two", deleted: " two", expected: "x one three" },
    { name: "the same word deleted by both", base: "a c0w4 c0w0 c0w8", next: "a c0w4 c0w8", expected: "a c0w4 c0w8" },
    { name: "a word changed next to it", base: "a cat c0w0 dog", next: "a bat c0w0 dogs", expected: "a bat dogs" },
  ])("a word deleted meanwhile goes whole: $name", ({ base, next, deleted = " c0w0", expected }) => {
    const server = new Y.Doc();
    server.getText("markdown").insert(0, base);
    const writer = new Y.Doc();
    Y.applyUpdate(writer, Y.encodeStateAsUpdate(server));
    const text = writer.getText("markdown");
    text.delete(text.toString().indexOf(deleted), deleted.length);
    applyTextDiff(server.getText("markdown"), next);
    Y.applyUpdate(server, Y.encodeStateAsUpdate(writer));
    Y.applyUpdate(writer, Y.encodeStateAsUpdate(server));
    expect(server.getText("markdown").toString()).toBe(expected);
    expect(text.toString()).toBe(expected);
  });

  it("does nothing when the text is already there", () => {
    expect(run("same", "same").deltas).toEqual([]);
  });
});
