import { describe, expect, it } from "vitest";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { unzipSync } from "fflate";
import { buildZip, crc32, utf8Length, zipParts, ZipTooLarge, type ZipFile } from "./zip-writer.ts";

const utf8 = (text: string) => new TextEncoder().encode(text);

// Little-endian fields, written straight from the format's tables.
function pack(...fields: [size: 2 | 4, value: number][]): number[] {
  const out: number[] = [];
  for (const [size, value] of fields) for (let i = 0; i < size; i++) out.push((value >>> (8 * i)) & 0xff);
  return out;
}

const when = new Date(2026, 2, 9, 23, 59, 59);
const time = 23 * 2048 + 59 * 32 + 29;
const day = 46 * 512 + 3 * 32 + 9;

const fixture: ZipFile[] = [
  { path: "Café ☕.md", content: "# Café ☕\nnoir" },
  { path: "Archive/Ünïcode 😀.md", content: "" },
  { path: "Shared with me/日本語.md", content: "# 日本語\n" },
];

function expectedArchive(files: readonly ZipFile[]): Uint8Array {
  const local: number[] = [];
  const central: number[] = [];
  for (const file of files) {
    const name = utf8(file.path);
    const content = utf8(file.content);
    const crc = crc32(content);
    const offset = local.length;
    local.push(...pack([4, 0x04034b50], [2, 20], [2, 0x0800], [2, 0], [2, time], [2, day], [4, crc], [4, content.length], [4, content.length], [2, name.length], [2, 0]), ...name, ...content);
    central.push(
      ...pack([4, 0x02014b50], [2, 0x0314], [2, 20], [2, 0x0800], [2, 0], [2, time], [2, day], [4, crc], [4, content.length], [4, content.length]),
      ...pack([2, name.length], [2, 0], [2, 0], [2, 0], [2, 0], [4, 0o100644 * 0x10000], [4, offset]),
      ...name,
    );
  }
  const end = pack([4, 0x06054b50], [2, 0], [2, 0], [2, files.length], [2, files.length], [4, central.length], [4, local.length], [2, 0]);
  return new Uint8Array([...local, ...central, ...end]);
}

function withArchive<T>(bytes: Uint8Array, run: (path: string, dir: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), "orvu-zip-"));
  try {
    const path = join(dir, "export.zip");
    writeFileSync(path, bytes);
    return run(path, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const pythonReader = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    infos = z.infolist()
    print(json.dumps({"bad": bad, "count": len(infos), "first": [[i.filename, z.read(i).decode("utf-8")] for i in infos[:5]], "last": infos[-1].filename if infos else None}))
`;

function readWithPython(path: string) {
  return JSON.parse(execFileSync("python3", ["-c", pythonReader, path], { encoding: "utf8" })) as {
    bad: string | null;
    count: number;
    first: [string, string][];
    last: string | null;
  };
}

function unzipTest(path: string): { status: number | null; output: string } {
  const run = spawnSync("unzip", ["-t", path], { encoding: "utf8", maxBuffer: 64 << 20 });
  return { status: run.status, output: run.stdout + run.stderr };
}

describe("buildZip", () => {
  it("writes the format byte for byte, and fflate, Python and unzip read it", () => {
    const bytes = buildZip(fixture, when);
    expect(Buffer.from(bytes).toString("hex")).toBe(Buffer.from(expectedArchive(fixture)).toString("hex"));

    const read = unzipSync(bytes);
    expect(Object.keys(read)).toEqual(fixture.map((file) => file.path));
    for (const file of fixture) expect(new TextDecoder().decode(read[file.path])).toBe(file.content);

    withArchive(bytes, (path, dir) => {
      const python = readWithPython(path);
      expect(python.bad).toBeNull();
      expect(python.first).toEqual(fixture.map((file) => [file.path, file.content]));
      expect(unzipTest(path)).toMatchObject({ status: 0, output: expect.stringContaining("No errors detected") });
      execFileSync("unzip", ["-q", path, "-d", join(dir, "out")]);
      for (const file of fixture) {
        const extracted = join(dir, "out", file.path);
        expect(readFileSync(extracted, "utf8")).toBe(file.content);
        expect(statSync(extracted).mode & 0o777).toBe(0o644);
      }
    });
  });

  it.each([0, 65_535, 70_000])("%i entries read back whole by all three", (count) => {
    const files = Array.from({ length: count }, (_, i) => ({ path: `n${i}.md`, content: `# ${i}` }));
    const bytes = buildZip(files, when);
    if (count === 0) expect(bytes).toEqual(expectedArchive([]));
    const read = unzipSync(bytes);
    expect(Object.keys(read).length).toBe(count);
    if (count > 0) expect(new TextDecoder().decode(read[`n${count - 1}.md`])).toBe(`# ${count - 1}`);
    withArchive(bytes, (path) => {
      const python = readWithPython(path);
      expect(python.bad).toBeNull();
      expect(python.count).toBe(count);
      expect(python.last).toBe(count ? `n${count - 1}.md` : null);
      if (count === 0) {
        // unzip calls an empty archive a warning (exit 1), not an error.
        expect(unzipTest(path)).toMatchObject({ status: 1, output: expect.stringContaining("zipfile is empty") });
      } else {
        expect(unzipTest(path)).toMatchObject({ status: 0, output: expect.stringContaining("No errors detected") });
        const listed = execFileSync("unzip", ["-Z1", path], { encoding: "utf8", maxBuffer: 64 << 20 }).trim().split("\n");
        expect(listed.length).toBe(count);
      }
    });
  });
});

describe("zipParts", () => {
  const joined = (parts: Iterable<Uint8Array>) => Buffer.concat([...parts]);
  const big = { path: "Big.md", content: "é".repeat(5_000) };
  const many = Array.from({ length: 70_000 }, (_, i) => ({ path: `n${i}.md`, content: `# ${i}` }));
  it.each([
    { name: "the fixture in parts of 7 bytes (every entry larger than a part)", files: fixture, partSize: 7 },
    { name: "the fixture in one part", files: fixture, partSize: 1 << 20 },
    { name: "an entry larger than a part between small ones", files: [...fixture, big, ...fixture.map((f) => ({ ...f, path: `x/${f.path}` }))], partSize: 100 },
    { name: "no entries", files: [], partSize: 10 },
    { name: "70,000 entries (ZIP64 records) in parts of 64 KiB", files: many, partSize: 65_536 },
  ])("$name: the parts join to buildZip's archive, none past its size but a lone record", ({ files, partSize }) => {
    const parts = zipParts(files, when, partSize);
    const whole = buildZip(files, when);
    expect(parts.byteLength).toBe(whole.length);
    const list = [...parts];
    expect(joined(list).equals(Buffer.from(whole))).toBe(true);
    // A record (an entry with its header, a central header, the end records) is never split.
    const largestRecord = Math.max(98, ...files.map((f) => 46 + utf8(f.path).length + utf8(f.content).length));
    for (const part of list) expect(part.length).toBeLessThanOrEqual(Math.max(partSize, largestRecord));
    // Asked for again, the parts are made again, the same.
    expect(joined(parts).equals(Buffer.from(whole))).toBe(true);
  });

  it("refuses an archive past the limit before any part is made", () => {
    expect(() => zipParts(fixture, when, 1 << 20, 100)).toThrow(ZipTooLarge);
  });
});

describe("utf8Length", () => {
  it.each([
    ["empty", ""],
    ["ASCII with controls", "# Plan\n\tdone\u0000\u007f"],
    ["two-byte", "café ünï"],
    ["three-byte", "日本語 “quoted” \ufeff"],
    ["a pair", "😀 and 𝄞"],
    ["a lone high surrogate inside", "a\ud83dz"],
    ["a lone high surrogate at the end", "end\ud83d"],
    ["a lone low surrogate", "\ude00a"],
    ["two highs, then a low", "\ud83d\ud83d\ude00"],
  ])("%s: as many bytes as TextEncoder writes", (_, text) => {
    expect(utf8Length(text)).toBe(utf8(text).length);
  });
});
