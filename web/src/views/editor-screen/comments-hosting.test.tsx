// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommentThread } from "../../api/contract.ts";
import { useCommentsHosting, type CommentsHosting } from "./comments-hosting.ts";

const thread = (id: string, fields: Partial<CommentThread> = {}): CommentThread => ({
  id,
  status: "open",
  anchor: null,
  range: null,
  quotedText: "mast",
  orphaned: false,
  createdBy: null,
  createdAt: "2026-01-01T10:00:00Z",
  resolvedBy: null,
  resolvedAt: null,
  comments: [],
  ...fields,
});

let calls: string[];
let latest: CommentsHosting;
const api = {
  listThreads: async (id: string) => (calls.push(`threads:${id}`), { items: [thread("t1"), thread("t2", { status: "resolved" }), thread("t3", { orphaned: true })], nextCursor: null }),
  mentionable: async (id: string) => (calls.push(`people:${id}`), [{ id: "u", name: "Ann", isYou: true }]),
};

function Host({ serverId, open, active }: { serverId: string | null; open: boolean; active: string | null }) {
  latest = useCommentsHosting(api as never, serverId, open, active, "the mast, the mast");
  return null;
}

const settle = () => act(async () => {});
const after = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const count = (name: string) => calls.filter((call) => call.startsWith(name)).length;

beforeEach(() => {
  calls = [];
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the open note's threads", () => {
  it("polls every 60 s with the panel closed and every 15 s open; people load once", async () => {
    const view = render(<Host serverId="s1" open={false} active={null} />);
    await settle();
    expect([count("threads"), count("people")]).toEqual([1, 1]);
    await after(59_999);
    expect(count("threads")).toBe(1);
    await after(1);
    expect(count("threads")).toBe(2);
    view.rerender(<Host serverId="s1" open active={null} />);
    await settle();
    const opened = count("threads");
    await after(15_000);
    expect(count("threads")).toBe(opened + 1);
    expect(count("people")).toBe(1);
  });

  it("marks only open threads with their text found, the active one set apart", async () => {
    render(<Host serverId="s1" open active="t1" />);
    await settle();
    expect(latest.marks).toEqual([{ from: 4, to: 8, id: "t1", anchor: null, className: "cm-comment-anchor is-active" }]);
  });

  it("asks nothing for a note without a server id", async () => {
    render(<Host serverId={null} open active={null} />);
    await settle();
    await after(60_000);
    expect(calls).toEqual([]);
    expect(latest.marks).toEqual([]);
  });
});
