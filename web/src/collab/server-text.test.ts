import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { KnownServerText } from "./server-text.ts";

/** A window's document in step with a server document of `text`, and a way to take the server's changes. */
function windowOn(text: string) {
  const server = new Y.Doc();
  server.getText("markdown").insert(0, text);
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(server), "provider");
  const known = new KnownServerText(doc, "markdown");
  const fromServer = (change: (t: Y.Text) => void) => {
    const before = Y.encodeStateVector(server);
    change(server.getText("markdown"));
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(server, before), "provider");
  };
  return { doc, text: doc.getText("markdown"), known, fromServer };
}

describe("KnownServerText", () => {
  const cases = [
    { name: "nothing changed", steps: [], window: "one two", known: "one two" },
    { name: "the server's change is known at once", steps: ["server: insert three"], window: "one two three", known: "one two three" },
    { name: "an unconfirmed change of this window is not", steps: ["window: insert mine"], window: "mine one two", known: "one two" },
    { name: "the server's change while this window's is unconfirmed", steps: ["window: insert mine", "server: insert three"], window: "mine one two three", known: "one two three" },
    { name: "a deletion from the server while this window's change is unconfirmed", steps: ["window: insert mine", "server: delete two"], window: "mine one", known: "one" },
    { name: "confirmed, this window's change is known", steps: ["window: insert mine", "server: insert three", "confirm"], window: "mine one two three", known: "mine one two three" },
    { name: "only what was there when confirmed", steps: ["window: insert mine", "confirm", "window: delete one"], window: "mine two", known: "mine one two" },
  ];
  it.each(cases)("$name", ({ steps, window, known }) => {
    const w = windowOn("one two");
    for (const step of steps) {
      if (step === "confirm") w.known.confirm();
      else if (step === "window: insert mine") w.text.insert(0, "mine ");
      else if (step === "window: delete one") w.text.delete(w.text.toString().indexOf("one "), 4);
      else if (step === "server: insert three") w.fromServer((t) => t.insert(t.length, " three"));
      else if (step === "server: delete two") w.fromServer((t) => t.delete(t.toString().indexOf(" two"), 4));
    }
    expect([w.text.toString(), w.known.text()]).toEqual([window, known]);
    w.known.destroy();
  });

  it("keeps up over more changes from the server than it gathers before applying them", () => {
    const w = windowOn("");
    w.text.insert(0, "mine ");
    for (let i = 0; i < 600; i++) w.fromServer((t) => t.insert(t.length, "x"));
    expect(w.known.text()).toBe("x".repeat(600));
  });
});
