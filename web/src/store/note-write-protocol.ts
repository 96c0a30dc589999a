// The messages between the page and the note write worker. The worker imports this, so it
// must not import the page's side (which names the worker's own module).
import type { NoteWrite } from "./note-database.ts";
import type { TextPatch } from "./note-text-patches.ts";

/** An error as it crosses from the worker: enough to make the same error value on the page. */
export interface ErrorValue {
  readonly name: string;
  readonly message: string;
  /** A `DOMException` (every IndexedDB failure, a quota one included) rather than a plain error. */
  readonly dom: boolean;
}

export type WriteRequest =
  | { readonly kind: "open"; readonly name: string }
  /** `patches`: the write's long texts, left empty in it, as changes from those last sent. */
  | { readonly kind: "write"; readonly id: number; readonly write: NoteWrite; readonly patches?: readonly TextPatch[] };

export type WriteReply =
  | { readonly kind: "ready" }
  | { readonly kind: "unavailable"; readonly error: ErrorValue }
  | { readonly kind: "written"; readonly id: number; readonly error?: ErrorValue };

export function errorValue(error: unknown): ErrorValue {
  const dom = typeof DOMException !== "undefined" && error instanceof DOMException;
  if (typeof error === "object" && error !== null) {
    const { name, message } = error as { name?: unknown; message?: unknown };
    return { name: typeof name === "string" ? name : "Error", message: typeof message === "string" ? message : String(error), dom };
  }
  return { name: "Error", message: String(error), dom: false };
}

export function errorFromValue(value: ErrorValue): Error {
  if (value.dom && typeof DOMException !== "undefined") return new DOMException(value.message, value.name) as Error;
  const error = new Error(value.message);
  error.name = value.name;
  return error;
}
