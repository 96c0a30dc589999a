// What the server is known to hold of a live document: every change that came from it, and this
// window's own changes once the server has confirmed all of them. It is the base a live note's
// unconfirmed text is merged from when it leaves by REST: a base taken only at moments with
// nothing unconfirmed misses what others changed meanwhile, and the merge would then take their
// changes, even their deletions undone, for this window's own.
import * as Y from "yjs";

/** Updates gathered before they are applied to the known document at once. */
const batchSize = 256;

export class KnownServerText {
  private readonly known = new Y.Doc();
  /** Changes the server holds, not yet applied to `known`. */
  private gathered: Uint8Array[] = [];
  /** This window's changes the server has not confirmed yet. */
  private unconfirmed: Uint8Array[] = [];
  private readonly doc: Y.Doc;
  private readonly name: string;
  private readonly onUpdate = (update: Uint8Array, _origin: unknown, _doc: Y.Doc, transaction: Y.Transaction) => {
    if (transaction.local) this.unconfirmed.push(update);
    else this.gather(update);
  };

  /** Starts from the document as it is now, which must be the server's (just synced, not written to). */
  constructor(doc: Y.Doc, name: string) {
    this.doc = doc;
    this.name = name;
    Y.applyUpdate(this.known, Y.encodeStateAsUpdate(doc));
    doc.on("update", this.onUpdate);
  }

  /** The server has confirmed every change of this window so far. */
  confirm(): void {
    for (const update of this.unconfirmed.splice(0)) this.gather(update);
  }

  /** The text the server is known to hold. */
  text(): string {
    this.apply();
    return this.known.getText(this.name).toString();
  }

  destroy(): void {
    this.doc.off("update", this.onUpdate);
    this.known.destroy();
    this.gathered = [];
    this.unconfirmed = [];
  }

  private gather(update: Uint8Array): void {
    this.gathered.push(update);
    if (this.gathered.length >= batchSize) this.apply();
  }

  private apply(): void {
    if (this.gathered.length === 0) return;
    const updates = this.gathered.splice(0);
    Y.applyUpdate(this.known, updates.length === 1 ? updates[0] : Y.mergeUpdates(updates));
  }
}
