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
    { name: "insert in the middle", old: "hello world", next: "hello big world", delta: [{ retain: 6 }, { insert: "big " }] },
    { name: "delete at the end", old: "abc!", next: "abc", delta: [{ retain: 3 }, { delete: 1 }] },
    { name: "replace at the start", old: "cat", next: "bat", delta: [{ delete: 1 }, { insert: "b" }] },
    { name: "repeated letters", old: "aaa", next: "aaaa", delta: [{ retain: 3 }, { insert: "a" }] },
    // 😀 and 😃 share their high surrogate: the change must take the whole pair.
    { name: "emoji to emoji", old: "x😀y", next: "x😃y", delta: [{ retain: 1 }, { delete: 2 }, { insert: "😃" }] },
    { name: "emoji between emoji (Yjs widens a change next to a pair)", old: "😀😀", next: "😀😃😀", delta: [{ retain: 2 }, { delete: 2 }, { insert: "😃😀" }] },
    { name: "to empty", old: "😀", next: "", delta: [{ delete: 2 }] },
  ])("$name: one change", ({ old, next, delta }) => {
    const result = run(old, next);
    expect(result.content).toBe(next);
    expect(result.deltas).toEqual([delta]);
    expect(result.origins).toEqual(["me"]);
    for (const text of result.seen) expect(text).not.toMatch(loneSurrogate);
  });

  it("does nothing when the text is already there", () => {
    expect(run("same", "same").deltas).toEqual([]);
  });
});
