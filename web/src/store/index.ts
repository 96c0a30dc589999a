export { getDeviceId } from "./device-id.ts";
export type { LocalNote, Pending, PendingKey } from "./local-note.ts";
export { MemoryNoteRepository, type NoteRepository } from "./repository.ts";
export { IndexedDbNoteRepository, openNoteRepository } from "./indexeddb-repository.ts";
export { NoteStore, type NoteSnapshot } from "./note-store.ts";
