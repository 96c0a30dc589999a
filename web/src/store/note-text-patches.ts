// A long note's texts cross to the write worker as the change from the texts last sent for that
// note: posting a whole record copies every character on the page's thread (tens of
// milliseconds for a 1 MiB note, between a key and its frame), where a commit of typing changes
// a few. Both sides keep the long texts of the last record sent per note, by the same rule and
// in the order the writes are posted, so the worker can put each record together again.
import type { LocalNote } from "./local-note.ts";
import type { NoteWrite } from "./note-database.ts";
import { changedSpan } from "../model/changed-span.ts";

/** Texts from this length on are sent as changes. */
export const longTextUnits = 65_536;

const fields = ["body", "baseBody"] as const;
type Field = (typeof fields)[number];

/** One long text of a put record: the units [from, oldEnd) of the text last sent became `insert`. */
export interface TextPatch {
  readonly key: string;
  readonly field: Field;
  readonly from: number;
  readonly oldEnd: number;
  readonly insert: string;
  /** The whole text's length, checked once it is put together. */
  readonly length: number;
}

/** A patch that does not fit the text it was made against. */
export class PatchMismatch extends Error {
  override readonly name = "DataError";
}

const notesOf = (write: NoteWrite): readonly LocalNote[] => (write.op === "put" ? [write.note] : write.op === "putMany" ? write.notes : []);

/** The long texts last sent per note key, on one side of one worker's connection. */
export class SentTexts {
  private readonly texts = new Map<string, Partial<Record<Field, string>>>();

  /** Page side: the write to post, its long texts that were sent before left empty, and their patches. */
  encode(write: NoteWrite): { write: NoteWrite; patches: TextPatch[] } {
    const patches: TextPatch[] = [];
    const encoded = notesOf(write).map((note) => {
      const last = this.texts.get(note.key);
      let out: LocalNote = note;
      for (const field of fields) {
        const text = note[field];
        const before = last?.[field];
        if (typeof text !== "string" || text.length < longTextUnits || before === undefined) continue;
        const span = changedSpan(before, text) ?? { from: 0, oldEnd: 0, newEnd: 0 };
        patches.push({ key: note.key, field, from: span.from, oldEnd: span.oldEnd, insert: text.slice(span.from, span.newEnd), length: text.length });
        out = { ...out, [field]: "" };
      }
      return out;
    });
    this.remember(write);
    if (patches.length === 0) return { write, patches };
    return { write: write.op === "put" ? { op: "put", note: encoded[0]! } : { op: "putMany", notes: encoded }, patches };
  }

  /** Worker side: the write with its texts put together again. Throws `PatchMismatch` when a patch does not fit. */
  decode(write: NoteWrite, patches: readonly TextPatch[] = []): NoteWrite {
    if (patches.length === 0) {
      this.remember(write);
      return write;
    }
    const byKey = new Map<string, TextPatch[]>();
    for (const patch of patches) byKey.set(patch.key, [...(byKey.get(patch.key) ?? []), patch]);
    const decoded = notesOf(write).map((note) => {
      let out: LocalNote = note;
      for (const patch of byKey.get(note.key) ?? []) {
        const before = this.texts.get(note.key)?.[patch.field];
        const text = before === undefined || patch.oldEnd > before.length ? undefined : before.slice(0, patch.from) + patch.insert + before.slice(patch.oldEnd);
        if (text === undefined || text.length !== patch.length) {
          for (const other of notesOf(write)) this.texts.delete(other.key);
          throw new PatchMismatch(`The text of note ${note.key} could not be put together`);
        }
        out = { ...out, [patch.field]: text };
      }
      return out;
    });
    const whole: NoteWrite = write.op === "put" ? { op: "put", note: decoded[0]! } : { op: "putMany", notes: decoded };
    this.remember(whole);
    return whole;
  }

  /** Forgets the texts of these notes: their next write is sent whole. */
  forget(keys: Iterable<string>): void {
    for (const key of keys) this.texts.delete(key);
  }

  /** The keys of the notes a write puts. */
  static keysOf(write: NoteWrite): string[] {
    return notesOf(write).map((note) => note.key);
  }

  private remember(write: NoteWrite): void {
    if (write.op === "clear") this.texts.clear();
    else if (write.op === "delete") this.texts.delete(write.key);
    for (const note of notesOf(write)) {
      const long: Partial<Record<Field, string>> = {};
      let any = false;
      for (const field of fields) {
        const text = note[field];
        if (typeof text === "string" && text.length >= longTextUnits) {
          long[field] = text;
          any = true;
        }
      }
      if (any) this.texts.set(note.key, long);
      else this.texts.delete(note.key);
    }
  }
}
