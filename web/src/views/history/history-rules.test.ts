// Labels in a pinned time zone and locale, and the differences shown in the preview.
process.env.TZ = "Europe/Berlin";
import { describe, expect, it } from "vitest";
import { diffDecorations } from "./diff-decorations.ts";
import type { VersionSummary } from "../../api/contract.ts";
import { dayLabel, timeLabel, versionLabel } from "./version-labels.ts";
import { dayGroups, versionRow } from "./version-rows.ts";

const locale = "en-GB";
const at = (local: string) => new Date(local).getTime(); // read in the pinned zone

describe("version labels", () => {
  const now = at("2026-03-30T09:00:00"); // the day after the clocks went forward (29 March)
  const cases: [string, string, string, string][] = [
    ["earlier today", "2026-03-30T00:05:00", "Today", "Version from today at 00:05"],
    ["23:59 yesterday, across the clock change", "2026-03-29T23:59:00", "Yesterday", "Version from yesterday at 23:59"],
    ["the start of yesterday", "2026-03-29T00:00:00", "Yesterday", "Version from yesterday at 00:00"],
    ["two days ago", "2026-03-28T12:00:00", "28 March", "Version from 28 March at 12:00"],
    ["an earlier year", "2025-12-31T23:00:00", "31 December 2025", "Version from 31 December 2025 at 23:00"],
  ];
  it.each(cases)("%s", (_name, created, day, label) => {
    const createdAt = new Date(at(created)).toISOString();
    expect(dayLabel(createdAt, now, locale)).toBe(day);
    expect(versionLabel({ label: null, createdAt }, now, locale)).toBe(label);
  });

  it("a named version leads with its name; the day after the clocks went back still counts one day", () => {
    const createdAt = new Date(at("2026-03-30T08:15:00")).toISOString();
    expect(versionLabel({ label: "Launch", createdAt }, now, locale)).toBe("Launch, today at 08:15");
    expect(timeLabel(createdAt, "en-US")).toBe("8:15 AM");
    const afterFallBack = at("2026-10-26T00:30:00"); // clocks went back on 25 October
    expect(dayLabel(new Date(at("2026-10-25T00:30:00")).toISOString(), afterFallBack, locale)).toBe("Yesterday");
    expect(dayLabel(new Date(at("2026-10-24T23:30:00")).toISOString(), afterFallBack, locale)).toBe("24 October");
  });
});

describe("diffDecorations", () => {
  it("identical texts give nothing", () => {
    expect(diffDecorations("same text", "same text")).toEqual({ marks: [], widgets: [], added: 0, removed: 0 });
  });

  it("a 300-character deletion shows 240 characters, trailing blanks trimmed, with the whole text in its label", () => {
    const removed = `${"word ".repeat(48)}${"x".repeat(60)}`; // character 240 is a blank
    const d = diffDecorations(`Start. ${removed}End.`, "Start. End.");
    expect(d.widgets).toEqual([{ at: 7, text: `${"word ".repeat(48).trimEnd()}…`, class: "cm-diff-del", label: `Removed: ${removed}` }]);
    expect(d.removed).toBe(300);
    expect(d.marks).toEqual([]);
  });

  it("white space only is counted, not shown", () => {
    const d = diffDecorations("one two", "one \n\n two");
    expect(d).toMatchObject({ marks: [], widgets: [], added: 3 });
    const gone = diffDecorations("one \n\n two", "one two");
    expect(gone).toMatchObject({ marks: [], widgets: [], removed: 3 });
  });

  it("several edits land at their places in the current text", () => {
    const d = diffDecorations("The quick brown fox jumps over the dog.", "The slow brown fox leaps over the lazy dog.");
    const current = "The slow brown fox leaps over the lazy dog.";
    expect(d.marks.map((m) => current.slice(m.from, m.to))).toEqual(["slow", "lea", "lazy "]);
    expect(d.widgets.map((w) => [current.slice(0, w.at).slice(-4), w.text])).toEqual([["The ", "quick"], ["fox ", "jum"]]);
  });

  it("emoji changes cover whole characters", () => {
    const pairs: [string, string][] = [
      ["a😀b", "a😃b"], // same first half
      ["a\u{1F600}b", "a\u{1F900}b"], // same second half
      ["😀😃", "😀"],
      ["x", "x😀"],
      ["😀 and 😃", "😃 and 😀"],
    ];
    const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/u;
    for (const [version, current] of pairs) {
      const d = diffDecorations(version, current);
      for (const m of d.marks) expect(lone.test(current.slice(m.from, m.to)), `${version} → ${current}`).toBe(false);
      for (const w of d.widgets) expect(lone.test(w.text) || lone.test(w.label), `${version} → ${current}`).toBe(false);
      expect(d.marks.length + d.widgets.length).toBeGreaterThan(0);
    }
    expect(diffDecorations("a😀b", "a😃b")).toMatchObject({
      marks: [{ from: 1, to: 3 }],
      widgets: [{ at: 1, text: "😀", label: "Removed: 😀" }],
      added: 2,
      removed: 2,
    });
  });
});

describe("version rows", () => {
  const me = { id: "me-id", name: "Ada" };
  const other = { id: "bo-id", name: "Bo Marsh" };
  const v = (kind: VersionSummary["kind"], createdBy: VersionSummary["createdBy"], label: string | null = null): VersionSummary => ({
    id: "v",
    kind,
    label,
    title: "t",
    excerpt: "",
    length: 0,
    createdBy,
    createdAt: "2026-01-01T00:00:00Z",
  });
  const cases: [string, VersionSummary, Partial<ReturnType<typeof versionRow>>][] = [
    ["auto by someone", v("auto", other), { icon: { avatar: other }, title: "Bo Marsh", detail: "Edited the note", badge: null }],
    ["auto without an author", v("auto", null), { icon: { icon: "history" }, title: "Someone" }],
    ["named by me", v("named", me, "Launch"), { icon: { icon: "bookmark" }, title: "Launch", detail: "Named by you", badge: { icon: "star", text: "Named version" } }],
    ["named by another", v("named", other, "Launch"), { detail: "Named by Bo Marsh" }],
    ["named by a removed account", v("named", null, "Launch"), { detail: "Named by someone" }],
    ["before a restore", v("pre_restore", me), { icon: { icon: "restore" }, detail: "Text before a restore", badge: { icon: "restore", text: "Restored" } }],
    ["agent checkpoint", v("agent_checkpoint", other), { icon: { avatar: other, agent: true }, detail: "Checkpoint before the agent’s edit", badge: { icon: "agent", text: "Agent checkpoint" } }],
    ["agent checkpoint without an author", v("agent_checkpoint", null), { icon: { avatar: { id: "agent", name: "Agent" }, agent: true } }],
    ["published", v("published", null), { icon: { icon: "history" }, detail: "Published to the web", badge: null }],
  ];
  it.each(cases)("%s", (_name, version, expected) => {
    expect(versionRow(version, me)).toMatchObject(expected);
  });

  it("groups consecutive versions by day label in the list's order", () => {
    const now = at("2026-03-30T09:00:00");
    const when = (local: string) => ({ createdAt: new Date(at(local)).toISOString() });
    const list = [when("2026-03-30T08:00:00"), when("2026-03-30T01:00:00"), when("2026-03-29T23:59:00"), when("2025-05-01T10:00:00")];
    expect(dayGroups(list, now, locale).map((g) => [g.day, g.items.length])).toEqual([
      ["Today", 2],
      ["Yesterday", 1],
      ["1 May 2025", 1],
    ]);
  });
});
