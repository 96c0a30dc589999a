// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { localNote } from "../../store/test-fixtures.ts";
import { NoticeView, StatusBar, type NoticeActions } from "./status-bar.tsx";

afterEach(cleanup);

function actions(): NoticeActions & { calls: string[] } {
  const calls: string[] = [];
  const log = (name: string) => (...args: unknown[]) => void calls.push([name, ...args].join(":"));
  return {
    calls,
    dismiss: log("dismiss"),
    undoTrash: log("undoTrash"),
    undoArchive: log("undoArchive"),
    showCopy: log("showCopy"),
    createLinked: log("createLinked"),
    agent: { restoreVersion: vi.fn(async () => undefined), syncNow: vi.fn(), onInfo: vi.fn(), onReview: vi.fn() },
  };
}

describe("notices", () => {
  it.each([
    { kind: "trashed", fields: { key: "k" }, text: "Moved to Trash", button: "Undo", calls: ["undoTrash:k", "dismiss"] },
    { kind: "archived", fields: { key: "k", archived: true }, text: "Archived", button: "Undo", calls: ["undoArchive:k:false", "dismiss"] },
    { kind: "archived", fields: { key: "k", archived: false }, text: "Unarchived", button: "Undo", calls: ["undoArchive:k:true", "dismiss"] },
    { kind: "merged", fields: {}, text: "Merged with changes from another device", button: null, calls: [] },
    { kind: "conflictCopy", fields: { key: "k", copyKey: "c" }, text: "Edited on another device too. Your version is saved as a copy.", button: "Show copy", calls: ["showCopy:c", "dismiss"] },
    { kind: "info", fields: { text: "Hello." }, text: "Hello.", button: null, calls: [] },
    // Dismissed first: the new note's selection must not be taken for the notice's.
    { kind: "missingLink", fields: { title: "Plan" }, text: "No note called “Plan” yet.", button: "Create note “Plan”", calls: ["dismiss", "createLinked:Plan"] },
  ])("$kind: $text", ({ kind, fields, text, button, calls }) => {
    const a = actions();
    render(<NoticeView notice={{ kind, id: 1, ...fields }} actions={a} />);
    expect(screen.getByRole("status").textContent).toContain(text);
    if (button) fireEvent.click(screen.getByRole("button", { name: button }));
    else expect(screen.queryByRole("button")).toBeNull();
    expect(a.calls).toEqual(calls);
  });

  it("shows nothing for a kind it does not know", () => {
    const { container } = render(<NoticeView notice={{ kind: "other", id: 1 }} actions={actions()} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("the status bar", () => {
  const props = { note: localNote({ role: "owner" }), words: 1, notice: null, noticeActions: actions(), peers: [], liveConnected: null, shareCount: 0 };
  it.each([
    { name: "a notice wins over typing", typing: true, notice: { kind: "info", id: 2, text: "x" }, className: "status has-notice" },
    { name: "typing dims it", typing: true, notice: null, className: "status typing" },
    { name: "at rest", typing: false, notice: null, className: "status" },
  ])("$name", ({ typing, notice, className }) => {
    const { container } = render(<StatusBar {...props} typing={typing} notice={notice} />);
    expect(container.querySelector("footer")!.className).toBe(className);
  });

  it("names the peers here and counts one word", () => {
    const { container } = render(<StatusBar {...props} typing={false} peers={[{ id: "b", name: "Bo Marsh", kind: "human" }]} />);
    expect(container.querySelector(".meta.here")!.textContent).toBe(" Bo is here");
    expect(container.querySelector(".meta.words")!.textContent).toBe("1 word");
  });
});
