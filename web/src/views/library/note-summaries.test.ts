// The page-wide summaries: what `current` answers while summaries are queued, and how the
// queue is worked through (rows in view first, a failed worker replaced by main-thread slices).
import { describe, expect, it, vi } from "vitest";
import { noteSummary } from "../../model";
import { NoteSummaries, inlineBodyLimit } from "./note-summaries";
import { provisionalTitle } from "./provisional-summary";
import type { SummaryResult, SummaryRunner } from "./summary-runner";

/** A runner that answers only when told to, recording what it was asked. */
function heldRunner() {
  const calls: { bodies: readonly string[]; answer(): void; fail(): void }[] = [];
  // As the worker's runner: closing fails every open request.
  const open = new Set<() => void>();
  const runner: SummaryRunner = {
    kind: "worker",
    run: (bodies) =>
      new Promise<SummaryResult[]>((resolve, reject) => {
        open.add(() => reject(new Error("closed")));
        calls.push({
          bodies,
          answer: () => resolve(bodies.map((body) => ({ summary: noteSummary(body), folded: body.toLowerCase() }))),
          fail: () => reject(new Error("worker gone")),
        });
      }),
    close() {
      for (const fail of open) fail();
    },
  };
  return { runner, calls };
}

/** A clock where every parse seems to take `step` ms. */
const steppingClock = (step: number) => {
  let t = 0;
  return () => (t += step);
};

const long = (title: string) => `# ${title}\n${"word ".repeat(inlineBodyLimit / 5 + 10)}`;
const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

describe("provisional titles", () => {
  it.each([
    { body: "# Heading\nrest", title: "Heading" },
    { body: "\n\n  ### Deep ##\nrest", title: "Deep" },
    { body: "plain line", title: "plain line" },
    { body: "#tag line", title: "#tag line" },
    { body: "#\n\nSecond", title: "Second" },
    { body: "", title: "" },
    // 200 characters at most, counted in code points: no pair is cut, and 150 of them fit.
    { body: "x".repeat(250), title: "x".repeat(200) },
    { body: "😀".repeat(150), title: "😀".repeat(150) },
    { body: `${"a".repeat(199)}😀b`, title: `${"a".repeat(199)}😀` },
  ])("$body", ({ body, title }) => expect(provisionalTitle(body)).toBe(title));
});

describe("current summaries", () => {
  it("one short edit with nothing waiting is summarised at once; an unchanged body is a hit", () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    const first = source.current({ key: "a", body: "# One\n#tag" });
    expect(first.summary.tags).toEqual(["tag"]);
    expect(source.current({ key: "a", body: "# One\n#tag" })).toBe(first);
    expect(source.counters).toEqual({ hits: 1, parses: 1, waits: 0 });
    expect(calls).toHaveLength(0);
  });

  it("while short bodies may not be parsed at once, an edit goes to the worker and keeps its previous summary", async () => {
    const { runner, calls } = heldRunner();
    let ready = true;
    const source = new NoteSummaries({ runner: () => runner, inlineReady: () => ready });
    const before = source.current({ key: "a", body: "# One" });
    ready = false;
    expect(source.current({ key: "a", body: "# One" })).toBe(before);
    expect(source.current({ key: "a", body: "# One\n#tag" })).toBe(before);
    expect(source.current({ key: "b", body: "# Two" }).summary).toMatchObject({ title: "Two", tags: [] });
    await settle();
    expect(calls.map((call) => call.bodies)).toEqual([["# One\n#tag", "# Two"]]);
    calls[0].answer();
    await source.whenSettled();
    expect(source.current({ key: "a", body: "# One\n#tag" }).summary.tags).toEqual(["tag"]);
    expect(source.counters.parses).toBe(3);
  });

  it("a long body waits for the worker with a provisional summary, then lands and tells subscribers", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    let told = 0;
    source.subscribe(() => told++);
    const note = { key: "big", body: long("Big one") };
    const stand = source.current(note);
    expect(stand.summary).toMatchObject({ title: "Big one", tags: [], todos: { done: 0, total: 0 } });
    expect(source.current(note)).toBe(stand);
    expect(source.isSettled(note)).toBe(false);
    await settle();
    expect(calls).toHaveLength(1);
    calls[0].answer();
    await source.whenSettled();
    expect(told).toBe(1);
    expect(source.isSettled(note)).toBe(true);
    expect(source.current(note).summary.words).toBeGreaterThan(1000);
  });

  it("past the task's budget a backlog is queued; an edited note keeps its previous summary meanwhile", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner, clock: steppingClock(3) });
    const notes = Array.from({ length: 6 }, (_, i) => ({ key: `n${i}`, body: `# Note ${i}\n#t${i}` }));
    const answers = notes.map((note) => source.current(note).summary.tags);
    // Each parse seems to take 3 ms: two fit the 8 ms slice, the rest wait with provisional ones.
    expect(answers).toEqual([["t0"], ["t1"], ["t2"], [], [], []]);
    await settle();
    expect(calls.map((call) => call.bodies.length)).toEqual([3]);
    const previous = source.current(notes[0]);
    expect(source.current({ key: "n0", body: "# Note 0 edited" })).toBe(previous);
    calls[0].answer();
    await settle();
    expect(calls).toHaveLength(2);
    expect(calls[1].bodies).toEqual(["# Note 0 edited"]);
    calls[1].answer();
    await source.whenSettled();
    expect(source.current({ key: "n0", body: "# Note 0 edited" }).summary.title).toBe("Note 0 edited");
    expect(notes.map((note) => source.isSettled(note))).toEqual([false, true, true, true, true, true]);
  });

  it("rows in view go first", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    const bodies = Array.from({ length: 4 }, (_, i) => long(`L${i}`));
    bodies.forEach((body, i) => source.current({ key: `l${i}`, body }));
    // The last row is in view: it goes out first, then one other; the next batch is the rest.
    source.prefer(["l3"]);
    await settle();
    expect(calls.map((call) => provisionalTitle(call.bodies[0]))).toEqual(["L3", "L0"]);
    source.prefer(["l2"]);
    calls[0].answer();
    await settle();
    expect(provisionalTitle(calls[2].bodies[0])).toBe("L2");
  });

  it("a worker that fails hands its work to main-thread slices, and nothing is lost", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    const notes = [
      { key: "x", body: long("X") },
      { key: "y", body: "# Y\n- [ ] todo" },
    ];
    for (const note of notes) source.current(note);
    await settle();
    expect(calls).toHaveLength(2);
    calls[0].fail();
    await source.whenSettled();
    expect(notes.map((note) => source.isSettled(note))).toEqual([true, true]);
    expect(source.current(notes[1]).summary.todos).toEqual({ done: 0, total: 1 });
  });

  it("asking for the exact summary parses now and leaves the queue", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    const big = { key: "big", body: long("Big") };
    source.current(big);
    source.current({ key: "other", body: long("Other") });
    source.current({ key: "third", body: long("Third") });
    expect(source.entry({ key: "third", body: long("Third") }).summary.title).toBe("Third");
    await settle();
    calls[0].answer();
    calls[1].answer();
    await source.whenSettled();
    expect(calls.map((call) => provisionalTitle(call.bodies[0]))).toEqual(["Big", "Other"]);
  });
});

describe("landings", () => {
  it("a result for a body that was summarised here meanwhile does not replace the newer summary", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner });
    const note = { key: "big", body: long("Old title") };
    source.current(note);
    await settle();
    // The exact summary is made here while the worker still has the body.
    expect(source.entry({ key: "big", body: long("New title") }).summary.title).toBe("New title");
    calls[0].answer();
    await source.whenSettled();
    expect(source.current({ key: "big", body: long("New title") }).summary.title).toBe("New title");
    expect(source.isSettled(note)).toBe(false);
  });

  it("tells which keys landed since a version, and once a backlog went idle only for the last few versions", async () => {
    const { runner, calls } = heldRunner();
    const source = new NoteSummaries({ runner: () => runner, idleCloseMs: 5 });
    const versions: number[] = [];
    for (let i = 0; i < 12; i++) {
      versions.push(source.getVersion());
      source.current({ key: `n${i}`, body: long(`Note ${i}`) });
      await settle();
      calls[i].answer();
      await source.whenSettled();
    }
    expect([...(source.changedSince(versions[0]) ?? [])].sort()).toEqual(Array.from({ length: 12 }, (_, i) => `n${i}`).sort());
    await new Promise((resolve) => setTimeout(resolve, 20));
    // A view this far behind looks at every note again; a recent one still hears just the keys.
    expect(source.changedSince(versions[0])).toBeNull();
    expect([...(source.changedSince(versions[10]) ?? [])].sort()).toEqual(["n10", "n11"]);
  });
});

describe("the runner's life", () => {
  it("an idle runner is closed and the next backlog opens a fresh one; a failed worker is not tried again", async () => {
    const made: { runner: SummaryRunner; calls: ReturnType<typeof heldRunner>["calls"]; closed: number }[] = [];
    let failing = false;
    const source = new NoteSummaries({
      idleCloseMs: 5,
      runner: () => {
        const held = heldRunner();
        const record = { ...held, closed: 0 };
        const close = held.runner.close;
        record.runner = { ...held.runner, close: () => (record.closed++, close()) };
        made.push(record);
        if (failing) queueMicrotask(() => record.calls[0]?.fail());
        return record.runner;
      },
    });
    source.current({ key: "a", body: long("A") });
    await settle();
    expect(made).toHaveLength(1);
    // While a batch is out the runner stays open, however long it takes.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(made[0].closed).toBe(0);
    made[0].calls[0].answer();
    await source.whenSettled();
    await vi.waitFor(() => expect(made[0].closed).toBe(1));

    source.current({ key: "b", body: long("B") });
    await settle();
    expect(made).toHaveLength(2);
    expect(made[1].calls[0].bodies).toEqual([long("B")]);
    made[1].calls[0].fail();
    await source.whenSettled();
    expect(source.isSettled({ key: "b", body: long("B") })).toBe(true);
    failing = true;
    source.current({ key: "c", body: long("C") });
    await source.whenSettled();
    expect(made).toHaveLength(2);
    expect(source.current({ key: "c", body: long("C") }).summary.title).toBe("C");
  });
});
