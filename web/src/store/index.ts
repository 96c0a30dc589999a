export { getDeviceId } from "./device-id.ts";
export type { LocalNote, Pending, PendingKey, SentCreate } from "./local-note.ts";
export { MemoryNoteRepository, type NoteRepository } from "./repository.ts";
export { IndexedDbNoteRepository, openNoteRepository } from "./indexeddb-repository.ts";
export { NoteStore, SaveError, pageIdleScheduler, type IdleScheduler, type NoteSnapshot } from "./note-store.ts";
export { unsavedKey } from "./unsaved-records.ts";
