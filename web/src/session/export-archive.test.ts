import { describe, expect, it, vi } from "vitest";
import { crc32 as nodeCrc32 } from "node:zlib";
import { localNote } from "../store/test-fixtures.ts";
import type { LocalNote } from "../store/local-note.ts";
import { initialUiState, UiStore } from "./ui-store.ts";
import {
  crc32,
  dosDateTime,
  exportArchiveName,
  exportEntries,
  exportFileNames,
  exportFolderOf,
  exportNoticeText,
  exportNotes,
  exportNotesToZip,
  type ExportSaver,
} from "./export-archive.ts";
import { ZipTooLarge, buildZip } from "./zip-writer.ts";

describe("export file names", () => {
  const hundred = "abcdefghij".repeat(10);
  const emoji = "😀";
  it.each([
    [["Plan", "plan", "Plan"], ["Plan.md", "plan 2.md", "Plan 3.md"]],
    [["A", "A", "a 2"], ["A.md", "A 2.md", "a 2 2.md"]],
    [["..hidden"], ["hidden.md"]],
    [["???"], ["Untitled.md"]],
    [["a/b:c"], ["a b c.md"]],
    [[". .x", " . . .y. "], ["x.md", "y..md"]],
    [["", "\u0000\u001f"], ["Untitled.md", "Untitled 2.md"]],
    // Composed and decomposed forms are one name.
    [["e\u0301", "é"], ["é.md", "é 2.md"]],
    [["a\t\n\v\f\r \u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\ufeffb"], ["a b.md"]],
    [[hundred], [`${hundred.slice(0, 80)}.md`]],
    // The cut would split the emoji: both titles would end in U+FFFD and share a name.
    [[`${"x".repeat(79)}${emoji}1`, `${"x".repeat(79)}${emoji}2`], [`${"x".repeat(79)}.md`, `${"x".repeat(79)} 2.md`]],
    // The cut can leave white space or uncover nothing but full stops.
    [[`${"y".repeat(79)} tail`], [`${"y".repeat(79)}.md`]],
  ])("%j → %j", (titles, names) => {
    expect(exportFileNames(titles)).toEqual(names);
    for (const name of exportFileNames(titles)) expect(name).not.toMatch(/[\ud800-\udfff]/u);
  });
});

describe("export folders and entries", () => {
  it.each([
    [{ sharedWithMe: true, ownerIsYou: false, archived: true }, "Shared with me/"],
    [{ sharedWithMe: false, ownerIsYou: true, archived: true }, "Archive/"],
    [{ sharedWithMe: true, ownerIsYou: true, archived: false }, ""],
    [{ sharedWithMe: false, ownerIsYou: true, archived: false }, ""],
  ])("%j goes to %j", (fields, folder) => {
    expect(exportFolderOf(fields)).toBe(folder);
  });

  it("runs root, archive, shared, each in the store's order, without trashed or pending-delete notes", () => {
    const notes: LocalNote[] = [
      localNote({ key: "1", body: "# Shared\nx", sharedWithMe: true, ownerIsYou: false }),
      localNote({ key: "2", body: "# Old\nx", archived: true }),
      localNote({ key: "3", body: "# Plan\none" }),
      localNote({ key: "4", body: "# Gone", trashed: true }),
      localNote({ key: "5", body: "# Going", pending: { delete: true } }),
      localNote({ key: "6", body: "# plan\ntwo" }),
      localNote({ key: "7", body: "# Plan\nold", archived: true }),
    ];
    expect(exportEntries(notes)).toEqual([
      { path: "Plan.md", content: "# Plan\none" },
      { path: "plan 2.md", content: "# plan\ntwo" },
      { path: "Archive/Old.md", content: "# Old\nx" },
      { path: "Archive/Plan.md", content: "# Plan\nold" },
      { path: "Shared with me/Shared.md", content: "# Shared\nx" },
    ]);
  });

  it("names the archive by the local date", () => {
    expect(exportArchiveName(new Date(2026, 2, 9, 23, 59))).toBe("Orvu Export 2026-03-09.zip");
    expect(exportArchiveName(new Date(987, 11, 31))).toBe("Orvu Export 987-12-31.zip");
  });
});

describe("zip numbers", () => {
  it.each([
    [new Date(2026, 2, 9, 23, 59, 59), 23 * 2048 + 59 * 32 + 29, 46 * 512 + 3 * 32 + 9],
    [new Date(2026, 0, 1, 0, 0, 1), 0, 46 * 512 + 32 + 1],
    [new Date(1970, 5, 15, 12, 0, 0), 12 * 2048, 6 * 32 + 15],
    [new Date(2200, 11, 31, 1, 2, 3), 2048 + 2 * 32 + 1, 127 * 512 + 12 * 32 + 31],
  ])("dosDateTime(%s)", (date, time, day) => {
    expect(dosDateTime(date)).toEqual({ time, date: day });
  });

  it("computes zip's CRC-32", () => {
    expect(crc32(new TextEncoder().encode("123456789"))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
    let seed = 7;
    for (const length of [1, 7, 8, 9, 255, 4096, 4099]) {
      const bytes = new Uint8Array(length).map(() => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
      expect(crc32(bytes), `seed 7, length ${length}`).toBe(nodeCrc32(bytes));
    }
  });
});

describe("exporting", () => {
  const notes = [localNote({ key: "1", body: "# One" }), localNote({ key: "2", body: "# Two" })];
  const now = new Date(2026, 2, 9, 10, 0, 0);
  const ok = (data: boolean): ExportSaver => async () => ({ status: "ok", data });

  it.each([
    ["true", ok(true), { kind: "saved", count: 2 }, null],
    ["false", ok(false), { kind: "cancelled" }, null],
    ["an error", (async () => ({ status: "error", error: { kind: "internal", message: "disk full" } })) as ExportSaver, { kind: "failed" }, "save_export failed (internal)"],
    ["a throw", (async () => { throw new Error("bridge gone"); }) as ExportSaver, { kind: "failed" }, "export failed"],
  ])("a saver answering %s", async (_, save, result, logged) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const download = vi.fn();
    const calls: [string, Uint8Array][] = [];
    // The parts as the bridge reads them, joined.
    const recording: ExportSaver = (name, bytes) => (calls.push([name, new Uint8Array(Buffer.concat([...bytes]))]), save(name, bytes));
    expect(await exportNotesToZip(notes, { now, save: recording, download })).toEqual(result);
    expect(download).not.toHaveBeenCalled();
    expect(calls[0]![0]).toBe("Orvu Export 2026-03-09.zip");
    expect(calls[0]![1]).toEqual(buildZip(exportEntries(notes), now));
    if (logged) expect(error.mock.calls[0]![0]).toBe(logged);
    else expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it("downloads without a saver", async () => {
    const download = vi.fn();
    expect(await exportNotesToZip(notes, { now, save: null, download })).toEqual({ kind: "downloaded", count: 2 });
    expect(download).toHaveBeenCalledWith("Orvu Export 2026-03-09.zip", buildZip(exportEntries(notes), now));
  });

  it("fails an archive over the shell's limit before building or listing it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const save = vi.fn();
    const download = vi.fn();
    // One body, summarised once: 257 MiB of notes.
    const body = "x".repeat(1 << 20);
    const big = Array.from({ length: 257 }, (_, i) => localNote({ key: String(i), body }));
    expect(await exportNotesToZip(big, { now, save, download })).toEqual({ kind: "failed" });
    expect(save).not.toHaveBeenCalled();
    expect(error.mock.calls[0]![1]).toBeInstanceOf(ZipTooLarge);
    error.mockRestore();
    expect(() => buildZip([{ path: "a", content: "xy" }], now, 22 + 30 + 46 + 2 + 2)).not.toThrow();
    expect(() => buildZip([{ path: "a", content: "xy" }], now, 22 + 30 + 46 + 2 + 1)).toThrow(ZipTooLarge);
  });

  it.each([
    [{ kind: "saved", count: 1 }, "Exported 1 note as Markdown."],
    [{ kind: "saved", count: 0 }, "Exported 0 notes as Markdown."],
    [{ kind: "downloaded", count: 3 }, "Exported 3 notes as Markdown. Check your downloads."],
    [{ kind: "failed" }, "The export didn’t finish. Nothing was saved."],
    [{ kind: "cancelled" }, null],
  ] as const)("notice of %j", (result, text) => {
    expect(exportNoticeText(result)).toBe(text);
  });

  it("shows the outcome as an info notice, none when cancelled", async () => {
    const ui = new UiStore(initialUiState);
    const repo = { all: () => [localNote({ trashed: true })] };
    expect(await exportNotes({ repo, ui }, { now, save: null, download: () => {} })).toEqual({ kind: "downloaded", count: 0 });
    expect(ui.getState().notice).toMatchObject({ kind: "info", text: "Exported 0 notes as Markdown. Check your downloads." });
    ui.dispatch({ type: "notice", notice: null });
    await exportNotes({ repo, ui }, { now, save: ok(false) });
    expect(ui.getState().notice).toBeNull();
  });
});
