import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { seededRandom } from "../../testing/peer/random.ts";
import { startBrowser, type BrowserHarness } from "./browser";

type Op =
  | { op: "put"; key: string; text: string; long?: number }
  | { op: "putMany"; notes: { key: string; text: string; long?: number }[] }
  | { op: "delete"; key: string }
  | { op: "setMeta"; key: "m"; value: number }
  | { op: "clear" };
interface Outcome {
  outcomes: string[];
  notes: { key: string; length: number; head: string }[];
  meta: number | null;
  pagePuts: number;
}

// Long enough that the database copies and wraps it for milliseconds (a 1 MiB note's record).
const long = 1_100_000;

/** What the database must hold after the writes, made one after another. */
function expected(ops: readonly Op[]): Pick<Outcome, "notes" | "meta"> {
  const notes = new Map<string, { key: string; length: number; head: string }>();
  let meta: number | null = null;
  const put = (n: { key: string; text: string; long?: number }) =>
    notes.set(n.key, { key: n.key, length: Math.max(n.text.length, n.long ?? 0), head: (n.long ? n.text.padEnd(12, ".") : n.text).slice(0, 12) });
  for (const o of ops) {
    if (o.op === "put") put(o);
    else if (o.op === "putMany") o.notes.forEach(put);
    else if (o.op === "delete") notes.delete(o.key);
    else if (o.op === "setMeta") meta = o.value;
    else {
      notes.clear();
      meta = null;
    }
  }
  return { notes: [...notes.values()].sort((a, b) => a.key.localeCompare(b.key)), meta };
}

// Writes that race if any is made out of order: a short one after a long one, a delete after a
// put, a clear between puts, a read straight after them all.
const sequences: { name: string; ops: Op[] }[] = [
  { name: "a short put after a long one", ops: [{ op: "put", key: "a", text: "long first", long }, { op: "put", key: "a", text: "short second" }] },
  { name: "a delete after a long put", ops: [{ op: "put", key: "a", text: "long", long }, { op: "put", key: "b", text: "kept" }, { op: "delete", key: "a" }] },
  { name: "a put after a delete", ops: [{ op: "put", key: "a", text: "one" }, { op: "delete", key: "a" }, { op: "put", key: "a", text: "back again", long }] },
  {
    name: "a clear between puts",
    ops: [
      { op: "putMany", notes: [{ key: "a", text: "many a", long }, { key: "b", text: "many b" }] },
      { op: "setMeta", key: "m", value: 1 },
      { op: "clear" },
      { op: "put", key: "c", text: "after clear" },
      { op: "setMeta", key: "m", value: 2 },
    ],
  },
];

function randomOps(seed: number, count: number): Op[] {
  const random = seededRandom(seed);
  const key = () => "abcd"[Math.floor(random() * 4)]!;
  const text = (i: number) => `w${i} ${key()}`;
  return Array.from({ length: count }, (_, i): Op => {
    const r = random();
    const size = random() < 0.2 ? long : undefined;
    if (r < 0.45) return { op: "put", key: key(), text: text(i), long: size };
    if (r < 0.6) return { op: "putMany", notes: [{ key: key(), text: text(i), long: size }, { key: key(), text: `${text(i)}+` }] };
    if (r < 0.85) return { op: "delete", key: key() };
    if (r < 0.97) return { op: "setMeta", key: "m", value: i };
    return { op: "clear" };
  });
}

async function runWrites(page: Page, database: string, ops: Op[], worker?: string): Promise<Outcome> {
  return page.evaluate(([d, o, w]) => (window as any).runWrites(d, o, { worker: w }), [database, ops, worker] as const);
}

describe("note cache in Chromium's IndexedDB", () => {
  let harness: BrowserHarness;
  beforeAll(async () => {
    harness = await startBrowser({ pages: ["/test/pages/note-cache.html"] });
  });
  afterAll(async () => {
    await harness?.close();
  });

  it("keeps flushed notes across a reload of the page", async () => {
    const page = await harness.open("/test/pages/note-cache.html");
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const keys = await page.evaluate(() => (window as any).writeNotes(["one", "two"]));
    await page.reload();
    await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    const notes = await page.evaluate(() => (window as any).readNotes());
    expect(notes.map((n: { key: string }) => n.key).sort()).toEqual([...keys].sort());
    expect(notes.map((n: { body: string }) => n.body).sort()).toEqual(["one edited", "two"]);
    expect(notes[0].pending).toEqual({ body: true });
  });

  it("keeps text typed just before a reload, through the store's exit step", async () => {
    const page = await harness.open("/test/pages/note-cache.html");
    const ready = () => page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    await ready();
    const typed = "first text, typed just before the reload";
    const key = await page.evaluate((text) => (window as any).typeThenLeave(text), typed);
    await page.reload();
    await ready();
    const kept = JSON.parse(await page.evaluate(() => (window as any).keptAtStart));
    expect(Object.values(kept).flat()).toMatchObject([{ key, body: typed, pending: { body: true } }]);
    const notes = await page.evaluate(() => (window as any).readNotes());
    expect(notes).toEqual([{ key, body: typed, pending: { body: true } }]);
    // Taken back and written to the database: nothing is kept any more, and it stays.
    expect(await page.evaluate(() => (window as any).kept())).toBeNull();
    await page.reload();
    await ready();
    expect(await page.evaluate(() => (window as any).readNotes())).toEqual([{ key, body: typed, pending: { body: true } }]);
  });

  describe("writes through the page's write worker", () => {
    let page: Page;
    beforeAll(async () => {
      page = await harness.open("/test/pages/note-cache.html");
      await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    });

    it.each(sequences)("land in the order they were made: $name", async ({ name, ops }) => {
      const result = await runWrites(page, `order ${name}`, ops);
      expect(result.outcomes).toEqual(ops.map(() => "ok"));
      expect({ notes: result.notes, meta: result.meta }).toEqual(expected(ops));
      // Every write went to the worker: the page copied no record into the database itself.
      expect(result.pagePuts).toBe(0);
    });

    it("land in order in a seeded run of interleaved puts, deletes and clears", async () => {
      const seed = Number(process.env.SEED ?? 20_24);
      const ops = randomOps(seed, 40);
      const result = await runWrites(page, `random ${seed}`, ops);
      expect({ seed, notes: result.notes, meta: result.meta }, `seed ${seed}`).toEqual({ seed, ...expected(ops) });
      expect(result.pagePuts).toBe(0);
    });

    it("put a long note edited all over together again exactly, posting only each change", async () => {
      const seed = Number(process.env.SEED ?? 7);
      const result = await page.evaluate(([d, s]) => (window as any).editLong(d, s, 60), [`long ${seed}`, seed] as const);
      expect({ seed, exact: result.exact, length: result.length }).toEqual({ seed, exact: true, length: result.expected });
      expect(result.largestAfterFirst).toBeLessThan(2_000);
    });

    it("are made on the page, still in order, when the worker cannot load", async () => {
      const ops = sequences.flatMap((s) => s.ops);
      const result = await runWrites(page, "no worker", ops, "/test/pages/no-such-worker.js");
      expect(result.outcomes).toEqual(ops.map(() => "ok"));
      expect({ notes: result.notes, meta: result.meta }).toEqual(expected(ops));
      expect(result.pagePuts).toBeGreaterThan(0);
    });

    it("fail with the same error value as a write on the page, a quota failure included", async () => {
      const keyless = await page.evaluate(() => (window as any).failedWrite("keyless", "keyless"));
      expect(keyless.worker).toMatchObject({ name: "DataError", dom: true });
      expect(keyless.worker).toEqual(keyless.page);

      // The quota is read when the origin's storage is first used: a fresh context, limited first.
      const context = await harness.browser.newContext();
      try {
        const limited = await context.newPage();
        const cdp = await context.newCDPSession(limited);
        await cdp.send("Storage.overrideQuotaForOrigin", { origin: harness.origin, quotaSize: 1 << 20 });
        await limited.goto(`${harness.origin}/test/pages/note-cache.html`);
        await limited.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
        const quota = await limited.evaluate(() => (window as any).failedWrite("quota", "quota"));
        expect(quota.worker).toMatchObject({ name: "QuotaExceededError", dom: true });
        expect(quota.worker.store).toBe("Notes can’t be saved on this device: the browser refused to store more.");
        expect(quota.worker).toEqual(quota.page);
      } finally {
        await context.close();
      }
    });
  });

  it("keeps a long note whose write was still unanswered when the page went away", async () => {
    const page = await harness.open("/test/pages/note-cache.html");
    const ready = () => page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    await ready();
    const { key, keptAtExit } = await page.evaluate(() => (window as any).createLongThenLeave(600_000));
    expect(keptAtExit).toEqual([key]);
    await page.reload();
    await ready();
    const notes = await page.evaluate(() => (window as any).readNotes());
    expect(notes.map((n: { key: string; body: string }) => [n.key, n.body.length])).toEqual([[key, 600_000]]);
    expect(await page.evaluate(() => (window as any).kept())).toBeNull();
  });
});
