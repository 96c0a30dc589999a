// The module worker that makes the note cache's writes off the page's main thread: storing a
// long note's record copies and wraps it for several tens of milliseconds, which the page would
// otherwise spend between a key and the frame that shows it.
//
// It makes the writes in the order they are posted, each in its own transaction on its one
// connection, so they land in that order, and answers each once it is committed or has failed.
import { applyWrite, openDatabase } from "./note-database.ts";
import { errorValue, type WriteReply, type WriteRequest } from "./note-write-protocol.ts";
import { SentTexts } from "./note-text-patches.ts";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WriteRequest>) => void) | null;
  postMessage(reply: WriteReply): void;
};

let database: Promise<IDBDatabase> | null = null;
const texts = new SentTexts();

scope.onmessage = (event) => {
  const request = event.data;
  if (request.kind === "open") {
    database = openDatabase(indexedDB, request.name);
    database.then(
      () => scope.postMessage({ kind: "ready" }),
      (error: unknown) => scope.postMessage({ kind: "unavailable", error: errorValue(error) }),
    );
    return;
  }
  const { id } = request;
  let write;
  try {
    write = texts.decode(request.write, request.patches);
  } catch (error) {
    scope.postMessage({ kind: "written", id, error: errorValue(error) });
    return;
  }
  // Each write's transaction is made at once when the connection is open, or in posting order
  // just after it opens: continuations of one promise run in the order they were attached.
  const done = database ? database.then((db) => applyWrite(db, write)) : Promise.reject(new Error("The local cache was not opened"));
  done.then(
    () => scope.postMessage({ kind: "written", id }),
    (error: unknown) => scope.postMessage({ kind: "written", id, error: errorValue(error) }),
  );
};
