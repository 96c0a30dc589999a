import { describe, expect, it } from "vitest";
import type { CommentThread } from "../../api/contract.ts";
import { anchorToSend, chooseMention, commentMarks, mentionCandidates, keptMentions, locateQuotedText, mentionPieces, mentionTrigger } from "./comment-rules.ts";

describe("mentionTrigger", () => {
  const forty = "a".repeat(40);
  const cases: [string, string, { start: number; query: string } | null][] = [
    ["at the start", "@bo", { start: 0, query: "bo" }],
    ["a bare at sign", "@", { start: 0, query: "" }],
    ["after a space", "Nice @bo", { start: 5, query: "bo" }],
    ["after a line break", "Nice\n@Bo", { start: 5, query: "Bo" }],
    ["after a letter, as in an address", "ann@example", null],
    ["40 characters", `x @${forty}`, { start: 2, query: forty }],
    ["41 characters", `x @${forty}a`, null],
    ["other scripts", "hi @Zoë", { start: 3, query: "Zoë" }],
    ["Cyrillic and digits", "@Анна2", { start: 0, query: "Анна2" }],
    ["dot, apostrophe and hyphen", "@J.R.-O'Neil", { start: 0, query: "J.R.-O'Neil" }],
    ["a space ends the query", "@Bo Marsh", null],
    ["other punctuation ends it", "@bo,", null],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    expect(mentionTrigger(text, text.length)).toEqual(expected);
  });

  it("reads only the text before the caret", () => {
    expect(mentionTrigger("Nice @bo and more", 8)).toEqual({ start: 5, query: "bo" });
    expect(mentionTrigger("Nice @bo and more", 12)).toBeNull();
  });
});

describe("keptMentions", () => {
  const people = [
    { id: "b", name: "Bo Marsh" },
    { id: "a", name: "Ann" },
    { id: "l", name: "Ann Lee" },
  ];
  const cases: [string, string, string[], string[]][] = [
    ["both kept", "@Bo Marsh and @Ann", ["a", "b"], ["b", "a"]],
    ["a deleted mention drops its id", "@Bo Mar and @Ann", ["a", "b"], ["a"]],
    ["a person not in the list drops", "@Zed", ["z"], []],
    ["a name typed without being chosen is not added", "@Bo Marsh", [], []],
    ["ids stay unique", "@Ann", ["a", "a"], ["a"]],
  ];
  it.each(cases)("%s", (_name, text, mentions, expected) => {
    expect(keptMentions(text, people, mentions)).toEqual(expected);
  });
});

describe("locateQuotedText", () => {
  const thread = (quotedText: string, range: { from: number; to: number } | null, orphaned = false) => ({ quotedText, range, orphaned });
  const cases: [string, ReturnType<typeof thread>, string, { from: number; to: number } | null][] = [
    ["range still exact", thread("mast", { from: 4, to: 8 }), "the mast, the mast", { from: 4, to: 8 }],
    ["stale range, two occurrences: nearest the stored start", thread("mast", { from: 14, to: 18 }), "XX the mast, the mast", { from: 17, to: 21 }],
    ["stale range near the first", thread("mast", { from: 2, to: 6 }), "XX the mast, the mast", { from: 7, to: 11 }],
    ["equal distance: the earlier", thread("ab", { from: 5, to: 7 }), "ab________ab", { from: 0, to: 2 }],
    ["overlapping occurrences", thread("aa", { from: 2, to: 4 }), "xaaa", { from: 2, to: 4 }],
    ["overlapping, stale", thread("aa", { from: 3, to: 5 }), "xaaaa", { from: 3, to: 5 }],
    ["no range: nearest 0", thread("b", null), "abab", { from: 1, to: 2 }],
    ["not in the text", thread("mast", { from: 4, to: 8 }), "the boom", null],
    ["orphaned", thread("mast", { from: 4, to: 8 }, true), "the mast", null],
    ["empty quote", thread("", null), "the mast", null],
    ["range past the end", thread("mast", { from: 40, to: 44 }), "the mast", { from: 4, to: 8 }],
  ];
  it.each(cases)("%s", (_name, t, text, expected) => {
    expect(locateQuotedText(t, text)).toEqual(expected);
  });

  it("the nearest occurrence is the one a scan of every occurrence finds (seeded)", () => {
    const seed = Number(process.env.SEED ?? Date.now() % 100_000);
    let state = seed;
    const random = (n: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % n);
    const scan = (text: string, quote: string, near: number) => {
      let best: number | null = null;
      for (let at = text.indexOf(quote); at !== -1; at = text.indexOf(quote, at + 1))
        if (best === null || Math.abs(at - near) < Math.abs(best - near)) best = at;
      return best === null ? null : { from: best, to: best + quote.length };
    };
    for (let round = 0; round < 1000; round++) {
      // Short dense texts, and long sparse ones whose nearest occurrence lies far off.
      const long = round % 2 === 1;
      const text = Array.from({ length: long ? random(5000) : random(30) }, () => (long && random(300) > 0 ? " " : "ab "[random(3)])).join("");
      const quote = Array.from({ length: 1 + random(3) }, () => "ab"[random(2)]).join("");
      const near = random(text.length + 3);
      const thread = { quotedText: quote, range: { from: near, to: near }, orphaned: false };
      expect(locateQuotedText(thread, text), `seed ${seed}: ${JSON.stringify({ text, quote, near })}`).toEqual(scan(text, quote, near));
    }
  });
});

describe("mentionPieces (MentionText)", () => {
  const person = (name: string) => ({ id: name, name });
  const cases: [string, string, string[], string[]][] = [
    ["no mentions: plain", "hi @Ann", [], ["hi @Ann"]],
    ["brackets in a name", "ask @Ann (QA) now", ["Ann (QA)"], ["ask ", "[@Ann (QA)]", " now"]],
    ["dots are not wildcards", "@J.R. Doe and @JxRx Doe", ["J.R. Doe"], ["[@J.R. Doe]", " and @JxRx Doe"]],
    ["plus is literal", "@a+b @aab", ["a+b"], ["[@a+b]", " @aab"]],
    ["longest first", "@Ann Lee, @Ann", ["Ann", "Ann Lee"], ["[@Ann Lee]", ", ", "[@Ann]"]],
    ["an address is left alone", "mail@x", ["x"], ["mail", "[@x]"]],
  ];
  it.each(cases)("%s", (_name, text, names, expected) => {
    const shown = mentionPieces(text, names.map(person)).map((p) => (p.mention ? `[${p.text}]` : p.text));
    expect(shown).toEqual(expected);
  });
});

describe("commentMarks", () => {
  const base: CommentThread = {
    id: "t",
    status: "open",
    anchor: null,
    range: { from: 4, to: 8 },
    quotedText: "mast",
    orphaned: false,
    createdBy: null,
    createdAt: "2026-01-01T00:00:00Z",
    resolvedBy: null,
    resolvedAt: null,
    comments: [],
  };
  const anchor = { start: "AA==", end: "AA==" };
  it("marks open, located threads; an anchored thread not found keeps an empty mark; the active one is marked so", () => {
    const threads: CommentThread[] = [
      { ...base, id: "open" },
      { ...base, id: "resolved", status: "resolved" },
      { ...base, id: "orphaned", orphaned: true, anchor },
      { ...base, id: "whole", quotedText: "", range: null },
      { ...base, id: "gone-anchored", quotedText: "boom", anchor },
      { ...base, id: "gone", quotedText: "boom" },
    ];
    expect(commentMarks(threads, "the mast", "open")).toEqual([
      { from: 4, to: 8, id: "open", anchor: null, className: "cm-comment-anchor is-active" },
      { from: 0, to: 0, id: "gone-anchored", anchor, className: "cm-comment-anchor" },
    ]);
  });
});

describe("anchorToSend", () => {
  const live = { start: "AAA=", end: "AAE=" };
  const cases: [string, string, { from: number; to: number } | typeof live, string, unknown][] = [
    ["unchanged text", "mast", { from: 4, to: 8 }, "the mast", { from: 4, to: 8 }],
    ["words typed before it", "mast", { from: 4, to: 8 }, "so the mast", { from: 7, to: 11 }],
    ["two occurrences: nearest the draft's start", "mast", { from: 14, to: 18 }, "XX the mast, the mast", { from: 17, to: 21 }],
    ["gone: the draft's offsets", "mast", { from: 4, to: 8 }, "the boom", { from: 4, to: 8 }],
    ["a live anchor is kept", "mast", live, "so the mast", live],
  ];
  it.each(cases)("%s", (_name, quote, anchor, text, expected) => {
    expect(anchorToSend({ quote, anchor }, text)).toEqual(expected);
  });
});

describe("mention candidates and choosing one", () => {
  const people = ["Bo Marsh", "Ada Lovelace", "Bob Stone", "Marsha Bo", "Zoë Ångström", "B1", "B2", "B3", "B4"].map((name) => ({ name }));
  const names = (query: string) => mentionCandidates(people, query).map((p) => p.name);
  it.each([
    ["", ["Bo Marsh", "Ada Lovelace", "Bob Stone", "Marsha Bo", "Zoë Ångström", "B1"]],
    ["bo", ["Bo Marsh", "Bob Stone", "Marsha Bo"]],
    ["MARS", ["Bo Marsh", "Marsha Bo"]],
    ["ång", ["Zoë Ångström"]],
    ["b", ["Bo Marsh", "Bob Stone", "Marsha Bo", "B1", "B2", "B3"]],
    ["rsh", []],
  ] as [string, string[]][])("%j", (query, expected) => {
    expect(names(query)).toEqual(expected);
  });

  it("replaces the trigger with the name and a space, keeping the text after the caret", () => {
    expect(chooseMention("Nice @bo and more", 5, 8, "Bo Marsh")).toEqual({ text: "Nice @Bo Marsh  and more", caret: 15 });
    expect(chooseMention("@", 0, 1, "Ann")).toEqual({ text: "@Ann ", caret: 5 });
  });
});
