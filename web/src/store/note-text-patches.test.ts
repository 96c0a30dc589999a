import { describe, expect, it } from "vitest";
import type { LocalNote } from "./local-note.ts";
import type { NoteWrite } from "./note-database.ts";
import { longTextUnits, PatchMismatch, SentTexts } from "./note-text-patches.ts";
import { localNote } from "./test-fixtures.ts";

// A long text with a surrogate pair in the middle, as notes have emoji.
const long = "a".repeat(longTextUnits) + "😀" + "b".repeat(longTextUnits);
const mid = longTextUnits + 1;
const note = (key: string, body: string, baseBody: string | null = null): LocalNote => ({ ...localNote({ key, body }), baseBody });
const put = (n: LocalNote): NoteWrite => ({ op: "put", note: n });

/** Puts of note "n" with the text and then each edit of the one before. */
const edits = (text: string, steps: ((text: string) => string)[]) => [text, ...steps.map((step) => (text = step(text)))].map((t) => put(note("n", t)));

/** Posts each write through page and worker sides as the worker would receive it; answers the size posted. */
function send(page: SentTexts, worker: SentTexts, write: NoteWrite): { decoded: NoteWrite; posted: number } {
  const { write: posted, patches } = page.encode(write);
  const message = structuredClone({ write: posted, patches });
  return { decoded: worker.decode(message.write, message.patches), posted: JSON.stringify(message).length };
}

describe("long texts sent as changes", () => {
  const cases: { name: string; writes: NoteWrite[]; smallFrom: number }[] = [
    {
      name: "typing in the middle, at the start and at the end, and deleting",
      writes: edits(long, [(t) => t.slice(0, mid) + "xyz" + t.slice(mid), (t) => "X" + t.slice(10), (t) => t + "!", (t) => t.slice(0, -5)]),
      smallFrom: 1,
    },
    {
      name: "splitting the surrogate pair and joining it again",
      writes: [put(note("n", long)), put(note("n", long.slice(0, mid) + "|" + long.slice(mid))), put(note("n", long))],
      smallFrom: 1,
    },
    {
      name: "a long base that stays while the body changes",
      writes: [put(note("n", long, long)), put(note("n", long + "1", long)), put(note("n", long + "12", long + "1"))],
      smallFrom: 1,
    },
    {
      name: "a text that grows long, turns short and grows long again",
      writes: [put(note("n", "short")), put(note("n", long)), put(note("n", "tiny")), put(note("n", long + "?"))],
      smallFrom: 99,
    },
    {
      name: "many notes in one write, after a delete and a clear",
      writes: [
        { op: "putMany", notes: [note("a", long), note("b", "x"), note("c", long + "c")] },
        { op: "putMany", notes: [note("a", long + "a"), note("c", "c" + long)] },
        { op: "delete", key: "a" },
        put(note("a", long + "again")),
        { op: "clear" },
        put(note("c", long)),
      ],
      smallFrom: 99,
    },
  ];

  it.each(cases)("the worker puts every record together again: $name", ({ writes, smallFrom }) => {
    const page = new SentTexts();
    const worker = new SentTexts();
    writes.forEach((write, index) => {
      const { decoded, posted } = send(page, worker, write);
      expect(decoded).toEqual(write);
      if (index >= smallFrom) expect(posted).toBeLessThan(1_000);
    });
  });

  it("a patch the worker cannot place fails, and the next write of that note sent whole lands", () => {
    const page = new SentTexts();
    send(page, new SentTexts(), put(note("n", long)));
    // A worker that does not hold the text (as one that lost a message would not).
    const worker = new SentTexts();
    const { write, patches } = page.encode(put(note("n", long + "1")));
    expect(() => worker.decode(write, patches)).toThrow(PatchMismatch);
    page.forget(["n"]);
    const { decoded } = send(page, worker, put(note("n", long + "12")));
    expect(decoded).toEqual(put(note("n", long + "12")));
    expect(send(page, worker, put(note("n", long + "123"))).posted).toBeLessThan(1_000);
  });
});
