// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Comment, CommentThread } from "../../api/contract.ts";
import { ServicesProvider } from "../../session/provider.tsx";
import type { SessionServices } from "../../session/services.ts";
import { CommentThreadView, replyTexts } from "./comment-thread-view.tsx";

const ann = { id: "u1", name: "Ann Lee" };
const bob = { id: "u2", name: "Bob Stone" };

const message = (id: string, author: Comment["author"], extra: Partial<Comment> = {}): Comment => ({
  id,
  threadId: "t1",
  author,
  body: "see @Bob Stone",
  byAgent: false,
  mentions: [bob],
  createdAt: "2026-01-01T10:00:00Z",
  editedAt: null,
  ...extra,
});

const thread = (extra: Partial<CommentThread> = {}): CommentThread => ({
  id: "t1",
  status: "open",
  anchor: null,
  range: { from: 0, to: 4 },
  quotedText: "mast",
  orphaned: false,
  createdBy: ann,
  createdAt: "2026-01-01T10:00:00Z",
  resolvedBy: null,
  resolvedAt: null,
  comments: [message("c1", ann), message("c2", null), message("c3", bob, { byAgent: true, editedAt: "2026-01-01T11:00:00Z" }), message("c4", ann)],
  ...extra,
});

function setup(value: CommentThread, { offline = false, canComment = true } = {}) {
  const api = { reply: vi.fn(), setThreadStatus: vi.fn() };
  const services = { api, auth: { kind: "dev" }, sync: {}, repo: {} } as unknown as SessionServices;
  const onActivate = vi.fn();
  const onChanged = vi.fn();
  render(
    <ServicesProvider services={services}>
      <CommentThreadView
        note={{ serverId: "srv-1" }}
        thread={value}
        active
        people={[]}
        canComment={canComment}
        offline={offline}
        onActivate={onActivate}
        onChanged={onChanged}
      />
    </ServicesProvider>,
  );
  return { api, onActivate, onChanged };
}

afterEach(cleanup);

describe("replyTexts", () => {
  it.each([
    [[], "Reply to this comment", "Reply to this comment…"],
    [["Ann Lee"], "Reply to Ann Lee", "Reply to Ann…"],
    [["Ann Lee", "Bob Stone", "Cy"], "Reply to Ann Lee and Bob Stone and Cy", "Reply to Ann and Bob…"],
  ])("%j", (names, label, placeholder) => {
    expect(replyTexts(names)).toEqual({ label, placeholder });
  });
});

describe("CommentThreadView", () => {
  it("shows the comments with their authors, badges and mentions, and activates on a click outside its controls", () => {
    const { onActivate } = setup(thread());
    const section = screen.getByRole("region", { name: "Comment on “mast”" });
    expect(section.className).toBe("thread on");
    expect(section.dataset.thread).toBe("t1");
    const whos = [...section.querySelectorAll(".msg .who b")].map((b) => b.textContent);
    expect(whos).toEqual(["Ann Lee", "Deleted account", "Bob Stone", "Ann Lee"]);
    expect(section.querySelectorAll(".badge2")).toHaveLength(1);
    expect(section.querySelectorAll(".edited")).toHaveLength(1);
    expect(section.querySelector(".msg .av.agent")).not.toBeNull();
    expect(section.querySelectorAll(".body .at")).toHaveLength(4);
    const box = screen.getByRole("combobox", { name: "Reply to Ann Lee and Bob Stone" });
    expect(box.getAttribute("placeholder")).toBe("Reply to Ann and Bob…");
    fireEvent.click(box);
    fireEvent.click(screen.getByRole("button", { name: /Resolve/ }), { button: 0 });
    expect(onActivate).not.toHaveBeenCalled();
    fireEvent.click(section.querySelector(".msg .body")!);
    fireEvent.click(screen.getByRole("button", { name: "mast" }));
    expect(onActivate).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["whole note", { quotedText: "", range: null }, "Comment on the whole note", "On the whole note"],
    ["orphaned", { orphaned: true }, "Comment on “mast”", "Comment on removed text"],
  ] as [string, Partial<CommentThread>, string, string][])("a %s thread says so", (_, extra, name, line) => {
    setup(thread(extra));
    const section = screen.getByRole("region", { name });
    expect(section.querySelector(".acts")!.textContent).toContain(line);
    if (extra.orphaned) {
      expect(section.className).toBe("thread on orphaned");
      expect((screen.getByRole("button", { name: "mast" }) as HTMLButtonElement).disabled).toBe(true);
      screen.getByText("The text this comment was on was removed.");
    }
  });

  it("replies with the trimmed body and hands back the thread with the new comment; failure keeps the text", async () => {
    const { api, onChanged } = setup(thread({ comments: [message("c1", ann)] }));
    const box = screen.getByRole("combobox") as HTMLTextAreaElement;
    const sendButton = () => screen.getByRole("button", { name: /Send reply/ });
    fireEvent.click(sendButton());
    expect(screen.getByRole("tooltip").textContent).toBe("Write a reply first.");
    api.reply.mockRejectedValueOnce(new Error("down"));
    fireEvent.change(box, { target: { value: "  ok  " } });
    await act(async () => fireEvent.click(sendButton()));
    expect(screen.getByRole("alert").textContent).toBe("The reply wasn’t sent. Try again.");
    expect(box.value).toBe("  ok  ");
    const added = message("c9", bob, { body: "ok", mentions: [] });
    api.reply.mockResolvedValueOnce(added);
    await act(async () => fireEvent.keyDown(box, { key: "Enter", ctrlKey: true }));
    expect(api.reply).toHaveBeenLastCalledWith("srv-1", "t1", { body: "ok", mentions: [] });
    expect(onChanged.mock.lastCall![0].comments.map((c: Comment) => c.id)).toEqual(["c1", "c9"]);
    expect(box.value).toBe("");
  });

  it("resolves and reopens through the server, offline disabled, and tells who resolved", async () => {
    const resolved = thread({ status: "resolved", resolvedBy: bob, resolvedAt: null });
    const { api, onChanged } = setup(thread());
    api.setThreadStatus.mockResolvedValueOnce(resolved);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Resolve/ })));
    expect(api.setThreadStatus).toHaveBeenCalledWith("srv-1", "t1", "resolved");
    expect(onChanged).toHaveBeenCalledWith(resolved);
    cleanup();

    setup(resolved, { offline: true });
    expect((screen.getByRole("button", { name: "Reopen" }) as HTMLButtonElement).disabled).toBe(true);
    screen.getByText("Resolved by Bob Stone.");
    expect(screen.queryByRole("combobox")).toBeNull();
    cleanup();

    setup(thread(), { canComment: false });
    expect(screen.queryByRole("button", { name: /Resolve/ })).toBeNull();
    expect(screen.queryByRole("combobox")).toBeNull();
  });
});
