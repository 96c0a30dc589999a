// @vitest-environment jsdom
// The editor surface against the local peer: typing that meets another device's change
// through a running sync engine, and a live note over the real collaboration socket.
import { act, cleanup, render } from "@testing-library/react";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { createRef, useState, useSyncExternalStore } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { conflictedCopyText } from "../src/sync/merge.ts";
import { EditorSurface, holdCommits, type EditorSurfaceHandle } from "../src/views/editor/index.ts";
import { clearSurfaceMemory, finishPendingTeardowns } from "../src/views/editor/surface-memory.ts";
import { bareClient, until } from "./collab-client.ts";
import { liveDevice, type LiveDevice } from "./live-device.ts";
import { startTestPeer, type Peer } from "./peer-harness.ts";
import { syncDevice, type SyncDevice } from "./sync-device.ts";

Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let peer: Peer;
const cleanups: (() => void)[] = [];
beforeAll(async () => {
  peer = await startTestPeer({ collabStoreDebounceMs: 100 });
});
afterAll(async () => {
  await peer?.close();
});
beforeEach(() => {
  peer.control.reset();
  clearSurfaceMemory();
});
afterEach(() => {
  cleanup();
  // An editor's taking apart waits a frame; it must not outlive the test's page.
  finishPendingTeardowns();
  for (const stop of cleanups.splice(0)) stop();
});

const viewIn = (container: HTMLElement) => EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;

function typeKey(view: EditorView, text: string) {
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: EditorSelection.cursor(at + text.length), userEvent: "input.type" });
}

function StoreSurface({ d, noteKey }: { d: SyncDevice; noteKey: string }) {
  useSyncExternalStore(d.store.subscribe, d.store.getSnapshot);
  return (
    <EditorSurface
      noteKey={noteKey}
      body={d.store.get(noteKey)!.body}
      onChange={(key, text) => d.store.editBody(key, text)}
      subscribeRemote={(listener) => d.store.onRemoteBody(listener)}
      // As the editor screen does: the typing that could not be merged becomes a new note.
      onConflictCopy={(_key, text) => void d.store.create(conflictedCopyText(text))}
    />
  );
}

describe("typing while another device changes the note", () => {
  it.each([
    { name: "on another line", theirs: (body: string) => body.replace("line three", "line THREE"), clean: true },
    { name: "on the same line", theirs: (body: string) => body.replace("line one", "LINE one"), clean: false },
  ])("every edit ends in the note or a conflicted copy: $name", async ({ theirs, clean }) => {
    const body = "line one\nline two\nline three";
    const id = (peer.control.act({ op: "create", body }) as { id: string }).id;
    const a = await syncDevice(peer, { device: "device-a" });
    const b = await syncDevice(peer, { device: "device-b" });
    cleanups.push(() => a.engine.dispose(), () => b.engine.dispose());
    await a.engine.syncNow();
    await b.engine.syncNow();
    a.engine.start();
    const key = a.store.byServerId(id)!.key;
    const { container } = render(<StoreSurface d={a} noteKey={key} />);
    const view = viewIn(container);
    act(() => view.dispatch({ selection: EditorSelection.cursor("line one".length) }));

    // Device A types without a pause (its typing is not handed on meanwhile, however slow the
    // machine); halfway, device B's change reaches A's store.
    const handOn = holdCommits();
    cleanups.push(handOn.release);
    const typed = " and more words typed";
    const half = 9;
    for (const ch of typed.slice(0, half)) act(() => typeKey(view, ch));
    expect(a.store.get(key)!.body).toBe(body);
    const bKey = b.store.byServerId(id)!.key;
    b.store.editBody(bKey, theirs(body));
    await b.engine.syncNow();
    await act(() => a.engine.syncNow());
    for (const ch of typed.slice(half)) act(() => typeKey(view, ch));
    // The pause after the last key.
    act(() => handOn.flush());
    expect(a.store.get(key)!.body).toBe(view.state.doc.toString());
    await a.engine.syncNow();
    await a.settled();
    await b.engine.syncNow();

    const note = peer.state.note(id)!.body;
    const others = peer.control.notes().notes.filter((n) => n.id !== id).map((n) => n.body);
    expect(b.store.get(bKey)!.body).toBe(note);
    expect(note).toContain(clean ? "line THREE" : "LINE one");
    if (clean) {
      expect(note).toBe(`line one${typed}\nline two\nline THREE`);
      expect(others).toEqual([]);
    } else {
      // What was typed before B's change is in the copy; the rest went on in the note.
      expect(others).toEqual([`line one${typed.slice(0, half)} (conflicted copy)\nline two\nline three`]);
      expect(note).toBe(`LINE one${typed.slice(half)}\nline two\nline three`);
    }
  });
});

function LiveSurface({ d, noteKey, handle, showLive }: { d: LiveDevice; noteKey: string; handle: React.Ref<EditorSurfaceHandle | null>; showLive: boolean }) {
  useSyncExternalStore(d.store.subscribe, d.store.getSnapshot);
  useSyncExternalStore(d.live.subscribe, d.live.getState);
  return (
    <EditorSurface
      handle={handle}
      noteKey={noteKey}
      body={d.store.get(noteKey)!.body}
      live={showLive ? d.live.binding() : null}
      onChange={(key, text) => d.store.editBody(key, text)}
      subscribeRemote={(listener) => d.store.onRemoteBody(listener)}
      onLiveHandoff={(key, base, local) => d.live.adopt(key, base, local)}
    />
  );
}

describe("a live note in the surface", () => {
  it("takes over unsent text, shows a second client's typing, and keeps comment anchors", async () => {
    const id = (peer.control.act({ op: "create", body: "Shared plan" }) as { id: string }).id;
    const d = await liveDevice(peer);
    cleanups.push(d.close);
    await d.engine.syncNow();
    const key = d.store.byServerId(id)!.key;
    const handle = createRef<EditorSurfaceHandle>();
    let show: (on: boolean) => void = () => {};
    function Host() {
      const [on, setOn] = useState(false);
      show = setOn;
      return <LiveSurface d={d} noteKey={key} handle={handle} showLive={on} />;
    }
    const { container } = render(<Host />);
    d.live.focus(key);
    await until(() => d.live.getState().mode === "live", "the note to go live");
    // Typed just before the editor became live: not yet committed.
    act(() => typeKey(viewIn(container), " for Monday"));
    act(() => show(true));
    const shared = () => d.live.binding()!.ytext.toString();
    await until(() => shared() === "Shared plan for Monday", "the unsent text in the shared text");
    expect(viewIn(container).state.doc.toString()).toBe("Shared plan for Monday");

    const other = bareClient(peer, "ada-token", id);
    cleanups.push(() => other.close());
    await until(() => other.text.toString() === "Shared plan for Monday", "the second client to sync");
    other.doc.transact(() => other.text.insert(0, "Our "));
    await until(() => viewIn(container).state.doc.toString() === "Our Shared plan for Monday", "the second client's typing");

    act(() => viewIn(container).dispatch({ selection: EditorSelection.range(11, 15) }));
    const target = handle.current!.commentTarget()!;
    expect(target.quote).toBe("plan");
    expect(target.anchor).toMatchObject({ start: expect.any(String), end: expect.any(String) });
    other.doc.transact(() => other.text.insert(0, ">> "));
    await until(() => shared().startsWith(">> "), "the second edit");
    expect(handle.current!.resolveAnchor(target.anchor)).toEqual({ from: 14, to: 18 });
  });
});
