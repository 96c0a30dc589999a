// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CommentThread } from "../../api/contract.ts";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import { DraftThread, type CommentDraft } from "./draft-thread.tsx";

const created = { id: "t1" } as CommentThread;

interface NoteState {
  body: string;
  pending: { body?: true };
}

function setup(draft: CommentDraft, note: NoteState, push: (note: NoteState) => void = () => {}, offline = false) {
  const createThread = vi.fn(async () => created);
  const syncNow = vi.fn(async () => push(note));
  const services = {
    api: { createThread },
    repo: { get: (key: string) => (key === "k1" ? note : undefined) },
    sync: { syncNow },
    auth: { kind: "dev" },
  } as unknown as SessionServices;
  const onCreated = vi.fn();
  render(
    <ServicesProvider services={services}>
      <DraftThread note={{ key: "k1", serverId: "srv-1" }} draft={draft} people={[]} offline={offline} onCreated={onCreated} onCancel={() => {}} />
    </ServicesProvider>,
  );
  const box = screen.getByRole("combobox", { name: "Comment" });
  const write = (text: string) => fireEvent.change(box, { target: { value: text } });
  const send = () => act(async () => fireEvent.click(screen.getByRole("button", { name: /^Comment/ })));
  return { createThread, syncNow, onCreated, box, write, send };
}

afterEach(cleanup);

describe("DraftThread", () => {
  it("names the section by its quote, focuses the box and explains why it cannot send", () => {
    const { box, write } = setup({ quote: "mast", anchor: { from: 0, to: 4 } }, { body: "mast", pending: {} }, undefined, true);
    expect(screen.getByRole("region", { name: "New comment on “mast”" }).className).toBe("thread draft");
    expect(document.activeElement).toBe(box);
    write("hello");
    expect(screen.getAllByText("Comments need a connection.").length).toBeGreaterThan(0);
  });

  it.each([
    // The note's text moved since the draft: offsets are taken again from the current text.
    ["no pending body", { body: "xx mast", pending: {} }, () => {}, 0, { from: 3, to: 7 }],
    // Unsent edits are pushed first, then the pushed text gives the offsets.
    ["pending body that goes out", { body: "new mast", pending: { body: true } }, (n: NoteState) => (n.pending = {}), 1, { from: 4, to: 8 }],
    // A quote no longer in the text keeps the draft's offsets.
    ["quote gone", { body: "nothing", pending: {} }, () => {}, 0, { from: 0, to: 4 }],
  ] as const)("with %s sends the trimmed body and the current offsets", async (_, note, push, pushes, anchor) => {
    const { createThread, syncNow, onCreated, write, send } = setup({ quote: "mast", anchor: { from: 0, to: 4 } }, { ...note, pending: { ...note.pending } }, push);
    write("  look here  ");
    await send();
    expect(syncNow.mock.calls).toEqual(Array.from({ length: pushes }, () => [{ pull: false }]));
    expect(createThread).toHaveBeenCalledWith("srv-1", { body: "look here", mentions: [], anchor });
    expect(onCreated).toHaveBeenCalledWith(created);
  });

  it("keeps the draft and says so when the body is still pending after the push", async () => {
    const { createThread, syncNow, onCreated, box, write, send } = setup({ quote: "mast", anchor: { from: 0, to: 4 } }, { body: "mast", pending: { body: true } });
    write("look");
    await send();
    expect(syncNow).toHaveBeenCalledWith({ pull: false });
    expect(createThread).not.toHaveBeenCalled();
    expect(onCreated).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("The comment wasn’t saved. Try again.");
    expect((box as HTMLTextAreaElement).value).toBe("look");

  });

  it("sends a live anchor as it is, without pushing, on Ctrl+Enter", async () => {
    const anchor = { start: "AQ==", end: "Ag==" };
    const { createThread, syncNow, box, write } = setup({ quote: "q", anchor }, { body: "q", pending: { body: true } });
    write("hi");
    await act(async () => fireEvent.keyDown(box, { key: "Enter", ctrlKey: true }));
    expect(syncNow).not.toHaveBeenCalled();
    expect(createThread).toHaveBeenCalledWith("srv-1", { body: "hi", mentions: [], anchor });
  });
});
