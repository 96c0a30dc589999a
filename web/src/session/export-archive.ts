// Every note that is not in the trash as Markdown files in one zip: folders, safe unique names,
// and the hand-over to the shell's save dialog or the browser's download.
import { noteSummary } from "../model/summary.ts";
import type { LocalNote } from "../store/local-note.ts";
import type { NoteStore } from "../store/note-store.ts";
import { inShell } from "../shell/bridge.ts";
import { shellCommands, type CommandResult } from "../shell/commands.ts";
import { commitViews } from "../shell/page-exit.ts";
import type { UiStore } from "./ui-store.ts";
import { buildZip, zipParts, type ZipFile, type ZipParts } from "./zip-writer.ts";

export { buildZip, crc32, dosDateTime } from "./zip-writer.ts";

/** One file of the archive: folder prefix + file name, and the note's body unchanged. */
export type ExportEntry = ZipFile;

export type ExportResult =
  | { readonly kind: "saved"; readonly count: number }
  | { readonly kind: "downloaded"; readonly count: number }
  | { readonly kind: "cancelled" }
  | { readonly kind: "failed" };

/** The archive's folders, in the order their entries are written. */
export const EXPORT_FOLDERS = ["", "Archive/", "Shared with me/"] as const;

export type ExportFolder = (typeof EXPORT_FOLDERS)[number];

type ExportNote = Pick<LocalNote, "body" | "archived" | "trashed" | "sharedWithMe" | "ownerIsYou" | "pending">;
type KeyedExportNote = ExportNote & Pick<LocalNote, "key">;

/** A note's exact title, from wherever the page already keeps its summaries. */
export type ExportTitleSource = (note: Pick<LocalNote, "key" | "body">) => string;

const parseTitle: ExportTitleSource = (note) => noteSummary(note.body).title;
let sharedTitles: ExportTitleSource | null = null;

/** The page's shared summaries hand themselves in here (they live above this layer), so an
 *  export names notes from what the list has already summarised instead of parsing every body
 *  again. The source must answer exact titles: a stand-in shown while a summary is queued would
 *  end up as a file name. */
export function provideExportTitles(source: ExportTitleSource | null): void {
  sharedTitles = source;
}

export function exportFolderOf(note: Pick<LocalNote, "archived" | "sharedWithMe" | "ownerIsYou">): ExportFolder {
  if (note.sharedWithMe && !note.ownerIsYou) return "Shared with me/";
  return note.archived ? "Archive/" : "";
}

const white = "\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
const forbiddenRun = /[\\/:*?"<>|\u0000-\u001f]+/g;
const whiteRun = new RegExp(`[${white}]+`, "g");
const edges = new RegExp(`^[${white}]+|[${white}]+$`, "g");
const nameLimit = 80;

// Trimming can uncover full stops (". .x") and removing them can uncover white space: repeat
// until neither changes anything, so no name starts hidden.
function tidy(text: string): string {
  for (;;) {
    const next = text.replace(edges, "").replace(/^\.+/, "");
    if (next === text) return text;
    text = next;
  }
}

function baseOf(title: string): string {
  let base = tidy(title.normalize("NFC").replace(forbiddenRun, " ").replace(whiteRun, " "));
  if (base.length > nameLimit) {
    // Never keep half of a surrogate pair: UTF-8 would make it U+FFFD, and two titles one name.
    const last = base.charCodeAt(nameLimit - 1);
    base = tidy(base.slice(0, last >= 0xd800 && last <= 0xdbff ? nameLimit - 1 : nameLimit));
  }
  return base === "" ? "Untitled" : base;
}

/** One file name per title of one folder, unique in lower case, in the same order. */
export function exportFileNames(titles: readonly string[]): string[] {
  const taken = new Set<string>();
  return titles.map((title) => {
    const base = baseOf(title);
    let name = `${base}.md`;
    for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${base} ${n}.md`;
    taken.add(name.toLowerCase());
    return name;
  });
}

/** The archive's entries: root, then "Archive/", then "Shared with me/", each in the list's order. */
export function exportEntries<N extends ExportNote>(notes: readonly N[], titleOf: (note: N) => string = (note) => noteSummary(note.body).title): ExportEntry[] {
  // A note waiting to be deleted is as gone as a trashed one.
  const kept = notes.filter((note) => !note.trashed && !note.pending.delete);
  const entries: ExportEntry[] = [];
  for (const folder of EXPORT_FOLDERS) {
    const inFolder = kept.filter((note) => exportFolderOf(note) === folder);
    const names = exportFileNames(inFolder.map(titleOf));
    inFolder.forEach((note, i) => entries.push({ path: folder + names[i]!, content: note.body }));
  }
  return entries;
}

const two = (n: number) => String(n).padStart(2, "0");

export function exportArchiveName(date: Date): string {
  return `Orvu Export ${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}.zip`;
}

/** Answers the shell's `save_export`: true saved, false cancelled. The archive comes as parts
 *  made while they are read, which the bridge hands to the shell one at a time: the page never
 *  holds the whole archive, nor a copy of it in the bridge's text. */
export type ExportSaver = (fileName: string, bytes: ZipParts) => Promise<CommandResult<boolean>>;
export type ExportDownloader = (fileName: string, bytes: Uint8Array) => void;

export interface ExportOptions {
  readonly now?: Date;
  /** null forces the download; absent, the shell's save dialog when inside the shell. */
  readonly save?: ExportSaver | null;
  readonly download?: ExportDownloader;
  /** Where titles come from; absent, the page's shared summaries when provided. */
  readonly titleOf?: ExportTitleSource;
}

/** Starts the browser's download of the archive. */
export function downloadArchive(fileName: string, bytes: Uint8Array): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/zip" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function defaultSaver(): ExportSaver | null {
  return inShell() ? (fileName, bytes) => shellCommands.saveExport(fileName, bytes) : null;
}

export async function exportNotesToZip(notes: readonly KeyedExportNote[], options: ExportOptions = {}): Promise<ExportResult> {
  const now = options.now ?? new Date();
  const save = options.save === undefined ? defaultSaver() : options.save;
  const download = options.download ?? downloadArchive;
  const titleOf = options.titleOf ?? sharedTitles ?? parseTitle;
  try {
    const entries = exportEntries(notes, titleOf);
    const count = entries.length;
    const name = exportArchiveName(now);
    // Both throw before a byte is written when the archive would pass what the shell accepts.
    if (!save) {
      download(name, buildZip(entries, now));
      return { kind: "downloaded", count };
    }
    const result = await save(name, zipParts(entries, now));
    if (result.status === "error") {
      console.error(`save_export failed (${result.error.kind ?? "bridge"})`);
      return { kind: "failed" };
    }
    return result.data ? { kind: "saved", count } : { kind: "cancelled" };
  } catch (error) {
    console.error("export failed", error);
    return { kind: "failed" };
  }
}

export function exportNoticeText(result: ExportResult): string | null {
  switch (result.kind) {
    case "saved":
    case "downloaded": {
      const text = `Exported ${result.count} ${result.count === 1 ? "note" : "notes"} as Markdown.`;
      return result.kind === "downloaded" ? `${text} Check your downloads.` : text;
    }
    case "failed":
      return "The export didn’t finish. Nothing was saved.";
    case "cancelled":
      return null;
  }
}

/** Exports the store's notes and shows the outcome as a notice. */
export async function exportNotes(
  services: { readonly repo: Pick<NoteStore, "all">; readonly ui: Pick<UiStore, "dispatch"> },
  options: ExportOptions = {},
): Promise<ExportResult> {
  // The editor hands its typing to the store a moment after the last key: an export started
  // within that moment would miss the words just typed.
  commitViews();
  const result = await exportNotesToZip(services.repo.all(), options);
  const text = exportNoticeText(result);
  if (text !== null) services.ui.dispatch({ type: "notice", notice: { kind: "info", text } });
  return result;
}
